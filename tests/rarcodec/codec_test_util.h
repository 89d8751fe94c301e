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

class BytesInput : public MemoryInput {
  public:
    explicit BytesInput(const Bytes& bytes, std::size_t chunk = SIZE_MAX)
        : MemoryInput(bytes.data(), bytes.size(), chunk) {}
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
// Short records that repeat with small changes: the same match again, recent distances,
// near pairs.
Bytes RecordSample(std::size_t records);

}  // namespace kx::rar::codec::test
