// Page accounting and contents of the modelled EMS.
#include "platform/memory/ems.h"

#include <algorithm>
#include <cstring>

namespace kx {

// A part of a page is dropped: 100 KB gives 6 pages. The upper limit keeps the count within 16
// bits.
Ems::Ems(int totalKb)
    : totalPages_(static_cast<uint16_t>(std::clamp(totalKb, 0, 0xFFFF * 16) / 16)) {}

uint16_t Ems::FreePages() const {
    return static_cast<uint16_t>(totalPages_ - usedPages_);
}

EmsAllocation Ems::Allocate(uint16_t pages) {
    if (!Present())
        return {0, Done(ems::NoDriver)};
    if (pages == 0)
        return {0, Done(ems::ZeroPages)};
    // Tested before the free count so that the two errors stay distinct: with 64 pages, 60 of them
    // free, asking for 65 gives 87h and 61 gives 88h.
    if (pages > totalPages_)
        return {0, Done(ems::MoreThanTotal)};
    if (pages > FreePages())
        return {0, Done(ems::MoreThanFree)};
    // Takes the lowest number not in use, from 1 to 254, so a freed handle is given out again.
    for (uint16_t h = 1; h < MaxHandles; ++h) {
        if (blocks_.count(h))
            continue;
        blocks_[h].pages = pages;
        usedPages_ += pages;
        return {h, Done(ems::Ok)};
    }
    return {0, Done(ems::NoMoreHandles)};
}

Ems::Block* Ems::Find(uint16_t handle) {
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? nullptr : &it->second;
}

uint8_t Ems::Free(uint16_t handle) {
    Block* b = Find(handle);
    if (!b)
        return Done(ems::InvalidHandle);
    // The count must be read before the erase, which destroys the block b points to.
    usedPages_ -= b->pages;
    blocks_.erase(handle);
    return Done(ems::Ok);
}

uint16_t Ems::PagesOf(uint16_t handle) const {
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? 0 : it->second.pages;
}

uint8_t Ems::Write(uint16_t handle, uint32_t offset, std::span<const uint8_t> bytes) {
    Block* b = Find(handle);
    if (!b)
        return Done(ems::InvalidHandle);
    uint64_t size = uint64_t{b->pages} * PageBytes;
    // The sum is made in 64 bits so that a large offset cannot wrap past the check. Nothing is
    // copied unless the whole range fits.
    if (offset + uint64_t{bytes.size()} > size)
        return Done(ems::PageOutOfRange);
    // Growing fills any gap before offset with zeros, matching what Read gives for unwritten
    // bytes.
    if (b->data.size() < offset + bytes.size())
        b->data.resize(offset + bytes.size());
    if (!bytes.empty())
        std::memcpy(b->data.data() + offset, bytes.data(), bytes.size());
    return Done(ems::Ok);
}

uint8_t Ems::Read(uint16_t handle, uint32_t offset, std::span<uint8_t> bytes) {
    Block* b = Find(handle);
    if (!b)
        return Done(ems::InvalidHandle);
    uint64_t size = uint64_t{b->pages} * PageBytes;
    if (offset + uint64_t{bytes.size()} > size)
        return Done(ems::PageOutOfRange);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::size_t at = offset + i;
        // Bytes beyond the stored data but within the handle's pages read as 0, without growing
        // the block.
        bytes[i] = at < b->data.size() ? b->data[at] : 0;
    }
    return Done(ems::Ok);
}

}  // namespace kx
