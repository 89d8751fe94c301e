// libFuzzer target over the LZ encoder: whatever it is given, our decoder gives it back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "outside/rar/codec/lz29_encoder.h"
#include "outside/rar/codec/unpack.h"

namespace {

class Collect : public kx::rar::codec::CodecOutput {
  public:
    bool Write(const uint8_t* data, std::size_t count) override {
        bytes.insert(bytes.end(), data, data + count);
        return true;
    }
    std::vector<uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int level = 1 + data[0] % 5;
    kx::rar::codec::MemoryInput in(data + 1, size - 1);
    Collect packed;
    kx::rar::codec::Lz29Encoder encoder(level, 0x10000);
    if (encoder.EncodeFile(in, packed) != kx::rar::codec::CodecStatus::Ok)
        std::abort();
    kx::rar::codec::MemoryInput packedIn(packed.bytes.data(), packed.bytes.size());
    Collect out;
    kx::rar::codec::Unpacker unpacker;
    // An empty file comes back as an empty vector, whose data() may be null: no memcmp.
    if (!unpacker.Unpack(29, false, size - 1, packedIn, out).ok() || out.bytes.size() != size - 1 ||
        !std::equal(out.bytes.begin(), out.bytes.end(), data + 1))
        std::abort();
    return 0;
}
