// The conventional memory of the virtual PC: its bytes and the DOS memory chain in them (one
// header paragraph before each block: signature 'M', or 'Z' for the last, owner, size), with
// the allocation functions 48h, 49h and 4Ah.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine/profile.h"

namespace kx {

struct MemoryBlockHeader {
    uint8_t Signature = 'Z';
    uint16_t Owner = 0;  // PSP of the owner; 0 = free, 8 = DOS itself
    uint16_t SizeParagraphs = 0;
};

namespace mcb {
constexpr uint8_t More = 'M';
constexpr uint8_t Last = 'Z';
constexpr uint16_t FreeOwner = 0;
constexpr uint16_t DosOwner = 8;
// DOS errors of the memory functions.
constexpr uint16_t ChainDamaged = 7;
constexpr uint16_t NotEnough = 8;
constexpr uint16_t BadBlock = 9;
}  // namespace mcb

class ConventionalMemory {
  public:
    ConventionalMemory() = default;
    // kb of memory with one free block above firstHeader.
    ConventionalMemory(int kb, uint16_t firstHeader);

    // Paragraph (segment) just above the last byte: 640 KB gives A000h.
    uint32_t TopSegment() const { return static_cast<uint32_t>(bytes_.size() / 16); }
    // The first header of the chain, as DOS's list of lists (52h, word at -2) names it.
    uint16_t FirstHeader() const { return first_; }

    MemoryBlockHeader ReadHeader(uint16_t headerSegment) const;
    void WriteHeader(uint16_t headerSegment, const MemoryBlockHeader& header);

    // The bytes from segment:0 on; count is cut at the top of memory.
    std::span<uint8_t> At(uint16_t segment, uint32_t offset, uint32_t count);
    std::span<const uint8_t> At(uint16_t segment, uint32_t offset, uint32_t count) const;
    uint16_t Word(uint16_t segment, uint32_t offset) const;
    void SetWord(uint16_t segment, uint32_t offset, uint16_t value);

    // 48h: first fit; the block's segment (its header is one paragraph below). Error 8 with
    // the largest free block in largestParagraphs, 7 for a damaged chain.
    struct Allocation {
        uint16_t Segment = 0;
        uint16_t Error = 0;
        uint16_t LargestParagraphs = 0;
    };
    Allocation Allocate(uint16_t paragraphs, uint16_t owner);
    // 49h.
    uint16_t Free(uint16_t segment);
    // 4Ah: shrinking splits the rest off as a free block; growing takes the free blocks that
    // follow. Error 8 when they are too small (nothing changes), 7 or 9 for a bad chain or block.
    uint16_t Resize(uint16_t segment, uint16_t paragraphs);

    // The headers of the chain in order; stops at a damaged header (ok = false then).
    struct Walk {
        std::vector<uint16_t> Headers;
        bool Ok = true;
    };
    Walk WalkChain() const;

  private:
    bool Inside(uint16_t headerSegment) const {
        return uint32_t{headerSegment} + 1 <= TopSegment();
    }
    // Joins the free blocks that follow a block into it.
    void JoinFree(uint16_t headerSegment);

    std::vector<uint8_t> bytes_;
    uint16_t first_ = 0;
};

// The memory a program of the suite finds at its start: DOS and its drivers below the first
// header, DOS's own block, the program's environment block (envBytes, rounded up to
// paragraphs) and the program's block from its PSP to the top of memory, as DOS gives a
// program all memory. The PSP carries its environment segment (2Ch), the top of memory (02h)
// and the handle table (18h, count 32h, pointer 34h).
ConventionalMemory ProgramMemory(const MachineProfile& profile, uint16_t pspSegment,
                                 uint32_t envBytes);

}  // namespace kx
