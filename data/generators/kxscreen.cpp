// Developer tool: shows the images of a screen file as text, in colour, or as a PNG drawn with
// the screen font; also draws the whole font as a sheet.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/generators/gen_io.h"
#include "data/generators/png_image.h"
#include "platform/text/cp437.h"

namespace {

// Shows screen images of 4000 bytes, laid end to end in one file, as terminal text or as a PNG.
// Arguments are read first, then the font if a PNG is wanted, and the run goes on to the font
// sheet, a single drawn page or printed pages. Size and range checks in main come before the
// drawing and printing code, which indexes font and file without checks of its own. The exit
// status is 2 for wrong usage and 1 for a failed run.
constexpr int CellWidth = 8, CellHeight = 16, Columns = 80, Rows = 25;
constexpr std::size_t ImageBytes = Columns * Rows * 2;

// The sixteen colours of a VGA text screen.
constexpr uint32_t Palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// DOS colour order (blue = 1, red = 4) to ANSI order (red = 1, blue = 4).
constexpr int AnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Usage() {
    std::fprintf(stderr,
                 "usage: kxscreen [--color] FILE.GEN [PAGE]\n"
                 "       kxscreen --font SCRNFONT.VGA --png OUT.png [--scale N] FILE.GEN PAGE\n"
                 "       kxscreen --font SCRNFONT.VGA --png OUT.png [--scale N] --sheet\n");
    return 2;
}

// The font holds 16 bytes per code, one per pixel row, with the top bit leftmost, so code 255
// needs bytes up to 4095. The background takes three bits of the attribute; the blink bit is not
// shown.
void DrawCell(kx::RgbImage& img, const std::string& font, int cx, int cy, uint8_t ch,
              uint8_t attr) {
    uint32_t fg = Palette[attr & 15], bg = Palette[(attr >> 4) & 7];
    for (int y = 0; y < CellHeight; ++y) {
        auto bits = static_cast<uint8_t>(font[ch * CellHeight + y]);
        for (int x = 0; x < CellWidth; ++x) {
            img.Put(cx * CellWidth + x, cy * CellHeight + y, (bits & (0x80 >> x)) ? fg : bg);
        }
    }
}

// Pages count from 1, and the caller must make sure that the file holds this one completely.
void PrintPage(const std::string& file, std::size_t page, bool colour) {
    const auto* cells = reinterpret_cast<const uint8_t*>(file.data()) + (page - 1) * ImageBytes;
    for (int r = 0; r < Rows; ++r) {
        std::string line;
        // No attribute byte equals -1, so the first cell of a coloured line always sets its
        // colour. Starting afresh on each line matches the reset at the line's end.
        int lastAttr = -1;
        for (int c = 0; c < Columns; ++c) {
            uint8_t ch = cells[(r * Columns + c) * 2], attr = cells[(r * Columns + c) * 2 + 1];
            if (colour && attr != lastAttr) {
                // Bright colours use the codes from 90 instead of 30. Attribute 0x1E (yellow on
                // blue) gives 90 + 3 = 93 and 40 + 4 = 44.
                int fg = attr & 15, bg = (attr >> 4) & 7;
                line += "\x1b[0;" + std::to_string((fg >= 8 ? 90 : 30) + AnsiOrder[fg & 7]) + ";" +
                        std::to_string(40 + AnsiOrder[bg]) + "m";
                lastAttr = attr;
            }
            kx::AppendUtf8(line, kx::Cp437ToUnicode(ch, kx::Cp437Mode::Screen));
        }
        if (colour)
            line += "\x1b[0m";
        std::printf("%s\n", line.c_str());
    }
}

// Repeats each pixel factor times in both directions: at factor 3, output columns 0 to 2 all read
// source column 0.
kx::RgbImage Scaled(const kx::RgbImage& in, int factor) {
    kx::RgbImage out(in.width * factor, in.height * factor);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            std::size_t at = (static_cast<std::size_t>(y / factor) * in.width + x / factor) * 3;
            out.Put(x, y, (in.pixels[at] << 16) | (in.pixels[at + 1] << 8) | in.pixels[at + 2]);
        }
    }
    return out;
}

bool WritePng(const std::string& path, const kx::RgbImage& img, int factor) {
    std::string error;
    if (kx::WriteFileAtomically(path, kx::EncodePng(factor > 1 ? Scaled(img, factor) : img),
                                error)) {
        return true;
    }
    std::fprintf(stderr, "kxscreen: %s\n", error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bool colour = false, sheet = false;
    std::string fontPath, pngPath, genPath;
    std::size_t page = 0;
    int scale = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--color") {
            colour = true;
        } else if (arg == "--sheet") {
            sheet = true;
        } else if (arg == "--scale" && i + 1 < argc) {
            // Held between 1 and 8. atoi gives 0 for a word that is no number, which becomes 1.
            scale = std::max(1, std::min(8, std::atoi(argv[++i])));
        } else if ((arg == "--font" || arg == "--png") && i + 1 < argc) {
            (arg == "--font" ? fontPath : pngPath) = argv[++i];
        } else if (genPath.empty() && !sheet && arg[0] != '-') {
            genPath = arg;
        } else if (!genPath.empty() && page == 0 && arg[0] != '-') {
            char* end = nullptr;
            // The end pointer rejects trailing characters as in "3x". Zero is refused because page
            // 0 stands for "no page given" further on.
            page = std::strtoul(arg.c_str(), &end, 10);
            if (page == 0 || *end != '\0')
                return Usage();
        } else {
            return Usage();
        }
    }
    std::string error, font, file;
    if (!pngPath.empty()) {
        // The exact size, 256 codes of 16 bytes, is what keeps the glyph lookups inside the
        // string. With a wrong size the error text stays empty.
        if (fontPath.empty() || !kx::ReadTextFile(fontPath, font, error) || font.size() != 4096) {
            std::fprintf(stderr, "kxscreen: need a 4096-byte font %s\n", error.c_str());
            return 1;
        }
    }
    if (sheet) {
        if (pngPath.empty())
            return Usage();
        // 16 x 16 codes, each cell with a one-pixel grey gap so the glyph edges show.
        kx::RgbImage img(16 * 10, 16 * 18);
        // Cells repeat every 10 pixels across and 18 down. Code 65 is in column 1 of row 4, so its
        // glyph starts at x = 11, y = 73.
        for (int code = 0; code < 256; ++code) {
            int ox = (code % 16) * 10 + 1, oy = (code / 16) * 18 + 1;
            // Running one pixel past the glyph on each side draws the grey gap.
            for (int y = -1; y <= CellHeight; ++y) {
                for (int x = -1; x <= CellWidth; ++x) {
                    bool inside = x >= 0 && x < CellWidth && y >= 0 && y < CellHeight;
                    // The test of inside comes first, so the font is not read and the mask not
                    // shifted for the positions at -1.
                    bool ink = inside && (static_cast<uint8_t>(font[code * 16 + y]) & (0x80 >> x));
                    img.Put(ox + x, oy + y, !inside ? 0x808080 : ink ? 0xFFFFFF : 0x000080);
                }
            }
        }
        return WritePng(pngPath, img, scale) ? 0 : 1;
    }
    if (genPath.empty())
        return Usage();
    if (!kx::ReadTextFile(genPath, file, error)) {
        std::fprintf(stderr, "kxscreen: %s\n", error.c_str());
        return 1;
    }
    // The division drops an incomplete image at the end of the file.
    std::size_t pages = file.size() / ImageBytes;
    // This keeps the page offset inside the file. Page 0 passes and is dealt with by each output
    // below.
    if (page > pages) {
        std::fprintf(stderr, "kxscreen: %s has %zu pages\n", genPath.c_str(), pages);
        return 1;
    }
    if (!pngPath.empty()) {
        // A PNG holds one page, so the page number is required here.
        if (page == 0)
            return Usage();
        const auto* cells = reinterpret_cast<const uint8_t*>(file.data()) + (page - 1) * ImageBytes;
        kx::RgbImage img(Columns * CellWidth, Rows * CellHeight);
        for (int r = 0; r < Rows; ++r) {
            for (int c = 0; c < Columns; ++c) {
                DrawCell(img, font, c, r, cells[(r * Columns + c) * 2],
                         cells[(r * Columns + c) * 2 + 1]);
            }
        }
        return WritePng(pngPath, img, scale) ? 0 : 1;
    }
    // With a page given the loop runs once; without one it goes from 1 to the last complete page,
    // and prints nothing for a file with none.
    for (std::size_t p = page ? page : 1; p <= (page ? page : pages); ++p) {
        std::printf("=== page %zu\n", p);
        PrintPage(file, p, colour);
    }
    return 0;
}
