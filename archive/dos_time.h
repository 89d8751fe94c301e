// DOS packed date/time building and the Unix-time conversion with its zone settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kx {

// Seconds subtracted from a Unix time, and one more hour when ZoneDaylight is on; with
// HostZone the host's own zone (TZ, /etc/localtime) converts instead, daylight saving and all,
// as a PC clock set to local time would.
struct ZoneSettings {
    int32_t ZoneOffset = 28800;
    bool ZoneDaylight = true;
    bool HostZone = false;
};

// What the PC uses when XX says nothing: the host's zone.
inline constexpr ZoneSettings HostZoneSettings{0, false, true};

// The zone from the XX variable's value (nullopt = not set): its first three characters are the
// zone's name, then digits and signs give the offset in seconds, and anything after them means
// daylight saving. Unset, or with a number that does not read, it is the host's zone: a fixed
// zone of its own would put every time stamp hours off.
ZoneSettings ZoneFromVariable(std::optional<std::string_view> xxValue);

// Year 1980.. , month 1..12, day 1..31, and the time of day; seconds are kept to 2 s.
uint32_t PackDosDateTime(int year, int month, int day, int hour, int minute, int second);

// Years before 1980 have no DOS date: they pack as date 0 with their time of day.
uint32_t DosTimeFromUnix(uint32_t unixTime, const ZoneSettings& zone);

// Turbo-Pascal-style whole number: optional sign, then decimal digits, nothing else.
std::optional<int32_t> ReadWholeNumber(std::string_view text);

}  // namespace kx
