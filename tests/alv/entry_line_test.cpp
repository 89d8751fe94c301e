// ALV's entry and totals lines: name alignment, dates, rates and the centring of the totals.
#include "alv/entry_line.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"

namespace kx::alv {
namespace {

ArchiveEntry Entry(std::string_view name, int64_t orig, int64_t packed, uint8_t method,
                   uint32_t dateTime) {
    ArchiveEntry e;
    e.Name = name;
    e.OrigSize = orig;
    e.PackedSize = packed;
    e.Method = method;
    e.DateTime = dateTime;
    return e;
}

// Packed DOS date/time of a day at noon.
uint32_t Noon(int year, int month, int day) {
    uint32_t date = static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day);
    return date << 16 | 0x6000;
}

TEST(AlignedName, DotMovesToTheNinthCharacter) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"README", "README       "},       {"A.B", "A       .B   "},
        {"ABCDEFGH.TXT", "ABCDEFGH.TXT "}, {"NAME.TXT", "NAME    .TXT "},
        {".PROFILE", "        .PROF"},     {"", "             "},
        {"LONGNAMEHERE", "LONGNAMEHERE "},
    };
    for (const Case& c : cases) EXPECT_EQ(AlignedName(c.name), c.shown) << c.name;
}

TEST(EntryRate, TruncatesTowardZeroAndGoesNegative) {
    struct Case {
        int32_t orig, packed;
        uint8_t method;
        int64_t rate;
    } cases[] = {
        {400, 500, 2, -25},  // grew
        {3, 1, 2, 67},       // 100 - 33
        {3, 5, 2, -66},      // 100 - 166
        {0, 10, 2, 0},       // nothing unpacked
        {100, 50, 99, 0},    // the ZIP end record
        // A packed size past 21 MB would leave 32 bits when multiplied by 100.
        {2000000000, 1000000000, 58, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryRate(Entry("X", c.orig, c.packed, c.method, 0)), c.rate)
            << c.orig << " " << c.packed;
    }
}

TEST(FormatEntryLine, ColumnsAndTwoDigitYears) {
    EXPECT_EQ(FormatEntryLine(Entry("A.B", 400, 500, 2, Noon(1995, 12, 3))),
              "A       .B       3.12. 95       400       500     -25%          Stored");
    EXPECT_EQ(FormatEntryLine(Entry("DATA.BIN", 1234567, 99, 58, Noon(2005, 1, 31))),
              "DATA    .BIN    31. 1. 05   1234567        99     100%        Deflated");
    // A line fills at most 71 columns of the 72-column area, so it never wraps.
    EXPECT_LE(FormatEntryLine(Entry("X.Y", 2147483647, 2147483647, 207, Noon(2107, 12, 31))).size(),
              EntryAreaWidth - 1);
}

TEST(FormatTotals, CentredInSeventyFiveColumns) {
    std::string totals = FormatTotals(1000, 250);
    EXPECT_EQ(totals.size(), TotalsWidth);
    std::string text = Cp("Größe, unkomp.: 1000   Größe, komp.: 250   Rate: 75 %");
    std::size_t left = (TotalsWidth - text.size()) / 2;
    EXPECT_EQ(totals,
              std::string(left, ' ') + text + std::string(TotalsWidth - left - text.size(), ' '));
    EXPECT_EQ(ArchiveRate(0, 250), 0);
    EXPECT_EQ(ArchiveRate(100, 125), -25);
    // File sizes past 21 MB: no 32-bit overflow.
    EXPECT_EQ(ArchiveRate(2000000000, 1000000000u), 50);
}

TEST(FormatEntryLine, WideNumbersWidenTheirColumnAndNeverWrap) {
    // 5 GiB: ten digits keep a blank between the date and the size.
    std::string line = FormatEntryLine(Entry("BIG.BIN", 5368709120, 5200000, 58, Noon(2025, 1, 1)));
    EXPECT_EQ(line, "BIG     .BIN     1. 1. 25 5368709120   5200000     100%        Deflated");
    // Sizes of eleven digits: every field still stands apart, the method gives up blanks.
    line = FormatEntryLine(Entry("X.Y", 10000000000, 99999999999, 58, Noon(2025, 1, 1)));
    EXPECT_EQ(line, "X       .Y       1. 1. 25 10000000000 99999999999    -899%     Deflated");
    // Sizes no real archive has: the line is cut at the area's edge rather than wrapped.
    line = FormatEntryLine(Entry("X.Y", 1, 99999999999, 58, Noon(2025, 1, 1)));
    EXPECT_EQ(line, "X       .Y       1. 1. 25         1 99999999999 -9999999999800% Deflate");
}

TEST(FormatEntryLine, ControlCharactersInNamesShowAsQuestionMarks) {
    EXPECT_EQ(FormatEntryLine(Entry("C\nEVIL.COM", 1, 1, 2, Noon(2025, 1, 1))).substr(0, 13),
              "C?EVIL  .COM ");
    ArchiveEntry dir;
    dir.Path = "SUB\rDIR\x07";
    EXPECT_EQ(FormatPathLine(dir), "SUB?DIR?");
}

}  // namespace
}  // namespace kx::alv
