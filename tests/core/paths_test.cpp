// Search along the search path, data-file places, the temporary directory, file lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "tests/support/run_program.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::WriteFile;

// Tests the path helpers on a scratch directory that a Dos object sees as drive C:. The fixture
// creates the directories, then the machine profile, and builds the Dos from both; the tests add
// files and compare the DOS paths found. The line formatter needs none of this and is tested
// alone.
class Paths : public ::testing::Test {
protected:
    Paths() {
        for (const char* d : {"c/PROG", "c/BIN", "c/ETC", "c/TMP"}) fs::create_directories(dir_ / d);
        profile_ = DefaultMachineProfile(dir_ / "state");
        profile_.Drive('C').hostDir = dir_ / "c";
        profile_.Drive('C').excluded.clear();
        DosStartup start;
        start.hostCwd = dir_ / "c";
        dos_ = std::make_unique<Dos>(profile_, start);
    }
    // Members are destroyed in reverse order, so the Dos goes before the profile and directory it
    // was built on.
    ScratchDir dir_;
    MachineProfile profile_;
    std::unique_ptr<Dos> dos_;
};

TEST_F(Paths, DataFilePlacesInOrder) {
    WriteFile(dir_ / "c/BIN/KOLLIX.CNF", "path");
    // Only BIN holds the file, so the program directory and the missing C:\NONE are passed over.
    EXPECT_EQ(LocateDataFile(*dos_, std::nullopt, "C:\\PROG", "C:\\PROG;C:\\NONE;C:\\BIN",
                             "KOLLIX.CNF"),
              "C:\\BIN\\KOLLIX.CNF");
    WriteFile(dir_ / "c/PROG/KOLLIX.CNF", "prog");
    // An empty variable counts like an unset one, and the program directory comes before the
    // search path.
    EXPECT_EQ(LocateDataFile(*dos_, "", "C:\\PROG", "C:\\BIN", "KOLLIX.CNF"),
              "C:\\PROG\\KOLLIX.CNF");
    WriteFile(dir_ / "c/ETC/MY.CNF", "var");
    // The variable beats both other places, and the result comes back in capitals.
    EXPECT_EQ(LocateDataFile(*dos_, "c:\\etc\\my.cnf", "C:\\PROG", "", "KOLLIX.CNF"),
              "C:\\ETC\\MY.CNF");
    // A variable naming no file falls through to the next place.
    EXPECT_EQ(LocateDataFile(*dos_, "C:\\ETC\\NONE.CNF", "C:\\PROG", "", "KOLLIX.CNF"),
              "C:\\PROG\\KOLLIX.CNF");
    EXPECT_EQ(LocateDataFile(*dos_, std::nullopt, "C:\\ETC", "C:\\TMP", "KOLLIX.ROU"), "");
}

TEST_F(Paths, TempDirIsTheFirstVariableNamingADirectory) {
    std::map<std::string, std::string> vars;
    auto env = [&](const char* n) -> std::optional<std::string> {
        auto it = vars.find(n);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(ChooseTempDir(*dos_, env), "");
    vars = {{"TMPARC", "C:\\NONE"}, {"TEMP", ""}, {"TMP", "c:\\tmp\\"}, {"TEMP4DOS", "C:\\BIN"}};
    // TMPARC names no directory and TEMP is empty, so TMP wins before TEMP4DOS is reached; its
    // closing backslash is dropped.
    EXPECT_EQ(ChooseTempDir(*dos_, env), "C:\\TMP");
    vars["TEMP"] = "C:\\ETC";
    EXPECT_EQ(ChooseTempDir(*dos_, env), "C:\\ETC");
    // Testing the candidates must not move the current directory.
    EXPECT_EQ(dos_->CurrentDirectoryPath().value, "C:\\");
}

TEST(FormatFileLine, FixedColumns) {
    // DOS packed form, date in the high word and time in the low: year 14 counts from 1980 and
    // gives 94.
    uint32_t packed = (static_cast<uint32_t>((14 << 9) | (12 << 5) | 24) << 16) | (13 << 11) | (5 << 5);
    EXPECT_EQ(FormatFileLine("BRIEF.TXT", 12345, packed),
              "BRIEF.TXT         12345 Bytes  24.12.94 13:05");
    EXPECT_EQ(FormatFileLine("BRIEF.TXT", 12345, packed).size(), 45u);
    // Year 21 is 2001 and is shown as 01.
    uint32_t y2k = (static_cast<uint32_t>((21 << 9) | (1 << 5) | 2) << 16) | (0 << 11) | (9 << 5);
    EXPECT_EQ(FormatFileLine("A", 0, y2k), "A" + std::string(21, ' ') + "0 Bytes  02.01.01 00:09");
    EXPECT_EQ(FormatFileLine("", 5, y2k), "");
}

}  // namespace
}  // namespace kx
