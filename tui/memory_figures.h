// Free EMS and XMS in bytes, as the RAM-disk dialogs show them.
#pragma once

#include <cstdint>

#include "platform/memory/ems.h"
#include "platform/memory/xms.h"

namespace kx {

// Free pages x 16384; 0 without EMS.
inline int64_t FreeEmsBytes(const Ems& ems) {
    return ems.Present() ? int64_t{ems.FreePages()} * Ems::PageBytes : 0;
}
// The largest free block in KB x 1024; 0 without XMS.
inline int64_t FreeXmsBytes(const Xms& xms) {
    return xms.Present() ? int64_t{xms.LargestFreeKb()} * 1024 : 0;
}

}  // namespace kx
