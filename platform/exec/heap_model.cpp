// The heap counter.
#include "platform/exec/heap_model.h"

namespace kx {

bool HeapModel::Take(uint32_t bytes) {
    if (bytes > MaxAvail())
        return false;
    used_ += bytes;
    return true;
}

uint32_t HeapBytesFor(const MachineProfile& profile, uint32_t imageBytes) {
    constexpr int64_t PspSegment = 0x0A00;
    // Signed 64-bit, so an oversized image goes below zero and gives 0. A 640 KB PC with a
    // 100000-byte image leaves 514400 bytes.
    int64_t free = int64_t{profile.conventionalKb} * 1024 - PspSegment * 16 - imageBytes;
    return free > 0 ? static_cast<uint32_t>(free) : 0;
}

}  // namespace kx
