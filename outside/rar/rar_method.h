// Packing and unpacking by method: the seam where the LZ coder and encryption join later.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "outside/rar/codec/unpack.h"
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
    // Reads `in` to its end and writes the data area to `out`. A packer made for a solid
    // archive continues its window from one call to the next.
    virtual PackResult Pack(ByteReader& in, ByteSink& out) = 0;
    // Whether the data area packed next continues the state of the one before (the file
    // header's solid flag).
    virtual bool ContinuesSolid() const { return false; }
};

inline constexpr uint32_t DefaultDictionaryKb = 4096;

// The packer for -m0..-m5: stored data for -m0, LZ data of unpack version 29 with a window
// of `dictionaryKb` (64..4096, a power of two) for the others.
std::unique_ptr<Packer> MakePacker(int level, uint32_t dictionaryKb = DefaultDictionaryKb);

// What the files of a solid group hand on to the next: the decoder's window and tables.
struct UnpackState {
    codec::Unpacker unpacker;
    bool continues = false;  // the next file continues what the one before left
    std::string detail;  // what the last Unsupported or BadData status was about
};

// Streams the data area at `dataOffset` of `header` into `out`, checking FILE_CRC. A file
// that continues a solid group needs the state the file before it left in `state`.
RarStatus Unpack(ByteSource& source, const FileHeader& header, uint64_t dataOffset, ByteSink& out,
                 UnpackState* state = nullptr);

}  // namespace kx::rar
