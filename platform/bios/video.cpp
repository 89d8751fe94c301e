// BIOS services of the virtual PC that need code: the timer tick count of INT 1Ah.
#include "platform/bios/video.h"

namespace kx {

uint32_t BiosTicksSinceMidnight(int hour, int minute, int second, int hundredths) {
    // The timer runs at 1193180 / 65536 Hz: 1573040 ticks a day (0x1800B0).
    uint64_t centis = ((static_cast<uint64_t>(hour) * 60 + minute) * 60 + second) * 100 +
                      static_cast<uint64_t>(hundredths);
    return static_cast<uint32_t>(centis * 1193180 / 65536 / 100);
}

}  // namespace kx
