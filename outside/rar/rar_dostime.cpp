// Conversions between DOS date/time words and host time.
#include "outside/rar/rar_dostime.h"

#include <algorithm>

namespace kx::rar {

uint32_t PackDosTime(const DosDateTime& t) {
    auto clamp = [](int v, int lo, int hi) { return static_cast<uint32_t>(std::clamp(v, lo, hi)); };
    return (clamp(t.year - 1980, 0, 127) << 25) | (clamp(t.month, 1, 12) << 21) |
           (clamp(t.day, 1, 31) << 16) | (clamp(t.hour, 0, 23) << 11) |
           (clamp(t.minute, 0, 59) << 5) | clamp(t.second / 2, 0, 29);
}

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

uint32_t DosTimeFromUnix(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local))
        return PackDosTime({});
    DosDateTime d{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,     local.tm_sec};
    if (d.year < 1980)
        return PackDosTime({});
    return PackDosTime(d);
}

std::time_t UnixFromDosTime(uint32_t packed) {
    DosDateTime d = UnpackDosTime(packed);
    std::tm local{};
    local.tm_year = d.year - 1900;
    local.tm_mon = d.month - 1;
    local.tm_mday = d.day;
    local.tm_hour = d.hour;
    local.tm_min = d.minute;
    local.tm_sec = d.second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace kx::rar
