// The finders' pure rules: masks, drive lists, kinds and packer flags, line formats, exit codes.
#include <gtest/gtest.h>

#include "archive/archive_file.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"
#include "suche/suche.h"
#include "suchpak/drive_walk.h"
#include "suchpak/suchpak.h"

namespace kx::test {
namespace {

using suchpak::PackerFlags;

// The table fixes two steps: the first slash switch is deleted, and only that one, then the mask
// is cut to 12 characters. C:\ABCDEFGHIJKL has 15, so JKL is lost.
TEST(FinderArguments, MasksAndDriveList) {
    struct Case {
        std::string parameter, mask;
    } cases[] = {
        {"*.ZIP", "*.ZIP"},
        {"*.ZIP/R", "*.ZIP"},
        {"/R", ""},
        {"/#/G", "/G"},  // one deletion only
        {"C:\\ABCDEFGHIJKL", "C:\\ABCDEFGHI"},
        {"D:*.ARJ", "D:*.ARJ"},
    };
    for (const Case& c : cases) EXPECT_EQ(finder::MaskOf(c.parameter), c.mask) << c.parameter;

    // Blanks and tabs both separate words, and runs of them at the start, in the middle or at the
    // end give no empty word.
    EXPECT_EQ(TailWords(" *.ZIP\t*.ARJ  /R "), (std::vector<std::string>{"*.ZIP", "*.ARJ", "/R"}));
    // An unset list and an empty one mean the same: the current drive alone. A list that is set
    // replaces the current drive, which is not added to it, and comes back in capitals.
    EXPECT_EQ(finder::StartDriveList(std::nullopt, 'D'), "D");
    EXPECT_EQ(finder::StartDriveList(std::string(), 'D'), "D");
    EXPECT_EQ(finder::StartDriveList(std::string("ce"), 'D'), "CE");
}

// The rows fix which side wins when a file has both a kind and packer flags. A flag overrides ZIP
// and CrushHa, but GIF and WWPack keep their own code whatever the packer. Between two flags
// TinyProg goes before LZExe. A missing file without flags still gets code 255, so IsReported has
// to look at the flags as well as the code.
TEST(SuchpakKinds, PackerFlagsAgainstKinds) {
    PackerFlags none, pk, lz, tiny, diet, lzAndTiny;
    pk.PkLite = true;
    lz.LzExe = true;
    tiny.TinyProg = true;
    diet.Diet = true;
    lzAndTiny.LzExe = lzAndTiny.TinyProg = true;
    struct Case {
        ArchiveKind kind;
        PackerFlags flags;
        int code;
        std::string_view name;
        bool reported;
    } cases[] = {
        {ArchiveKind::Zip, none, 2, "ZIP", true},
        {ArchiveKind::Zip, pk, 254, "PKLite", true},  // a ZIP self-extractor packed with PKLite
        {ArchiveKind::CrushHa, diet, 255, "Diet", true},
        {ArchiveKind::None, lzAndTiny, 251, "TinyProg", true},
        {ArchiveKind::None, lz, 253, "LZExe", true},
        {ArchiveKind::WwPack, lz, 232, "WWPack", true},
        {ArchiveKind::Gif, pk, 248, "GIF", true},
        {ArchiveKind::Gif, none, 248, "GIF", true},
        {ArchiveKind::JpgHsi, none, 250, "JPG/HSI", true},
        {ArchiveKind::Rar, none, 15, "RAR", true},
        {ArchiveKind::None, none, 0, "", false},
        {ArchiveKind::Missing, none, 255, "Diet", false},
        {ArchiveKind::Missing, tiny, 251, "TinyProg", true},
    };
    for (const Case& c : cases) {
        // A failure shows the number of the kind; rows that share a kind are then told apart by
        // the code and name in the failed comparison.
        SCOPED_TRACE(static_cast<int>(c.kind));
        uint8_t code = suchpak::DisplayKind(c.kind, c.flags);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(DisplayName(code), c.name);
        EXPECT_EQ(suchpak::IsReported(code, c.flags), c.reported);
    }
    // Numbers without a kind give a placeholder. 252 lies in the middle of the packer codes 251 to
    // 255 and still has no name, whereas code 0 has an empty one.
    EXPECT_EQ(DisplayName(252), "???");
    EXPECT_EQ(DisplayName(28), "???");
}

// A 400-byte file with the given bytes at the given offsets.
std::vector<uint8_t> Head(std::initializer_list<std::pair<std::size_t, std::string_view>> parts,
                          std::size_t size = 400) {
    // Nothing checks the bounds, so offset plus text length must stay within size. A literal
    // becomes a string_view that stops at its first zero byte, so a part cannot carry zeros; the
    // fill supplies them.
    std::vector<uint8_t> bytes(size, 0);
    for (const auto& [at, text] : parts)
        std::copy(text.begin(), text.end(), bytes.begin() + static_cast<long>(at));
    return bytes;
}

// LZ, PK and tz count by their place alone, PK at either of two offsets. Diet needs a pair: its
// opening bytes and "dlz" at the offset belonging to them, 35, 65 or 108. The tests are
// independent of each other, so LONG.EXE gets two flags at once.
TEST(SuchpakKinds, PackerTests) {
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool lz, pk, tiny, diet;
    } cases[] = {
        {"LZ.EXE", Head({{0, "MZ"}, {28, "LZ91"}}), true, false, false, false},
        {"PK30.EXE", Head({{30, "PK"}}), false, true, false, false},
        {"PK46.EXE", Head({{46, "PK"}}), false, true, false, false},
        {"TZ.EXE", Head({{28, "tz"}}), false, false, true, false},
        {"DIET1.COM", Head({{0, "\x0B\x0E"}, {35, "dlz"}}), false, false, false, true},
        {"DIET2.COM", Head({{0, "\xF9\x9C"}, {65, "dlz"}}), false, false, false, true},
        {"DIET3.EXE", Head({{18, "\x9D\x89"}, {108, "dlz"}}), false, false, false, true},
        // "dlz" where another variant keeps it does not count.
        {"NODIET.COM", Head({{0, "\x0B\x0E"}, {65, "dlz"}}), false, false, false, false},
        // 330 bytes are too few for any test.
        {"SHORT.EXE", Head({{28, "LZ"}, {30, "PK"}}, 330), false, false, false, false},
        {"LONG.EXE", Head({{28, "LZ"}, {30, "PK"}}, 331), true, true, false, false},
    };
    MemoryArchiveFileSystem fs;
    for (const Case& c : cases) fs.Add(c.name, c.bytes);
    for (const Case& c : cases) {
        // Open is dereferenced unchecked, which holds because the loop above has added each name
        // first.
        PackerFlags f = suchpak::TestPackers(*fs.Open(c.name));
        EXPECT_EQ(f.LzExe, c.lz) << c.name;
        EXPECT_EQ(f.PkLite, c.pk) << c.name;
        EXPECT_EQ(f.TinyProg, c.tiny) << c.name;
        EXPECT_EQ(f.Diet, c.diet) << c.name;
    }
    // A file that is gone gets no flags and no kind worth a line.
    suchpak::Classified missing = suchpak::ClassifyFile(fs, "MISSING.EXE");
    EXPECT_FALSE(missing.Packers.Any());
    // The check asks IsReported and not the code, because a missing kind without flags maps to 255
    // and not to 0.
    EXPECT_FALSE(suchpak::IsReported(missing.DisplayCode, missing.Packers));
}

// The name has 12 characters and the kind 3, so 55 blanks go between them and ZIP starts at index
// 67. With the last argument true the line is the bare name, without kind or padding.
TEST(SuchpakLines, KindEndsInColumn70) {
    std::string line = suchpak::OutputLine("C:\\ARC\\T.ZIP", 2, false);
    EXPECT_EQ(line.size(), 70u);
    EXPECT_EQ(line.substr(0, 12), "C:\\ARC\\T.ZIP");
    EXPECT_EQ(line.substr(67), "ZIP");
    EXPECT_EQ(suchpak::OutputLine("C:\\ARC\\T.ZIP", 2, true), "C:\\ARC\\T.ZIP");
    // A name that leaves no room keeps one blank before the kind.
    std::string longName = "C:\\" + std::string(64, 'D') + "\\X.ZIP";
    // The name has 73 characters, already past column 70, so the line grows to 83. The limit of 79
    // below is for a bare name: 93 characters are cut to 79.
    EXPECT_EQ(suchpak::OutputLine(longName, 22, false), longName + " Crush/ZIP");
    std::string tooLong = "C:\\" + std::string(90, 'D');
    EXPECT_EQ(suchpak::OutputLine(tooLong, 2, true).size(), 79u);
}

TEST(SucheLines, FileAndTotalLines) {
    // The name is set right in 14 columns, then comes a blank and the size right in 8. A longer
    // number such as the 12 digits below pushes the rest out and is not cut.
    EXPECT_EQ(suche::FileLine("A.TXT", 6), "         A.TXT        6 Bytes.");
    EXPECT_EQ(suche::FileLine("X", 123456789012ULL), "             X 123456789012 Bytes.");
    // The count is a blank and a field of four, so 12345 makes the line one column longer. kBytes
    // are rounded down: 643 / 1024 is 0. The literal is split after \xE1 because a hex escape
    // would also swallow the following e.
    EXPECT_EQ(suche::TotalLine(8, 643, false),
              "    8 Dateien gefunden. Gesamtgr\x94\xE1"
              "e: 643 Bytes ( = 0 kBytes.)");
    EXPECT_EQ(Cp437ToUtf8(suche::TotalLine(12345, 3 * 1048576, true), Cp437Mode::Text),
              " 12345 Dateien gelöscht. Gesamtgröße: 3145728 Bytes ( = 3072 kBytes.)");
}

// The code is the low byte of the whole megabytes, and 255 where that byte is 0 but the total is
// not. So 500000 bytes give 255, 257 MB give 1, and both 256 MB and 5 << 32 (20480 MB) give 255.
// Only an empty total returns 0.
TEST(SucheExit, CodeFromTheTotal) {
    struct Case {
        uint64_t total;
        int code;
    } cases[] = {
        {0, 0},
        {1, 255},
        {500000, 255},
        {3 * 1048576, 3},
        {3 * 1048576 + 1048575, 3},
        {256ULL * 1048576, 255},
        {257ULL * 1048576, 1},
        {5ULL << 32, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(suche::ExitCodeFor(c.total), c.code) << c.total;
}

TEST(SucheSizeFile, FourBytesSigned) {
    // The lowest byte comes first. In the second case below, 5 << 30 cut to 32 bits would read as
    // 1 GB.
    EXPECT_EQ(suche::SizeFileBytes(0x01020304), std::string("\x04\x03\x02\x01", 4));
    // Beyond the signed 32-bit range the file holds the largest number, never a wrapped one.
    EXPECT_EQ(suche::SizeFileBytes(5ULL << 30), std::string("\xFF\xFF\xFF\x7F", 4));
}

TEST(SucheSwitchesTest, AnywhereInTheTail) {
    // Switches count in either case and need no blank before them, so they are also found right
    // behind a mask, as in the second tail.
    suche::SucheSwitches s = suche::ReadSwitches(" *.bak /d");
    EXPECT_TRUE(s.Delete);
    EXPECT_FALSE(s.Quiet);
    s = suche::ReadSwitches(" *.*/#/g");
    EXPECT_TRUE(s.Quiet && s.SizeFile && !s.Delete);
    // Beyond the 127 characters of the tail nothing is seen.
    EXPECT_FALSE(suche::ReadSwitches(std::string(130, ' ') + "/D").Delete);
}

}  // namespace
}  // namespace kx::test
