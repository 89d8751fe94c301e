// Byte layout of the container's blocks: CRCs, encoding and bounds-checked decoding.
#pragma once

#include <cstdint>
#include <span>

#include "outside/rar/rar_format.h"

namespace kx::rar {

using ByteView = std::span<const uint8_t>;

// The ordinary zlib CRC32; `crc` continues an earlier value (0 to start).
uint32_t Crc32(ByteView bytes, uint32_t crc = 0);
// The format's CRC16: the low half of the CRC32 over the header minus its CRC field.
uint16_t HeaderCrc(ByteView header);

uint16_t Get16(const uint8_t* p);
uint32_t Get32(const uint8_t* p);
void Put16(Bytes& out, uint16_t v);
void Put32(Bytes& out, uint32_t v);

// The seven bytes every block starts with.
struct BlockHead {
    uint16_t crc = 0;
    uint8_t type = 0;
    uint16_t flags = 0;
    uint16_t headSize = 0;
};

// A block located in a source: header at `offset`, its data area right after the header.
struct Block {
    uint64_t offset = 0;
    BlockHead head;
    uint64_t dataSize = 0;  // ADD_SIZE, or PACK_SIZE with its high part

    uint64_t DataOffset() const { return offset + head.headSize; }
    uint64_t End() const { return DataOffset() + dataSize; }
};

BlockHead DecodeBlockHead(const uint8_t* seven);

// Checks the header's size fields and its CRC and works out the data size. `header` holds
// exactly head.headSize bytes. Old comment-carrying headers are accepted with either CRC
// variant readers use.
RarStatus DecodeBlock(ByteView header, Block& out);

RarStatus DecodeMainHeader(ByteView header, MainHeader& out);
RarStatus DecodeFileHeader(ByteView header, FileHeader& out);
RarStatus DecodeEndHeader(ByteView header, EndHeader& out);

Bytes EncodeMainHeader(const MainHeader& main);
// HEAD_SIZE, the LARGE flag and the CRC follow from the record; the record's type selects a
// file header or a service header.
Bytes EncodeFileHeader(const FileHeader& file);
Bytes EncodeEndHeader(const EndHeader& end);

// The modification time beyond the DOS time: a second more (DOS keeps even seconds) and the
// 100 ns units within the second.
struct ExtMtime {
    bool present = false;
    bool extraSecond = false;
    uint32_t hundredNs = 0;  // 0..9 999 999
};
// The EXT_TIME field holding only the modification time, with all three precision bytes.
Bytes EncodeExtMtime(bool extraSecond, uint32_t hundredNs);
ExtMtime DecodeExtMtime(ByteView extTime);

// Whether a header needs the high size fields.
inline bool NeedsLarge(uint64_t packSize, uint64_t unpSize) {
    return packSize > 0xFFFFFFFFu || unpSize > 0xFFFFFFFFu;
}

}  // namespace kx::rar
