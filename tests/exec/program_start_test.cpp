// Words typed in a host shell reach our programs as the DOS paths they name.
#include "platform/pc/program_start.h"

#include <gtest/gtest.h>

#include "tests/dos/dos_fixture.h"

namespace kx::test {
namespace {

class ProgramStartTest : public DosFixture {};

TEST_F(ProgramStartTest, WordsNamingHostPathsKeepTheirFormAsTyped) {
    tree.Dir("c/work/src/sub");
    tree.Dir("c/other");
    const HostPath cwd = tree / "c/work";
    Boot(cwd);
    ASSERT_EQ(dos->CurrentDirectoryPath().value, "C:\\WORK");
    struct Case {
        std::string word;
        std::string dos;
    } cases[] = {
        {"src", "SRC"},                        // relative below the current folder stays relative
        {"src/sub", "SRC\\SUB"},
        {"src/", "SRC\\"},                      // a target folder keeps saying it is one
        {(tree / "c/work/src/").string(), "C:\\WORK\\SRC\\"},
        {"./src/new.txt", "SRC\\new.txt"},     // a name still to be made keeps its last part as typed
        {".", "."},
        {"..", ".."},                          // the folders' own DOS names
        {"../..", "..\\.."},
        {"../", "..\\"},
        {"../other", "C:\\OTHER"},             // leaves the current folder: the whole path
        {(tree / "c/work/src").string(), "C:\\WORK\\SRC"},  // absolute stays absolute
        {"-r", "-r"},
        {"*.TXT", "*.TXT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandTailFromHost(*dos, {c.word}, cwd), " " + c.dos) << c.word;
}

TEST_F(ProgramStartTest, ARelativeWordInTheRootOfADriveStaysRelative) {
    tree.Dir("c/src");
    Boot(tree / "c");
    EXPECT_EQ(CommandTailFromHost(*dos, {"src", "x.rar"}, tree / "c"), " SRC x.rar");
}

}  // namespace
}  // namespace kx::test
