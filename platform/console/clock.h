// Time of day, date and elapsed milliseconds of the virtual PC; standing still or virtual in
// tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kx {

struct DateTime {
    int year = 1980, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
    int dayOfWeek = 2;  // 0 = Sunday, as DOS function 2Ah reports it
};

// "YYYY-MM-DD HH:MM:SS"; nothing when the text is not a valid date and time.
std::optional<DateTime> ParseClock(std::string_view text);

class Clock {
  public:
    // fixed: time of day and date stand still at this value. virtualTime: Sleep does not sleep,
    // it moves TicksMs on.
    explicit Clock(std::optional<DateTime> fixed = std::nullopt, bool virtualTime = false);

    DateTime Now() const;
    // Milliseconds since the clock was made; monotonic.
    int64_t TicksMs() const;
    void Sleep(int ms);
    bool IsVirtual() const { return virtual_; }
    bool IsFixed() const { return fixed_.has_value(); }

  private:
    std::optional<DateTime> fixed_;
    bool virtual_;
    int64_t virtualMs_ = 0;
    int64_t startNs_ = 0;
};

}  // namespace kx
