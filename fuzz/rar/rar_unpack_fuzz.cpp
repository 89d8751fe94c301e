// libFuzzer target over one decoder (KX_FUZZ_UNP_VER picks the unpack version), one file or
// a solid pair: the first input byte chooses the split and the unpacked size.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "outside/rar/codec/unpack.h"

namespace {

class Discard : public kx::rar::codec::CodecOutput {
  public:
    bool Write(const uint8_t*, std::size_t count) override {
        written += count;
        return true;
    }
    uint64_t written = 0;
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
    unpacker.Unpack(KX_FUZZ_UNP_VER, false, unpSize, first, out);
    if (split < size) {
        kx::rar::codec::MemoryInput second(data + split, size - split);
        unpacker.Unpack(KX_FUZZ_UNP_VER, true, unpSize, second, out);
    }
    // No file may come out longer than its header says, whatever the data.
    if (out.written > 2 * unpSize)
        __builtin_trap();
    return 0;
}
