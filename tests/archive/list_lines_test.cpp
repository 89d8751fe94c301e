// The ARJ.EXE and RAR.EXE list-line parsers; the lines follow the column layout the parsers
// rely on (the DOS programs' list output).
#include "archive/list_lines.h"

#include <gtest/gtest.h>

#include "tests/archive/test_support.h"

namespace kx {
namespace {

using testing::Dos;

// ARJ headings count from column 0, in English or German, so one leading blank refuses the line.
// The RAR heading is the reverse and needs its blank.
TEST(ListLines, HeadingsAndEnd) {
    EXPECT_TRUE(IsArjListHeading("Filename       Original Compressed Ratio DateTime modified"));
    EXPECT_TRUE(IsArjListHeading("Dateiname      Original  Gepackt"));
    EXPECT_FALSE(IsArjListHeading(" Filename"));
    EXPECT_TRUE(IsRarListHeading(" Name             Size   Packed Ratio  Date   Time"));
    EXPECT_FALSE(IsRarListHeading("Name"));
    // The dash run must fill the 12-character name column; eleven dashes alone are refused.
    EXPECT_TRUE(IsListEndLine("------------ ---------- ----------"));
    EXPECT_FALSE(IsListEndLine("-----------"));
}

// Unreadable fields fall back one by one instead of rejecting the line: size x9 gives 0, the xx
// date gives 1 January 1980, method 7 gives 0.
TEST(ListLines, ArjLine) {
    // Cases are filled by position, so swapping orig and packed, or attr and method, still
    // compiles.
    struct Case {
        const char* line;
        const char* name;
        int32_t orig, packed;
        // ARJ dates run year-month-day: 05-01-02 is 2 January 2005.
        uint32_t dateTime;
        // Method is 160 plus the digit, 1G giving 161, and the G marks encryption. -SHR adds up to
        // 4 + 2 + 1 = 0x07; W sets no bit.
        uint8_t attr, method;
        bool encrypted;
    } cases[] = {
        {"README.TXT         1234        567 0.459 95-06-17 14:03:22 0F1E2D3C A--W   1G",
         "README.TXT", 1234, 567, Dos(1995, 6, 17, 14, 3, 22), 0x20, 161, true},
        {"SYS.COM              10         10 1.000 05-01-02 00:00:00 0F1E2D3C -SHR   0  ",
         "SYS.COM", 10, 10, Dos(2005, 1, 2), 0x07, 160, false},
        {"BAD.DAT              x9         10 1.000 xx-xx-xx xx:xx:xx 0F1E2D3C ----   7  ",
         "BAD.DAT", 0, 10, Dos(1980, 1, 1), 0x00, 0, false},
        {"AVERYLONGFILENAME.TXT 5 5", "AVERYLONGFIL", 5, 5, Dos(1980, 1, 1), 0, 0, false},
    };
    for (const auto& c : cases) {
        ListLine l = ParseArjListLine(c.line);
        EXPECT_EQ(l.Entry.Name.view(), c.name) << c.line;
        EXPECT_EQ(l.Entry.OrigSize, c.orig) << c.line;
        EXPECT_EQ(l.Entry.PackedSize, c.packed) << c.line;
        EXPECT_EQ(l.Entry.DateTime, c.dateTime) << c.line;
        EXPECT_EQ(l.Entry.Attr, c.attr) << c.line;
        EXPECT_EQ(l.Entry.Method, c.method) << c.line;
        EXPECT_EQ(l.Encrypted, c.encrypted) << c.line;
        EXPECT_TRUE(l.Entry.Path.empty());
    }
}

// The first column is a flag, not part of the name: * means encrypted, a blank means not.
TEST(ListLines, RarLine) {
    struct Case {
        const char* line;
        const char* name;
        int32_t orig, packed;
        // RAR dates run day-month-year without seconds: 01-02-03 is 1 February 2003.
        uint32_t dateTime;
        // Method is 210 plus the digit behind m, so m3b gives 213. .RH.A. is 1 + 2 + 0x20 = 0x23.
        uint8_t attr, method;
        bool encrypted;
    } cases[] = {
        // name, sizes, packed blank + 7 (ratio), date and time, attributes, CRC, method
        {" README.TXT     1234      567   45%  17-06-95 14:03 .RH.A.  1A2B3C4D m3b 2.9",
         "README.TXT", 1234, 567, Dos(1995, 6, 17, 14, 3), 0x23, 213, false},
        // attributes five characters wide: one less to drop before the method digit
        {"*SECRET.DOC      100       90   90%  01-02-03 04:05 .R.SA  1A2B3C4D m5b 2.9",
         "SECRET.DOC", 100, 90, Dos(2003, 2, 1, 4, 5), 0x25, 215, true},
        {" ODD.BIN         10       10  100%  xx-xx-xx xx:xx ......  1A2B3C4D m0b 2.9", "ODD.BIN",
         10, 10, Dos(1980, 1, 1), 0, 210, false},
    };
    for (const auto& c : cases) {
        ListLine l = ParseRarListLine(c.line);
        EXPECT_EQ(l.Entry.Name.view(), c.name) << c.line;
        EXPECT_EQ(l.Entry.OrigSize, c.orig) << c.line;
        EXPECT_EQ(l.Entry.PackedSize, c.packed) << c.line;
        EXPECT_EQ(l.Entry.DateTime, c.dateTime) << c.line;
        EXPECT_EQ(l.Entry.Attr, c.attr) << c.line;
        EXPECT_EQ(l.Entry.Method, c.method) << c.line;
        EXPECT_EQ(l.Encrypted, c.encrypted) << c.line;
    }
}

}  // namespace
}  // namespace kx
