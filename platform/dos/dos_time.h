// Packed DOS dates and times <-> host time stamps (local time, as DOS keeps it).
#pragma once

#include <cstdint>
#include <ctime>

namespace kx {

struct DosDateTime {
    uint16_t date = 0;  // year-1980 << 9 | month << 5 | day
    uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
};

// Times before 1980 give 1980-01-01 00:00:00, after 2107 the last representable moment.
DosDateTime ToDosDateTime(time_t t);
time_t FromDosDateTime(uint16_t date, uint16_t time);

}  // namespace kx
