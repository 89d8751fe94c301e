// The shared name functions, method texts, the Unix-time conversion and the XX zone variable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "archive/archive_names.h"
#include "archive/archive_reader.h"
#include "archive/dos_time.h"
#include "tests/archive/test_support.h"

namespace kx {
namespace {

using testing::Dos;

TEST(NameFunctions, FileAndDirectoryParts) {
    struct Case {
        const char* stored;
        const char* file;
        const char* dir;
    } cases[] = {
        {"A.TXT", "A.TXT", ""},     {"DIR\\A.TXT", "A.TXT", "DIR"},
        {"D\\E\\A", "A", "D\\E"},   {"C:\\A.TXT", "A.TXT", "C:\\"},
        {"C:A.TXT", "A.TXT", "C:"}, {"\\A.TXT", "A.TXT", "\\"},
        {"DIR\\", "", "DIR"},       {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilePart(c.stored), c.file) << c.stored;
        EXPECT_EQ(DirectoryPart(c.stored), c.dir) << c.stored;
    }
    EXPECT_EQ(FilePart(std::string(70, 'x')).size(), 64u);
    EXPECT_EQ(SlashesToBackslashes("a/b/c"), "a\\b\\c");
    EXPECT_EQ(UpperAscii("abz\x81Q"), "ABZ\x81Q");  // only a..z
}

TEST(NameFunctions, FileNameCharacters) {
    for (char c : std::string("!#$%&'()-.09@AZ[]^_`az{}")) EXPECT_TRUE(IsFileNameChar(c)) << c;
    for (char c : std::string(" \"*+,/:;<=>?\\|~")) EXPECT_FALSE(IsFileNameChar(c)) << c;
    EXPECT_FALSE(IsFileNameChar(0));
    EXPECT_TRUE(IsFileNameChar(129));
    EXPECT_TRUE(IsFileNameChar(165));
    EXPECT_FALSE(IsFileNameChar(155));
    EXPECT_FALSE(IsAsciiFileNameChar(129));
}

TEST(MethodName, TextsAndLengths) {
    EXPECT_EQ(MethodName(1), "Stored");
    EXPECT_EQ(MethodName(10), "Crushed");
    EXPECT_EQ(MethodName(57), "-- ??? --");  // ZIP method 7 has no text
    EXPECT_EQ(MethodName(88), "Deflated");
    EXPECT_EQ(MethodName(168), "ARJ Volume Label");
    EXPECT_EQ(MethodName(213), "RAR good");
    EXPECT_EQ(MethodName(253), "EXE-Datei");
    EXPECT_EQ(MethodName(0), "-- ??? --");
    for (int code = 0; code < 256; ++code) {
        EXPECT_LE(MethodName(static_cast<uint8_t>(code)).size(), 17u) << code;
    }
}

TEST(DosTimeFromUnix, ZonesAndCalendar) {
    const ZoneSettings utc{0, false};
    struct Case {
        uint32_t unixTime;
        ZoneSettings zone;
        uint32_t dos;
    } cases[] = {
        {315532800, utc, Dos(1980, 1, 1)},
        {951782400, utc, Dos(2000, 2, 29)},
        {1709251199, utc, Dos(2024, 2, 29, 23, 59, 58)},  // odd seconds drop to even
        {1735689600, utc, Dos(2025, 1, 1)},
        {1735689600, ZoneSettings{}, Dos(2024, 12, 31, 15, 0, 0)},  // 8 h + 1 h, as XX=...28800..
        {1735689600, ZoneSettings{-3600, false}, Dos(2025, 1, 1, 1, 0, 0)},
        {0, utc, 0},  // 1970 has no DOS date
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DosTimeFromUnix(c.unixTime, c.zone), c.dos) << c.unixTime;
    }
}

TEST(ZoneFromVariable, ReadsOffsetAndDaylight) {
    struct Case {
        const char* value;  // nullptr: XX not set
        bool host;          // the host's zone; offset and daylight do not count then
        int32_t offset;
        bool daylight;
    } cases[] = {
        {nullptr, true, 0, false},
        {"MEZ-3600", false, -3600, false},
        {"MEZ-3600MESZ", false, -3600, true},
        {"EST18000EDT", false, 18000, true},
        {"GMT0", false, 0, false},
        {"AB", true, 0, false},  // nothing behind the name
        {"MEZ", true, 0, false},
        {"ABC+-5", true, 0, false},                    // does not read as a number
        {"ABC1234567890123", false, 123456789, true},  // at most 9 characters collected, 15 read
        {"ABCx-60", false, -60, true},                 // digits are collected from anywhere
    };
    for (const Case& c : cases) {
        std::optional<std::string_view> value;
        if (c.value)
            value = c.value;
        ZoneSettings z = ZoneFromVariable(value);
        EXPECT_EQ(z.HostZone, c.host) << (c.value ? c.value : "(unset)");
        if (!c.host) {
            EXPECT_EQ(z.ZoneOffset, c.offset) << c.value;
            EXPECT_EQ(z.ZoneDaylight, c.daylight) << c.value;
        }
    }
}

// Runs `body` with the process in another time zone.
template <class Body>
void InZone(const char* tz, Body body) {
    const char* old = std::getenv("TZ");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TZ", tz, 1);
    ::tzset();
    body();
    if (saved)
        ::setenv("TZ", saved->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(DosTimeFromUnix, WithoutXxTheHostZoneCounts) {
    // A Unix time stamp of 06:30 UTC (an ARJ archive from a Unix host) is not the day before.
    const uint32_t winter = 1704868200;  // 2024-01-10 06:30:00 UTC
    const uint32_t summer = 1719815400;  // 2024-07-01 06:30:00 UTC
    ZoneSettings host = ZoneFromVariable(std::nullopt);
    InZone("Europe/Berlin", [&] {
        EXPECT_EQ(DosTimeFromUnix(winter, host), Dos(2024, 1, 10, 7, 30, 0));
        EXPECT_EQ(DosTimeFromUnix(summer, host), Dos(2024, 7, 1, 8, 30, 0));
    });
    InZone("America/St_Johns", [&] {  // UTC-3:30
        EXPECT_EQ(DosTimeFromUnix(winter, host), Dos(2024, 1, 10, 3, 0, 0));
    });
    InZone("UTC", [&] { EXPECT_EQ(DosTimeFromUnix(winter, host), Dos(2024, 1, 10, 6, 30, 0)); });
    // XX still wins where it is set.
    InZone("Europe/Berlin", [&] {
        EXPECT_EQ(DosTimeFromUnix(winter, ZoneFromVariable("GMT0")), Dos(2024, 1, 10, 6, 30, 0));
    });
}

TEST(ReadWholeNumber, PascalRules) {
    EXPECT_EQ(ReadWholeNumber("42"), 42);
    EXPECT_EQ(ReadWholeNumber("-7"), -7);
    EXPECT_EQ(ReadWholeNumber("+7"), 7);
    EXPECT_EQ(ReadWholeNumber(""), std::nullopt);
    EXPECT_EQ(ReadWholeNumber("-"), std::nullopt);
    EXPECT_EQ(ReadWholeNumber("1-2"), std::nullopt);
    EXPECT_EQ(ReadWholeNumber("2147483648"), std::nullopt);
    EXPECT_EQ(ReadWholeNumber("-2147483648"), INT32_MIN);
}

}  // namespace
}  // namespace kx
