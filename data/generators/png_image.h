// A minimal RGB PNG writer for looking at screens and fonts as pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 3, row by row
    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3) {}
    void Put(int x, int y, uint32_t rgb) {
        std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        pixels[at] = static_cast<uint8_t>(rgb >> 16);
        pixels[at + 1] = static_cast<uint8_t>(rgb >> 8);
        pixels[at + 2] = static_cast<uint8_t>(rgb);
    }
};

// The encoded file: 8-bit RGB, no interlace, every row with filter 0.
std::string EncodePng(const RgbImage& image);

}  // namespace kx
