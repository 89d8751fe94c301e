// Decoding a file's data area by unpack version, with the state a solid group carries from
// one file to the next.
#pragma once

#include <cstdint>
#include <memory>

#include "outside/rar/codec/codec_io.h"

namespace kx::rar::codec {

class Unpack15;
class Unpack20;
class Unpack29;

class Unpacker {
  public:
    Unpacker();
    ~Unpacker();
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;

    // `version` is the header's UNP_VER; `solid` continues the state the file before left.
    // At most `unpSize` bytes reach `out`.
    CodecResult Unpack(unsigned version, bool solid, uint64_t unpSize, CodecInput& in,
                       CodecOutput& out);

  private:
    std::unique_ptr<Unpack15> v15_;
    std::unique_ptr<Unpack20> v20_;
    std::unique_ptr<Unpack29> v29_;
};

}  // namespace kx::rar::codec
