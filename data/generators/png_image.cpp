// A minimal RGB PNG writer for looking at screens and fonts as pictures.
#include "data/generators/png_image.h"

#include <zlib.h>

namespace kx {
namespace {

// Builds a PNG file in memory: the pixel rows, each led by a filter byte, are packed by zlib into
// one stream, and every part then goes out as a length-prefixed chunk with its checksum, behind
// the fixed signature.
void PutBigEndian(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

// The length counts the data alone but the CRC covers type and data, so these two are joined
// first. Empty data gives length 0, as for IEND.
void PutChunk(std::string& out, const char type[5], const std::string& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    PutBigEndian(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::string EncodePng(const RgbImage& image) {
    std::string raw;
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(image.pixels.data()) + y * rowBytes, rowBytes);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
              reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
    // compressBound gave a worst-case size; compress2 has put the real one into packedSize.
    packed.resize(packedSize);

    std::string header;
    PutBigEndian(header, static_cast<uint32_t>(image.width));
    PutBigEndian(header, static_cast<uint32_t>(image.height));
    // The explicit length keeps the zero bytes, which would otherwise end the literal early.
    header +=
        std::string("\x08\x02\x00\x00\x00", 5);  // depth 8, RGB, deflate, filter 0, no interlace

    std::string out("\x89PNG\r\n\x1a\n", 8);
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", "");
    return out;
}

}  // namespace kx
