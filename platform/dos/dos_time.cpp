// Conversion between time_t and the packed DOS fields.
#include "platform/dos/dos_time.h"

namespace kx {

// Packs local time into the two DOS words, clamping years outside 1980 to 2107, which the
// seven-bit year field cannot hold.
DosDateTime ToDosDateTime(time_t t) {
    tm local{};
    localtime_r(&t, &local);
    int year = local.tm_year + 1900;
    if (year < 1980)
        return {static_cast<uint16_t>(1 << 5 | 1), 0};
    if (year > 2107) {
        return {static_cast<uint16_t>(127 << 9 | 12 << 5 | 31),
                static_cast<uint16_t>(23 << 11 | 59 << 5 | 29)};
    }
    DosDateTime dt;
    dt.date = static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    // Seconds are halved to fit five bits, so odd ones are lost: 13:45:31 comes back as 13:45:30.
    dt.time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return dt;
}

time_t FromDosDateTime(uint16_t date, uint16_t time) {
    tm local{};
    local.tm_year = (date >> 9) + 1980 - 1900;
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    // Lets mktime work out whether daylight saving applies, as the DOS fields don't record it.
    local.tm_isdst = -1;
    return mktime(&local);
}

}  // namespace kx
