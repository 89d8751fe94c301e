// libFuzzer target over the unpack-29 decoder (LZ tables, PPMd blocks, filters), one file or
// a solid pair: the first input byte chooses the split and the unpacked size.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "outside/rar/codec/unpack.h"

namespace {

class Discard : public kx::rar::codec::CodecOutput {
  public:
    bool Write(const uint8_t*, std::size_t) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const unsigned control = data[0];
    ++data;
    --size;
    // Sizes up to a few MB so that long matches and flushes happen.
    const uint64_t unpSize = (static_cast<uint64_t>(control & 0x0F) + 1) << (control >> 4);
    const std::size_t split = control & 1 ? size / 2 : size;
    kx::rar::codec::Unpacker unpacker;
    Discard out;
    kx::rar::codec::MemoryInput first(data, split);
    unpacker.Unpack(29, false, unpSize, first, out);
    if (split < size) {
        kx::rar::codec::MemoryInput second(data + split, size - split);
        unpacker.Unpack(29, true, unpSize, second, out);
    }
    return 0;
}
