// MS-DOS date and time words (local time, two-second steps) as the headers store them.
#pragma once

#include <cstdint>
#include <ctime>

namespace kx::rar {

struct DosDateTime {
    int year = 1980;  // 1980..2107
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;  // even
};

// Date in the high word, time in the low word; fields out of range are clamped.
uint32_t PackDosTime(const DosDateTime& t);
DosDateTime UnpackDosTime(uint32_t packed);


}  // namespace kx::rar
