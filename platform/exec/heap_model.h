// The modelled heap of a DOS program: how much of it is taken, so the checks the programs make
// before big allocations and before starting a child (4096 bytes free) have numbers to test.
#pragma once

#include <cstdint>

#include "platform/machine/profile.h"

namespace kx {

// Blocks are taken for one operation and released back to a mark, as the programs use their
// heap, so one counter is the whole model: no fragmentation, the largest free block is all
// that is free.
class HeapModel {
  public:
    explicit HeapModel(uint32_t sizeBytes = 0) : size_(sizeBytes) {}

    uint32_t SizeBytes() const { return size_; }
    uint32_t UsedBytes() const { return used_; }
    uint32_t MaxAvail() const { return size_ - used_; }  // the largest free block
    uint32_t MemAvail() const { return size_ - used_; }

    // False, and nothing taken, when the block does not fit.
    bool Take(uint32_t bytes);
    void Give(uint32_t bytes) { used_ -= bytes > used_ ? used_ : bytes; }
    uint32_t Mark() const { return used_; }
    void Release(uint32_t mark) {
        if (mark < used_)
            used_ = mark;
    }

  private:
    uint32_t size_;
    uint32_t used_ = 0;
};

// The heap a program of imageBytes gets on the profile's PC: conventional memory above its
// program segment prefix (loaded at segment 0A00h, above DOS and its drivers) less the image.
uint32_t HeapBytesFor(const MachineProfile& profile, uint32_t imageBytes);

}  // namespace kx
