// The memory chain of the virtual PC, kept in the bytes of its conventional memory.
#include "platform/memory/conventional_memory.h"

#include <algorithm>

namespace kx {
namespace {

// Where DOS's own block starts: the kernel, its buffers and the drivers lie below.
constexpr uint16_t FirstHeaderSegment = 0x0100;

// Zero is neither value, so the all-zero header that ReadHeader gives for a segment outside memory
// fails this test.
bool ValidSignature(uint8_t s) {
    return s == mcb::More || s == mcb::Last;
}

}  // namespace

ConventionalMemory::ConventionalMemory(int kb, uint16_t firstHeader)
    : bytes_(static_cast<std::size_t>(std::clamp(kb, 1, 1024)) * 1024, 0), first_(firstHeader) {
    // 32 bits wide because the largest size, 1024 KB, gives 10000h, which no longer fits in 16.
    uint32_t top = TopSegment();
    // The header takes one paragraph itself: 640 KB with the header at 0100h gives A000h - 0100h -
    // 1 = 9EFFh. With no paragraph left above the header the size is 0.
    uint16_t size = top > uint32_t{first_} + 1 ? static_cast<uint16_t>(top - first_ - 1) : 0;
    WriteHeader(first_, {mcb::Last, mcb::FreeOwner, size});
}

MemoryBlockHeader ConventionalMemory::ReadHeader(uint16_t headerSegment) const {
    if (!Inside(headerSegment))
        return {0, 0, 0};
    auto b = At(headerSegment, 0, 5);
    // Words are stored low byte first: 4D 08 00 ED 0E reads as 'M', owner 0008h, size 0EEDh.
    return {b[0], static_cast<uint16_t>(b[1] | b[2] << 8), static_cast<uint16_t>(b[3] | b[4] << 8)};
}

void ConventionalMemory::WriteHeader(uint16_t headerSegment, const MemoryBlockHeader& h) {
    if (!Inside(headerSegment))
        return;
    // Only the first 5 bytes of the header paragraph are written; the other 11 keep what they
    // held.
    auto b = At(headerSegment, 0, 5);
    b[0] = h.Signature;
    b[1] = static_cast<uint8_t>(h.Owner);
    b[2] = static_cast<uint8_t>(h.Owner >> 8);
    b[3] = static_cast<uint8_t>(h.SizeParagraphs);
    b[4] = static_cast<uint8_t>(h.SizeParagraphs >> 8);
}

std::span<uint8_t> ConventionalMemory::At(uint16_t segment, uint32_t offset, uint32_t count) {
    // The offset is added linearly and does not wrap at 64 KB. Limiting start first keeps the
    // subtraction below from going under zero, so a start beyond the top gives an empty span.
    std::size_t start = std::min<std::size_t>(std::size_t{segment} * 16 + offset, bytes_.size());
    std::size_t n = std::min<std::size_t>(count, bytes_.size() - start);
    return {bytes_.data() + start, n};
}

std::span<const uint8_t> ConventionalMemory::At(uint16_t segment, uint32_t offset,
                                                uint32_t count) const {
    std::size_t start = std::min<std::size_t>(std::size_t{segment} * 16 + offset, bytes_.size());
    std::size_t n = std::min<std::size_t>(count, bytes_.size() - start);
    return {bytes_.data() + start, n};
}

uint16_t ConventionalMemory::Word(uint16_t segment, uint32_t offset) const {
    auto b = At(segment, offset, 2);
    // A word that is cut by the top of memory reads as 0; SetWord drops such a write whole.
    return b.size() == 2 ? static_cast<uint16_t>(b[0] | b[1] << 8) : 0;
}

void ConventionalMemory::SetWord(uint16_t segment, uint32_t offset, uint16_t value) {
    auto b = At(segment, offset, 2);
    if (b.size() == 2) {
        b[0] = static_cast<uint8_t>(value);
        b[1] = static_cast<uint8_t>(value >> 8);
    }
}

ConventionalMemory::Walk ConventionalMemory::WalkChain() const {
    Walk walk;
    uint32_t seg = first_;
    for (;;) {
        MemoryBlockHeader h = ReadHeader(static_cast<uint16_t>(seg));
        // A block must end at or below the top as well as start inside. With 640 KB, an 'M' block
        // ending exactly at A000h passes, but the next header is then outside and the walk fails.
        if (!Inside(static_cast<uint16_t>(seg)) || !ValidSignature(h.Signature) ||
            seg + 1 + h.SizeParagraphs > TopSegment()) {
            walk.Ok = false;
            return walk;
        }
        walk.Headers.push_back(static_cast<uint16_t>(seg));
        if (h.Signature == mcb::Last)
            return walk;
        seg += 1u + h.SizeParagraphs;
    }
}

// The block's own owner is not looked at and is kept, so Allocate can use this on a free block and
// Resize on an owned one.
void ConventionalMemory::JoinFree(uint16_t headerSegment) {
    MemoryBlockHeader h = ReadHeader(headerSegment);
    while (h.Signature == mcb::More) {
        uint16_t next = static_cast<uint16_t>(headerSegment + 1 + h.SizeParagraphs);
        MemoryBlockHeader n = ReadHeader(next);
        if (!ValidSignature(n.Signature) || n.Owner != mcb::FreeOwner)
            break;
        // The absorbed header becomes usable space too: 10h paragraphs followed by a free block of
        // 5 make 16h.
        h.SizeParagraphs = static_cast<uint16_t>(h.SizeParagraphs + 1 + n.SizeParagraphs);
        // Taking over the neighbour's signature ends the loop when that neighbour was the last
        // block, and keeps the chain's end marked.
        h.Signature = n.Signature;
    }
    WriteHeader(headerSegment, h);
}

ConventionalMemory::Allocation ConventionalMemory::Allocate(uint16_t paragraphs, uint16_t owner) {
    Allocation result;
    uint32_t seg = first_;
    for (;;) {
        MemoryBlockHeader h = ReadHeader(static_cast<uint16_t>(seg));
        if (!Inside(static_cast<uint16_t>(seg)) || !ValidSignature(h.Signature))
            return {0, mcb::ChainDamaged, 0};
        if (h.Owner == mcb::FreeOwner) {
            // Free leaves neighbouring free blocks separate, so they are joined here before the
            // size is judged. Even a failing call can therefore change the chain. JoinFree works
            // on the stored bytes, so the header is read again.
            JoinFree(static_cast<uint16_t>(seg));
            h = ReadHeader(static_cast<uint16_t>(seg));
            if (h.SizeParagraphs >= paragraphs) {
                if (h.SizeParagraphs > paragraphs) {
                    // The remainder inherits the old signature and the allocated part becomes 'M'.
                    // Taking 40h from a free block of 100h at header 0200h puts a free header at
                    // 0241h with size BFh. A surplus of one paragraph leaves a free block of size
                    // 0.
                    WriteHeader(static_cast<uint16_t>(seg + 1 + paragraphs),
                                {h.Signature, mcb::FreeOwner,
                                 static_cast<uint16_t>(h.SizeParagraphs - paragraphs - 1)});
                    h.Signature = mcb::More;
                }
                WriteHeader(static_cast<uint16_t>(seg), {h.Signature, owner, paragraphs});
                return {static_cast<uint16_t>(seg + 1), 0, 0};
            }
            result.LargestParagraphs = std::max(result.LargestParagraphs, h.SizeParagraphs);
        }
        if (h.Signature == mcb::Last)
            break;
        seg += 1u + h.SizeParagraphs;
    }
    result.Error = mcb::NotEnough;
    return result;
}

uint16_t ConventionalMemory::Free(uint16_t segment) {
    uint16_t headerSeg = static_cast<uint16_t>(segment - 1);
    MemoryBlockHeader h = ReadHeader(headerSeg);
    // For segment 0 the subtraction above wraps to FFFFh, so that case is refused separately.
    if (segment == 0 || !ValidSignature(h.Signature))
        return mcb::BadBlock;
    h.Owner = mcb::FreeOwner;
    WriteHeader(headerSeg, h);
    return 0;
}

uint16_t ConventionalMemory::Resize(uint16_t segment, uint16_t paragraphs) {
    uint16_t headerSeg = static_cast<uint16_t>(segment - 1);
    MemoryBlockHeader h = ReadHeader(headerSeg);
    if (segment == 0 || !ValidSignature(h.Signature))
        return mcb::BadBlock;
    if (paragraphs > h.SizeParagraphs) {
        // What the free blocks behind it would give, before anything is changed.
        uint32_t room = h.SizeParagraphs;
        MemoryBlockHeader cur = h;
        uint32_t seg = headerSeg;
        // This pass only reads, so a refusal leaves every header as it was. A block of 10h
        // followed by a free one of 8 has room for 19h, the header between them included.
        while (cur.Signature == mcb::More) {
            seg += 1u + cur.SizeParagraphs;
            MemoryBlockHeader n = ReadHeader(static_cast<uint16_t>(seg));
            if (!ValidSignature(n.Signature))
                return mcb::ChainDamaged;
            if (n.Owner != mcb::FreeOwner)
                break;
            room += 1u + n.SizeParagraphs;
            cur = n;
        }
        if (room < paragraphs)
            return mcb::NotEnough;
        // This takes all the free blocks that follow, even when fewer would do; the split below
        // gives the surplus back.
        JoinFree(headerSeg);
        h = ReadHeader(headerSeg);
    }
    // Reached by shrinking and by growing alike. Growing to 14h out of a joined 19h leaves a free
    // block of 19h - 14h - 1 = 4.
    if (paragraphs < h.SizeParagraphs) {
        uint16_t rest = static_cast<uint16_t>(headerSeg + 1 + paragraphs);
        WriteHeader(rest, {h.Signature, mcb::FreeOwner,
                           static_cast<uint16_t>(h.SizeParagraphs - paragraphs - 1)});
        // After shrinking, a free block may already follow the piece split off; joining them keeps
        // the free space in one block.
        JoinFree(rest);
        h.Signature = mcb::More;
        h.SizeParagraphs = paragraphs;
        WriteHeader(headerSeg, h);
    }
    return 0;
}

ConventionalMemory ProgramMemory(const MachineProfile& profile, uint16_t pspSegment,
                                 uint32_t envBytes) {
    ConventionalMemory memory(profile.conventionalKb, FirstHeaderSegment);
    const uint32_t top = memory.TopSegment();
    // The 3 paragraphs are the headers of DOS's block, the environment and the program. An
    // environment cut to this room leaves DOS's block with size 0.
    const uint32_t room = pspSegment - FirstHeaderSegment - 3u;
    const uint16_t envParagraphs =
        static_cast<uint16_t>(std::min<uint32_t>((envBytes + 15) / 16, room));
    // Counted down from the PSP: its header is one paragraph below, then the environment, then
    // that block's header. With the PSP at 1000h and 256 bytes of environment, the header is at
    // 0FEEh and the data runs from 0FEFh to 0FFEh.
    const uint16_t envHeader = static_cast<uint16_t>(pspSegment - 2 - envParagraphs);
    const uint16_t programSize = top > pspSegment ? static_cast<uint16_t>(top - pspSegment) : 0;
    memory.WriteHeader(
        FirstHeaderSegment,
        {mcb::More, mcb::DosOwner, static_cast<uint16_t>(envHeader - FirstHeaderSegment - 1)});
    memory.WriteHeader(envHeader, {mcb::More, pspSegment, envParagraphs});
    memory.WriteHeader(static_cast<uint16_t>(pspSegment - 1), {mcb::Last, pspSegment, programSize});

    // The PSP: INT 20h, the top of memory, the handle table (stdin, stdout, stderr on CON,
    // AUX, PRN; the rest closed), the environment and an empty command tail.
    // A profile's memory may end below the PSP or inside it: then there is no PSP to fill, and
    // the program finds it has too little memory.
    auto psp = memory.At(pspSegment, 0, 256);
    if (psp.size() < 256)
        return memory;
    psp[0] = 0xCD;
    psp[1] = 0x20;
    memory.SetWord(pspSegment, 0x02, static_cast<uint16_t>(top));
    const uint8_t handles[5] = {1, 1, 1, 0, 2};
    for (int i = 0; i < 20; ++i) psp[0x18 + i] = i < 5 ? handles[i] : 0xFF;
    // The PSP names the environment's data, one paragraph above its header.
    memory.SetWord(pspSegment, 0x2C, static_cast<uint16_t>(envHeader + 1));
    memory.SetWord(pspSegment, 0x32, 20);
    // Offset and segment form a far pointer to the handle table inside this same PSP.
    memory.SetWord(pspSegment, 0x34, 0x18);
    memory.SetWord(pspSegment, 0x36, pspSegment);
    // The length byte at 80h is already 0 from the zeroed memory; only the closing carriage return
    // has to be set.
    psp[0x81] = '\r';
    return memory;
}

}  // namespace kx
