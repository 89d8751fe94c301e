// Packing and unpacking by method: the seam where the LZ coder and encryption join later.
#pragma once

#include <cstdint>
#include <memory>

#include "outside/rar/rar_format.h"
#include "outside/rar/rar_io.h"

namespace kx::rar {

struct PackResult {
    RarStatus status = RarStatus::Ok;
    uint64_t unpSize = 0;
    uint64_t packSize = 0;
    uint32_t crc = 0;
};

class Packer {
  public:
    virtual ~Packer() = default;
    virtual uint8_t MethodByte() const = 0;
    virtual uint8_t UnpackVersion() const = 0;
    virtual uint16_t DictionaryFlags() const = 0;  // bits 5-7 of the file header flags
    // Reads `in` to its end and writes the data area to `out`.
    virtual PackResult Pack(ByteReader& in, ByteSink& out) = 0;
};

// The packer for -m0..-m5. Every level stores until the LZ coder exists, and the method
// byte says so (0x30): a reader must never be told data is compressed when it is not.
std::unique_ptr<Packer> MakePacker(int level);

// Streams the data area at `dataOffset` of `header` into `out`, checking FILE_CRC.
RarStatus Unpack(ByteSource& source, const FileHeader& header, uint64_t dataOffset, ByteSink& out);

}  // namespace kx::rar
