// The virtual PC's clock: host local time, or a fixed date and time; real or virtual ticks.
#include "platform/console/clock.h"

#include <charconv>
#include <chrono>
#include <ctime>
#include <thread>

namespace kx {
namespace {

int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads a field of fixed width: the number must use up all `digits` characters, so "7:" fails as a
// two-digit field because parsing stops at the colon. `s` moves on only on success.
bool TakeNumber(std::string_view& s, std::size_t digits, int& value) {
    if (s.size() < digits)
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + digits, value);
    if (ec != std::errc() || end != s.data() + digits)
        return false;
    s.remove_prefix(digits);
    return true;
}

bool TakeChar(std::string_view& s, char c) {
    if (s.empty() || s[0] != c)
        return false;
    s.remove_prefix(1);
    return true;
}

// Sakamoto's method; 0 = Sunday.
int DayOfWeek(int y, int m, int d) {
    // 1980-01-01 counts as year 1979: 1979 + 494 - 19 + 4 + 0 + 1 = 2459, and 2459 % 7 = 2, a
    // Tuesday, which is also DateTime's default.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February belong to the year before, so that a leap day falls at the end of the
    // counted year.
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// `m` must be 1..12, since it indexes the table; ParseClock tests the month before it calls this.
int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

std::optional<DateTime> ParseClock(std::string_view s) {
    DateTime t;
    // Each call takes its part off the front of `s`, so the order is the format itself. The final
    // empty test rejects anything after the seconds, even a newline.
    if (!TakeNumber(s, 4, t.year) || !TakeChar(s, '-') || !TakeNumber(s, 2, t.month) ||
        !TakeChar(s, '-') || !TakeNumber(s, 2, t.day) || !TakeChar(s, ' ') ||
        !TakeNumber(s, 2, t.hour) || !TakeChar(s, ':') || !TakeNumber(s, 2, t.minute) ||
        !TakeChar(s, ':') || !TakeNumber(s, 2, t.second) || !s.empty()) {
        return std::nullopt;
    }
    // DOS dates run from 1980 to 2107.
    if (t.year < 1980 || t.year > 2107 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59) {
        return std::nullopt;
    }
    // Only after the range check, because the month indexes a table there.
    t.dayOfWeek = DayOfWeek(t.year, t.month, t.day);
    return t;
}

Clock::Clock(std::optional<DateTime> fixed, bool virtualTime)
    : fixed_(fixed), virtual_(virtualTime), startNs_(MonotonicNs()) {}

DateTime Clock::Now() const {
    // A fixed clock ignores Sleep here; only TicksMs moves on.
    if (fixed_)
        return *fixed_;
    auto now = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    // Taken from the same `now` as the seconds, so both describe one moment; 987 ms become 98
    // hundredths.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    DateTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.hundredths = static_cast<int>(ms.count() / 10);
    t.dayOfWeek = local.tm_wday;
    return t;
}

int64_t Clock::TicksMs() const {
    if (virtual_)
        return virtualMs_;
    // Based on the steady clock, so setting the host's time does not make the ticks jump.
    return (MonotonicNs() - startNs_) / 1000000;
}

void Clock::Sleep(int ms) {
    if (ms <= 0)
        return;
    if (virtual_) {
        virtualMs_ += ms;
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

}  // namespace kx
