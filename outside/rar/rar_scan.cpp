// Block reading with bounds checks and byte-by-byte searches for markers and headers.
#include "outside/rar/rar_scan.h"

#include <algorithm>
#include <cstring>

namespace kx::rar {

// Reads in two steps: the fixed head first, to learn headSize, then the whole header for
// DecodeBlock. The caller's header buffer is resized to fit and holds the raw bytes on success.
RarStatus ReadBlockAt(ByteSource& source, uint64_t offset, Block& out, Bytes& header) {
    out.offset = offset;
    const uint64_t size = source.Size();
    // Comparing the remainder avoids an overflow in offset + BaseHeadSize. At size 100 and offset
    // 95, five bytes remain, too few for a head of seven.
    if (offset > size || size - offset < BaseHeadSize)
        return RarStatus::Truncated;
    uint8_t seven[BaseHeadSize];
    if (!source.ReadAt(offset, seven, sizeof seven))
        return RarStatus::IoError;
    BlockHead head = DecodeBlockHead(seven);
    if (head.headSize < BaseHeadSize)
        return RarStatus::BadHeader;
    if (size - offset < head.headSize)
        return RarStatus::Truncated;
    header.resize(head.headSize);
    if (!source.ReadAt(offset, header.data(), header.size()))
        return RarStatus::IoError;
    RarStatus status = DecodeBlock(header, out);
    if (status != RarStatus::Ok)
        return status;
    // The data size comes from the header and may be huge, so it is compared with what remains
    // instead of being added to an offset.
    if (out.dataSize > size - out.DataOffset())
        return RarStatus::Truncated;
    return RarStatus::Ok;
}

namespace {

// A sliding window over the source so that byte-wise searches do not read byte-wise.
class Window {
  public:
    explicit Window(ByteSource& source) : source_(source) {}

    // Pointer to `count` bytes at `offset`, or null when the source ends before.
    const uint8_t* At(uint64_t offset, std::size_t count) {
        // The returned pointer holds only until the next call, which may refill the buffer.
        const uint64_t size = source_.Size();
        if (offset > size || size - offset < count)
            return nullptr;
        // A refill starts at the requested offset, so a forward scan gets up to 1 MiB per read and
        // then moves within it.
        if (offset < base_ || offset + count > base_ + buffer_.size()) {
            std::size_t length = static_cast<std::size_t>(
                std::min<uint64_t>(size - offset, std::max<std::size_t>(count, ChunkBytes)));
            buffer_.resize(length);
            if (!source_.ReadAt(offset, buffer_.data(), length)) {
                // An empty buffer makes the next call read again instead of serving bytes from a
                // failed read.
                buffer_.clear();
                return nullptr;
            }
            base_ = offset;
        }
        return buffer_.data() + (offset - base_);
    }

  private:
    static constexpr std::size_t ChunkBytes = 1u << 20;
    ByteSource& source_;
    uint64_t base_ = 0;
    Bytes buffer_;
};

}  // namespace

uint64_t FindMarker(ByteSource& source, uint64_t from, uint64_t limit) {
    Window window(source);
    const uint64_t size = source.Size();
    // The limit is cut so that from + limit cannot wrap: from 10 with the largest limit gives
    // UINT64_MAX, which size then bounds.
    const uint64_t end = std::min(size, from + std::min(limit, UINT64_MAX - from));
    Bytes header;
    for (uint64_t pos = from; pos < end; ++pos) {
        const uint8_t* p = window.At(pos, Signature.size() + BaseHeadSize);
        if (!p)
            return NotFound;
        if (p[0] != Signature[0] || std::memcmp(p, Signature.data(), Signature.size()) != 0) {
            continue;
        }
        Block main;
        RarStatus status = ReadBlockAt(source, pos + Signature.size(), main, header);
        // A signature without a valid main header behind it, such as one inside an sfx stub's own
        // data, does not end the search.
        if (status == RarStatus::Ok && main.head.type == BlockMain)
            return pos;
    }
    return NotFound;
}

uint64_t FindFileHeader(ByteSource& source, uint64_t from) {
    Window window(source);
    Bytes header;
    // Cheap tests on type, flags and sizes come first, so the CRC is computed for few offsets. The
    // loop ends when fewer than FileHeadFixedSize bytes remain.
    for (uint64_t pos = from;; ++pos) {
        const uint8_t* p = window.At(pos, FileHeadFixedSize);
        if (!p)
            return NotFound;
        uint8_t type = p[2];
        if (type != BlockFile && type != BlockNewSub)
            continue;
        BlockHead head = DecodeBlockHead(p);
        if (!(head.flags & FileFlag::Always) || head.headSize < FileHeadFixedSize)
            continue;
        std::size_t nameSize = Get16(p + 26);
        // With a fixed part of 32 bytes, a name of 12 needs a headSize of at least 44.
        if (nameSize == 0 || FileHeadFixedSize + nameSize > head.headSize)
            continue;
        // This call may move the window, so p must not be used after it.
        const uint8_t* whole = window.At(pos, head.headSize);
        if (!whole || HeaderCrc(ByteView(whole, head.headSize)) != head.crc)
            continue;
        Block block;
        if (ReadBlockAt(source, pos, block, header) == RarStatus::Ok)
            return pos;
    }
}

}  // namespace kx::rar
