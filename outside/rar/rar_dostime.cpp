// Conversions between DOS date/time words and host time.
#include "outside/rar/rar_dostime.h"

#include <algorithm>

namespace kx::rar {

// Packs calendar fields into one 32-bit value and splits it again; seconds are halved on the way,
// so 59 is stored as 29 and comes back as 58.
uint32_t PackDosTime(const DosDateTime& t) {
    auto clamp = [](int v, int lo, int hi) { return static_cast<uint32_t>(std::clamp(v, lo, hi)); };
    return (clamp(t.year - 1980, 0, 127) << 25) | (clamp(t.month, 1, 12) << 21) |
           (clamp(t.day, 1, 31) << 16) | (clamp(t.hour, 0, 23) << 11) |
           (clamp(t.minute, 0, 59) << 5) | clamp(t.second / 2, 0, 29);
}

// Nothing is clamped here: a packed 0 gives month 0 and day 0 of 1980.
DosDateTime UnpackDosTime(uint32_t packed) {
    DosDateTime t;
    t.year = 1980 + static_cast<int>(packed >> 25);
    t.month = static_cast<int>((packed >> 21) & 15);
    t.day = static_cast<int>((packed >> 16) & 31);
    t.hour = static_cast<int>((packed >> 11) & 31);
    t.minute = static_cast<int>((packed >> 5) & 63);
    t.second = static_cast<int>(packed & 31) * 2;
    return t;
}

}  // namespace kx::rar
