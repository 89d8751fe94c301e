// Memory streams and sample data for the codec tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "outside/rar/codec/codec_io.h"

namespace kx::rar::codec::test {

using Bytes = std::vector<uint8_t>;

class BytesInput : public CodecInput {
  public:
    explicit BytesInput(const Bytes& bytes, std::size_t chunk = SIZE_MAX)
        : bytes_(bytes), chunk_(chunk) {}
    long Read(uint8_t* out, std::size_t count) override {
        std::size_t n = std::min({count, chunk_, bytes_.size() - pos_});
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
        return static_cast<long>(n);
    }

  private:
    const Bytes& bytes_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

class BytesOutput : public CodecOutput {
  public:
    bool Write(const uint8_t* data, std::size_t count) override {
        bytes.insert(bytes.end(), data, data + count);
        return true;
    }
    Bytes bytes;
};

// Inputs that exercise different parts of an LZ coder.
Bytes TextSample(std::size_t size);
Bytes RandomSample(std::size_t size, uint32_t seed);
Bytes MixedSample(std::size_t size, uint32_t seed);  // text, binary runs, far repeats

}  // namespace kx::rar::codec::test
