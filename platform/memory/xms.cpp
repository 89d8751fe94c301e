// Block allocation (first fit over one address space), contents and moves of the modelled XMS.
#include "platform/memory/xms.h"

#include <algorithm>
#include <cstring>

namespace kx {

// XMS 2.0 counts in 16-bit KB figures.
constexpr uint32_t MaxKbFigure = 0xFFFF;

// A negative size becomes 0, which counts as no XMS, and a size above 65535 KB is cut to that
// figure, so sums over the address space stay within 16 bits.
Xms::Xms(int totalKb) : totalKb_(static_cast<uint32_t>(std::clamp(totalKb, 0, 0xFFFF))) {}

// No free list is stored: the gaps are worked out from the open blocks on each call, so freeing a
// block joins it with free neighbours by itself. With 100 KB in total and blocks of 10 KB at 0 and
// 20 KB at 30, the result is (10, 20) and (50, 50).
std::vector<std::pair<uint32_t, uint32_t>> Xms::FreeStretches() const {
    std::vector<std::pair<uint32_t, uint32_t>> used;
    for (const auto& [h, b] : blocks_) used.emplace_back(b.startKb, b.kb);
    std::sort(used.begin(), used.end());
    std::vector<std::pair<uint32_t, uint32_t>> out;
    uint32_t at = 0;
    for (const auto& [start, kb] : used) {
        if (start > at)
            out.emplace_back(at, start - at);
        // The maximum keeps the position from moving back. A block of 0 KB placed at 10 can later
        // lie inside a new block covering 0 to 20, and its end of 10 must not reopen space already
        // in use.
        at = std::max(at, start + kb);
    }
    if (totalKb_ > at)
        out.emplace_back(at, totalKb_ - at);
    return out;
}

uint16_t Xms::LargestFreeKb() const {
    uint32_t largest = 0;
    for (const auto& [start, kb] : FreeStretches()) largest = std::max(largest, kb);
    return static_cast<uint16_t>(std::min(largest, MaxKbFigure));
}

// The sum may be more than one block can get: free stretches of 20 and 50 KB give 70 here, yet
// Alloc(60) fails.
uint16_t Xms::TotalFreeKb() const {
    uint32_t sum = 0;
    for (const auto& [start, kb] : FreeStretches()) sum += kb;
    return static_cast<uint16_t>(std::min(sum, MaxKbFigure));
}

uint16_t Xms::Alloc(uint16_t kb) {
    if (!Present())
        return NoHandle(xms::NotImplemented);
    if (OpenHandles() >= MaxHandles)
        return NoHandle(xms::NoMoreHandles);
    uint32_t start = 0;
    bool found = false;
    for (const auto& [s, len] : FreeStretches()) {
        if (len >= kb) {
            start = s;
            found = true;
            break;
        }
    }
    // A block of 0 KB needs no room, only a handle.
    if (!found && kb > 0)
        return NoHandle(xms::OutOfMemory);
    // The lowest unused number is taken, so freed handles come back into use. Handle 0 is never
    // given out because it means failure, and the 16-bit counter wrapping to 0 ends the search.
    for (uint16_t h = 1; h != 0; ++h) {
        if (blocks_.count(h))
            continue;
        Block& b = blocks_[h];
        b.startKb = start;
        b.kb = kb;
        Done(xms::Ok);
        return h;
    }
    return NoHandle(xms::NoMoreHandles);
}

Xms::Block* Xms::Find(uint16_t handle) {
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? nullptr : &it->second;
}

bool Xms::Free(uint16_t handle) {
    if (!Present())
        return Done(xms::NotImplemented);
    // Erasing the map entry drops the contents and the address range together. The other blocks
    // keep their places.
    if (!blocks_.erase(handle))
        return Done(xms::InvalidHandle);
    return Done(xms::Ok);
}

uint16_t Xms::BlockKb(uint16_t handle) const {
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? 0 : it->second.kb;
}

bool Xms::MemToXms(uint16_t handle, uint32_t offset, std::span<const uint8_t> from) {
    if (handle == 0)
        return Done(xms::InvalidDestHandle);
    if (!Present())
        return Done(xms::NotImplemented);
    Block* b = Find(handle);
    if (!b)
        return Done(xms::InvalidDestHandle);
    if (from.size() % 2 != 0)
        return Done(xms::InvalidLength);
    // The sum is formed in 64 bits so that a large offset cannot wrap past the check. In a 1 KB
    // block, 2 bytes at offset 1022 just fit, while at 1023 they are refused.
    if (uint64_t{offset} + from.size() > uint64_t{b->kb} * 1024) {
        return Done(xms::InvalidDestOffset);
    }
    // The buffer only grows, and resize fills a skipped gap with zeros, which matches what
    // XmsToMem gives for unwritten bytes.
    if (b->data.size() < offset + from.size())
        b->data.resize(offset + from.size());
    if (!from.empty())
        std::memcpy(b->data.data() + offset, from.data(), from.size());
    return Done(xms::Ok);
}

bool Xms::XmsToMem(uint16_t handle, uint32_t offset, std::span<uint8_t> to) {
    // The layer refuses a zero XMS-side handle with the same code in both directions.
    if (handle == 0)
        return Done(xms::InvalidDestHandle);
    if (!Present())
        return Done(xms::NotImplemented);
    Block* b = Find(handle);
    if (!b)
        return Done(xms::InvalidSourceHandle);
    if (to.size() % 2 != 0)
        return Done(xms::InvalidLength);
    if (uint64_t{offset} + to.size() > uint64_t{b->kb} * 1024) {
        return Done(xms::InvalidSourceOffset);
    }
    // Reading does not grow the buffer: bytes within the block but beyond its stored data are
    // delivered as 0.
    for (std::size_t i = 0; i < to.size(); ++i) {
        std::size_t at = offset + i;
        to[i] = at < b->data.size() ? b->data[at] : 0;
    }
    return Done(xms::Ok);
}

}  // namespace kx
