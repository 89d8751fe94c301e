// ARJ.EXE, the lister over the suite's own ARJ reader: its lines read back through the list
// parser field for field, the command lines it takes, and the program itself on archives made
// by Debian's arj (CRC checked with zlib, flags against how the archive was made).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <sstream>

#include "archive/list_lines.h"
#include "outside/arj/arj_list.h"
#include "tests/archive/test_support.h"
#include "tests/support/run_program.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testing::Dos;

// Ties the lister's output to the parser that has to read it, first through function calls and
// then by running the program. This test formats entries and parses the lines again, so a column
// moved on one side shows at once; where a field cannot survive, the expected loss is given, such
// as the directory bit 0x10 that comes back as 0. The tests of the class further down pack real
// files with arj, run ARJ.EXE on the archive and pick the entries out of its text with the same
// heading and end-line checks.
TEST(ArjStandIn, EveryLineReadsBackThroughTheListParser) {
    struct Case {
        arj::ListItem item;
        uint8_t parsedAttr;
    } cases[] = {
        {{"README.TXT", 15, 15, Dos(1995, 6, 7, 8, 9, 10), 0x12345678, 0x20, 0, 0, false, false},
         0x20},
        {{"TWELVECHARS.", 4000000000u, 7, Dos(2005, 1, 2, 3, 4, 6), 0xFFFFFFFF, 0x27, 4, 1, true,
          true},
         0x27},
        {{"D", 0, 0, Dos(2079, 12, 31, 23, 59, 58), 0, 0x10, 0, 3, true, false}, 0x00},
        {{"X.Y", 1, 2, Dos(1980, 1, 1), 1, 0x01, 2, 0, false, false}, 0x01},
    };
    for (const Case& c : cases) {
        std::string line = arj::FormatListLine(c.item);
        SCOPED_TRACE(line);
        ListLine parsed = ParseArjListLine(line);
        EXPECT_EQ(parsed.Entry.Name.str(), c.item.name);
        // The parser reads 32-bit signed numbers, as the DOS programs did.
        EXPECT_EQ(static_cast<uint32_t>(parsed.Entry.OrigSize),
                  c.item.origSize > 0x7FFFFFFF ? 0u : c.item.origSize);
        EXPECT_EQ(static_cast<uint32_t>(parsed.Entry.PackedSize), c.item.packedSize);
        // The dates reach from 1980 to 2079, the hundred years that a two-digit year can tell
        // apart.
        EXPECT_EQ(parsed.Entry.DateTime, c.item.dosDateTime);
        EXPECT_EQ(parsed.Entry.Attr, c.parsedAttr);
        // Methods are counted from 160 in the parsed entry, so method 4 becomes 164.
        EXPECT_EQ(parsed.Entry.Method, 160 + c.item.method);
        EXPECT_EQ(parsed.Encrypted, c.item.garbled);
    }
    auto listing = arj::FormatListing("T.ARJ", {cases[0].item});
    // Heading, separator, the entry, then the dashes that end the entries.
    auto heading = std::find_if(listing.begin(), listing.end(),
                                [](const std::string& l) { return IsArjListHeading(l); });
    ASSERT_NE(heading, listing.end());
    // Checked before heading[2] and heading[3] are read, which would otherwise reach past the end
    // of a short listing.
    ASSERT_GE(listing.end() - heading, 4);
    EXPECT_EQ(heading[2], arj::FormatListLine(cases[0].item));
    EXPECT_TRUE(IsListEndLine(heading[3]));
}

// The name comes back only for the command l in either case, with accepted switches after - or /
// and exactly one archive. Another command, the switch -r, a second name or no name at all gives
// no value, so the caller can tell a refusal from a name.
TEST(ArjStandIn, TakesTheListCommandLineOnly) {
    struct Case {
        const char* tail;
        std::optional<std::string> archive;
    } cases[] = {
        {" l -i -jyyr -ja1 -hs T.ARJ", "T.ARJ"},
        {" L /I -HS C:\\A\\B.ARJ", "C:\\A\\B.ARJ"},
        {" l T", "T"},
        {" x -i T.ARJ", std::nullopt},
        {" l -r T.ARJ", std::nullopt},
        {" l A.ARJ B.ARJ", std::nullopt},
        {" l -i", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(arj::ArchiveOfListTail(c.tail), c.archive) << c.tail;
}

class ArjExe : public ::testing::Test {
  protected:
    // Skips instead of failing where ARJ.EXE was not built or the arj tool is not installed, since
    // both are needed to make and read the archives.
    void SetUp() override {
        exe_ = test::BuildDir() + "/pc/KOLLIX/ARJ.EXE";
        if (!fs::exists(exe_))
            GTEST_SKIP() << "needs ARJ.EXE (outside/arj)";
        if (!testing::HaveTool("arj"))
            GTEST_SKIP() << "needs arj";
        testing::WriteFile(fs::path(dir_.path()) / "pc.ini", std::string("[env]\nXX = UTC0\n"));
    }
    // Runs in the scratch directory, so plain archive names are found there. The machine profile
    // and the state directory also point into it, which keeps a run apart from the user's own
    // settings.
    test::ProgramRun Arj(const std::vector<std::string>& args) {
        return test::RunProgram(exe_, args,
                                {{"KOLLIX_MACHINE", dir_ / "pc.ini"},
                                 {"XDG_STATE_HOME", dir_ / "state"},
                                 {"KX_DOS_TAIL", std::nullopt},
                                 {"KX_DOS_ENV", std::nullopt}},
                                false, 60, dir_.path());
    }
    // The parsed entry lines of a listing, between heading and the closing dashes.
    static std::vector<ListLine> Entries(const std::string& out) {
        // Stays empty when no heading appears, which is how the tests recognise output without a
        // listing.
        std::vector<ListLine> entries;
        std::istringstream in(out);
        std::string line;
        bool inEntries = false;
        while (std::getline(in, line)) {
            if (IsArjListHeading(line)) {
                // Takes the dashes under the heading out of the stream. Left in, they could be
                // taken for the closing line and end the list before its first entry.
                std::getline(in, line);
                inEntries = true;
                continue;
            }
            if (inEntries && IsListEndLine(line))
                break;
            if (inEntries)
                entries.push_back(ParseArjListLine(line));
        }
        return entries;
    }

    test::ScratchDir dir_;
    std::string exe_;
};

TEST_F(ArjExe, ListsCrcAttributesAndGarbledEntries) {
    fs::path d = dir_.path();
    testing::WriteFile(d / "open.txt", std::string("open text\n"));
    testing::WriteFile(d / "ro.txt", std::string("read only\n"));
    testing::WriteFile(d / "hid.txt", std::string("garbled text\n"));
    // Done before packing, because arj stores the attribute the file has at that moment.
    chmod((d / "ro.txt").c_str(), 0444);
    ASSERT_EQ(testing::RunTool(d, {"arj", "a", "-y", "T.ARJ", "open.txt", "ro.txt"}), 0);
    // A second call, so that the password applies to hid.txt alone and the archive holds plain and
    // garbled entries side by side.
    ASSERT_EQ(testing::RunTool(d, {"arj", "a", "-y", "-gsecret", "T.ARJ", "hid.txt"}), 0);

    auto run = Arj({"l", "-i", "-jyyr", "-ja1", "-hs", "T.ARJ"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    auto entries = Entries(run.out);
    ASSERT_EQ(entries.size(), 3u) << run.out;
    const char* names[] = {"OPEN.TXT", "RO.TXT", "HID.TXT"};
    const char* files[] = {"open.txt", "ro.txt", "hid.txt"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].Entry.Name.str(), names[i]);
        std::vector<uint8_t> bytes = testing::ReadFileBytes(d / files[i]);
        // Computed from the unpacked file. The garbled entry is held to the same rule: its listed
        // CRC is that of the plain text.
        auto crc = static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", crc);
        // Searched in the whole output, since the CRC is not compared through the parsed entry.
        EXPECT_NE(run.out.find(hex), std::string::npos) << names[i] << " " << hex;
    }
    // 0x20 is the archive bit, and the read-only bit 0x01 makes it 0x21 for the next entry.
    EXPECT_EQ(entries[0].Entry.Attr, 0x20);
    EXPECT_EQ(entries[1].Entry.Attr, 0x21);  // no write permission: read-only
    EXPECT_FALSE(entries[1].Encrypted);
    EXPECT_TRUE(entries[2].Encrypted);
}

// A stored name with a line break would start a line of its own, a fake entry that hides
// the real ones after it.
TEST_F(ArjExe, ControlCharactersInNamesShowAsQuestionMarks) {
    fs::path d = dir_.path();
    testing::WriteFile(d / "c\nEVIL.COM", std::string("x"));
    testing::WriteFile(d / "z.txt", std::string("after\n"));
    ASSERT_EQ(testing::RunTool(d, {"arj", "a", "-y", "N.ARJ", "c\nEVIL.COM", "z.txt"}), 0);
    auto run = Arj({"l", "-i", "-jyyr", "-ja1", "-hs", "N.ARJ"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    auto entries = Entries(run.out);
    // Exactly two: a line break passed through would split the first entry into two lines.
    ASSERT_EQ(entries.size(), 2u) << run.out;
    EXPECT_EQ(entries[0].Entry.Name.str(), "C?EVIL.COM");
    EXPECT_EQ(entries[1].Entry.Name.str(), "Z.TXT");
    // Five letters and the line feed.
    EXPECT_EQ(entries[1].Entry.OrigSize, 6);
}

TEST_F(ArjExe, OtherCommandsAndMissingArchivesFail) {
    // This scratch directory holds no T.ARJ, yet the answer is the user error: the command is
    // refused before the archive matters.
    EXPECT_EQ(Arj({"x", "T.ARJ"}).exitCode, arj::ExitUserError);
    auto missing = Arj({"l", "NONE.ARJ"});
    EXPECT_EQ(missing.exitCode, arj::ExitCannotOpen);
    EXPECT_TRUE(Entries(missing.out).empty());
    // 200 equal bytes hold no ARJ header. Getting ExitNotArj and not ExitCannotOpen below proves
    // that the file was found and read.
    testing::WriteFile(fs::path(dir_.path()) / "PLAIN.ARJ", std::string(200, 'p'));
    EXPECT_EQ(Arj({"l", "PLAIN"}).exitCode, arj::ExitNotArj);  // .ARJ is added to the name
}

}  // namespace
}  // namespace kx
