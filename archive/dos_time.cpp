// DOS date/time packing, the Unix-time conversion and the XX zone variable.
#include "archive/dos_time.h"

#include <ctime>
#include <string>

namespace kx {

// Accepts one optional sign and then digits only; an empty text, a sign alone or a number outside
// 32 bits gives no value.
std::optional<int32_t> ReadWholeNumber(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so a long number cannot overflow value. 2147483648 passes here
        // because "-2147483648" is valid; without the minus sign the test further down refuses it.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

ZoneSettings ZoneFromVariable(std::optional<std::string_view> xxValue) {
    ZoneSettings zone = HostZoneSettings;
    if (!xxValue)
        return zone;
    // Of at most 15 characters the first three are dropped and up to 9 digits and signs are
    // collected. "ABC18000DEF" gives the offset 18000, and the "DEF" left over sets ZoneDaylight;
    // "ABC18000" leaves nothing and clears it.
    std::string_view rest = xxValue->substr(0, 15);
    rest = rest.size() > 3 ? rest.substr(3) : std::string_view();
    std::string collected;
    for (char c : rest) {
        if (collected.size() == 9)
            break;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-')
            collected.push_back(c);
    }
    rest = rest.substr(std::min(collected.size(), rest.size()));
    // Text that is not a whole number, such as "5-3", leaves the host's zone in force.
    if (auto offset = ReadWholeNumber(collected)) {
        zone.ZoneOffset = *offset;
        zone.ZoneDaylight = !rest.empty();
        zone.HostZone = false;
    }
    return zone;
}

// 1996-05-17 13:45:30 packs to date 20B1 and time 6DAF, together 20B16DAF hex. Seconds are stored
// halved, so 31 gives the same value as 30. A year before 1980 gets date 0 but keeps its time.
uint32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second) {
    uint32_t date = 0;
    if (year >= 1980) {
        date =
            static_cast<uint32_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
    }
    auto time =
        static_cast<uint32_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
    return date << 16 | time;
}

uint32_t DosTimeFromUnix(uint32_t unixTime, const ZoneSettings& zone) {
    // 1980-01-02 UTC: from here on every zone's local time has a DOS date.
    constexpr uint32_t SureDosEra = 315619200;
    if (zone.HostZone && unixTime >= SureDosEra) {
        // The readers depend on no platform code; the C library knows the host's zone.
        time_t t = static_cast<time_t>(unixTime);
        tm local{};
        if (localtime_r(&t, &local)) {
            return PackDosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec);
        }
    }
    // The host-zone case arrives here for early times or when localtime_r fails, and is then
    // converted as UTC. Otherwise the offset is in seconds and is subtracted.
    int64_t t = static_cast<int64_t>(unixTime) -
                (zone.HostZone ? 0 : zone.ZoneOffset + (zone.ZoneDaylight ? 3600 : 0));
    // Keeps the divisions below on non-negative numbers; the result then has date 0, as 1970 lies
    // before the DOS era.
    if (t < 0)
        t = 0;
    int64_t days = t / 86400;
    int64_t secondsOfDay = t % 86400;
    int year = 1970;
    // Every fourth year from 1972 is a leap year; the stored times never reach 2100.
    auto yearDays = [](int y) { return (y - 1972) % 4 == 0 ? 366 : 365; };
    while (days >= yearDays(year)) days -= yearDays(year++);
    static constexpr int MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 1;
    // days counts from 0 within the year. Day 59 of a common year loses 31 and 28, leaving 0 in
    // month 3, which is March 1; in a leap year it stops at 28 in February, the 29th.
    for (;;) {
        int length = MonthDays[month - 1] + (month == 2 && yearDays(year) == 366 ? 1 : 0);
        if (days < length)
            break;
        days -= length;
        ++month;
    }
    return PackDosDateTime(
        year, month, static_cast<int>(days) + 1, static_cast<int>(secondsOfDay / 3600),
        static_cast<int>(secondsOfDay / 60 % 60), static_cast<int>(secondsOfDay % 60));
}

}  // namespace kx
