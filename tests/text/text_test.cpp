// Text<N> cutting, German upper-casing, path joining and CP437 conversion.
#include <gtest/gtest.h>

#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// Pins down the string helpers by fixed examples: fixed-capacity text that drops what does not
// fit, upper-casing on CP437 bytes, DOS path joining and splitting, and conversion between CP437
// and UTF-8. The conversion cases depend on the mode, which decides whether control codes become
// glyphs, stay as they are or are replaced.
TEST(Text, CutsOnAssignmentAndAppend) {
    Text<4> t("ABCDEFG");
    EXPECT_EQ(t.view(), "ABCD");
    Text<6> u("AB");
    u += "CDEFGH";
    EXPECT_EQ(u.view(), "ABCDEF");
    u += 'X';
    EXPECT_EQ(u.size(), 6u);
    Text<3> fromLonger = Text<10>("123456");
    EXPECT_EQ(fromLonger.view(), "123");
}

TEST(UpperCaseGerman, MapsLettersAndUmlautsOnly) {
    // ü ä ö é ç å ñ æ and a..z; ß and other bytes stay as they are
    std::string in = "az\x81\x84\x94\x82\x87\x86\xA4\x91\xE1/1";
    EXPECT_EQ(UpperCaseGerman(in), "AZ\x9A\x8E\x99\x90\x80\x8F\xA5\x92\xE1/1");
    // Text<8> cuts first, leaving "/sfx /is", so only those eight characters are upper-cased.
    EXPECT_EQ(UpperCaseGerman(Text<8>("/sfx /isfx=a")).view(), "/SFX /IS");
}

TEST(PathHelpers, JoinAndStrip) {
    struct Case {
        const char* dir;
        const char* name;
        const char* joined;
    } cases[] = {
        {"C:\\", "RAR.EXE", "C:\\RAR.EXE"},
        {"C:\\KOLLIX", "RAR.EXE", "C:\\KOLLIX\\RAR.EXE"},
        {"C:\\KOLLIX\\", "X", "C:\\KOLLIX\\X"},
        {"C:", "X", "C:X"},
        {"", "X", "X"},
    };
    // "C:" gets no backslash: C:X is relative to the drive's current directory, while C:\X would
    // name the root.
    for (const Case& c : cases) EXPECT_EQ(JoinPath(c.dir, c.name), c.joined) << c.dir;
    EXPECT_EQ(StripTrailingBackslash("C:\\TMP\\"), "C:\\TMP");
    // The root keeps its backslash for the same reason; without it "C:" would mean another
    // directory.
    EXPECT_EQ(StripTrailingBackslash("C:\\"), "C:\\");
    EXPECT_EQ(StripTrailingBackslash("\\"), "\\");
    EXPECT_EQ(StripTrailingBackslash("C:\\TMP"), "C:\\TMP");
}

TEST(PathHelpers, DirectoryOfKeepsTheRootsBackslash) {
    EXPECT_EQ(DirectoryOf("C:\\KOLLIX\\KOLLIX.EXE"), "C:\\KOLLIX");
    EXPECT_EQ(DirectoryOf("C:\\KOLLIX.EXE"), "C:\\");
    EXPECT_EQ(DirectoryOf("\\X.SEL"), "\\");
    EXPECT_EQ(DirectoryOf("C:X.SEL"), "C:");
    EXPECT_EQ(DirectoryOf("X.SEL"), "");
}

TEST(PathHelpers, SplitPathListLeavesOutEmptyEntries) {
    EXPECT_EQ(SplitPathList("C:\\DOS;;D:\\BIN;"), (std::vector<std::string>{"C:\\DOS", "D:\\BIN"}));
    EXPECT_TRUE(SplitPathList("").empty());
    EXPECT_TRUE(SplitPathList(";;").empty());
}

TEST(Cp437, RoundTripsEveryByteInScreenMode) {
    for (int c = 1; c < 256; ++c) {
        if (c == 0x20) continue;
        std::string one(1, static_cast<char>(c));
        std::string utf8 = Cp437ToUtf8(one, Cp437Mode::Screen);
        EXPECT_EQ(Utf8ToCp437(utf8, Cp437Mode::Screen), one) << "byte " << c;
    }
}

TEST(Cp437, ControlCodesDependOnMode) {
    EXPECT_EQ(Cp437ToUtf8("\x01\r\n", Cp437Mode::Screen), "\u263A\u266A\u25D9");
    EXPECT_EQ(Cp437ToUtf8("\x01\r\n", Cp437Mode::Text), "\x01\r\n");
    // The literal is split after \x81 because the c of "cken" is a hex digit and would be taken
    // into the escape.
    EXPECT_EQ(Cp("Drücken ■ ß"), "Dr\x81""cken \xFE \xE1");
    bool lossless = true;
    // The euro sign has no place in CP437, so the substitute stands in for it and the flag drops
    // to false.
    EXPECT_EQ(Utf8ToCp437("a€b", Cp437Mode::FileName, '_', &lossless), "a_b");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(Utf8ToCp437("a\tb", Cp437Mode::FileName, '_'), "a_b");
}

}  // namespace
}  // namespace kx
