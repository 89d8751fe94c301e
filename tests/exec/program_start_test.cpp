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

// A long name still to be made travels in the tail as the alias it will have (one DOS word,
// no blank to split it, nothing cut to 8.3), and what the program makes under that word gets
// the long name.
TEST_F(ProgramStartTest, NewLongNamesAreOneWordAndAreMadeUnderTheNameTyped) {
    tree.Dir("c/work/mit blank");
    tree.File("c/work/f1.txt", "x");
    const HostPath cwd = tree / "c/work";
    Boot(cwd);
    enum class Make { File, Folder, RenameTo };
    struct Case {
        std::string word;
        Make make;
        std::string host;  // below c/work
    } cases[] = {
        {"neu zwei.rar", Make::File, "neu zwei.rar"},
        {"mit blank/neu datei.rar", Make::File, "mit blank/neu datei.rar"},
        {(tree / "c/work/mit blank/abs neu.rar").string(), Make::File, "mit blank/abs neu.rar"},
        {"neuesarchiv.rar", Make::File, "neuesarchiv.rar"},  // DOS would cut it to NEUESARC.RAR
        {"\xd0\x9d\xd0\xbe\xd0\xb2\xd1\x8b\xd0\xb9.rar", Make::File,
         "\xd0\x9d\xd0\xbe\xd0\xb2\xd1\x8b\xd0\xb9.rar"},  // beyond CP437
        {"neuer ordner/", Make::Folder, "neuer ordner"},
        {"mit blank/neuer name.txt", Make::RenameTo, "mit blank/neuer name.txt"},
    };
    for (const Case& c : cases) {
        std::string tail = CommandTailFromHost(*dos, {c.word}, cwd);
        ASSERT_EQ(tail.find(' ', 1), std::string::npos) << c.word << " -> " << tail;
        std::string word = tail.substr(1);
        DosError made = DosOk;
        if (c.make == Make::File) {
            auto h = dos->Create(word);
            made = h.error;
            if (h.ok())
                dos->Close(h.value);
        } else if (c.make == Make::Folder) {
            ASSERT_EQ(word.back(), '\\') << word;
            made = dos->MakeDirectory(word.substr(0, word.size() - 1));
        } else {
            made = dos->Rename("F1.TXT", word);
        }
        EXPECT_EQ(made, DosOk) << c.word << " -> " << word;
        EXPECT_TRUE(std::filesystem::exists(cwd / c.host)) << c.word << " -> " << word;
        // The alias the word carried is the one the long name has from now on.
        if (c.make == Make::Folder)
            EXPECT_EQ(dos->DosToHost(word + "F1.TXT").value, cwd / c.host / "F1.TXT") << word;
        else
            EXPECT_EQ(dos->DosToHost(word).value, cwd / c.host) << word;
    }
    EXPECT_FALSE(std::filesystem::exists(cwd / "neu"));
    EXPECT_FALSE(std::filesystem::exists(cwd / "neuesarc.rar"));
}

// An archiver adds its extension to a name typed without one: the long name gets it too, and
// the name with the extension reaches that file for the rest of the run.
TEST_F(ProgramStartTest, ALongNameWithoutExtensionTakesTheOneAProgramAdds) {
    tree.File("c/f1.txt", "x");
    Boot(tree / "c");
    std::string word = CommandTailFromHost(*dos, {"ohne endung"}, tree / "c").substr(1);
    ASSERT_EQ(word.find('.'), std::string::npos) << word;
    const std::string withExt = word + ".RAR";
    ASSERT_EQ(Put(withExt, "archiv"), DosOk);
    EXPECT_EQ(TempTree::Read(tree / "c/ohne endung.RAR"), "archiv");
    EXPECT_EQ(Get(withExt), "archiv");
    EXPECT_EQ(dos->DosToHost(withExt).value, tree / "c/ohne endung.RAR");
    FindData found;
    ASSERT_EQ(dos->FindFirst(withExt, 0, found), DosOk);
    EXPECT_EQ(found.longName, "ohne endung.RAR");
    EXPECT_EQ(dos->Delete(withExt), DosOk);
    EXPECT_FALSE(std::filesystem::exists(tree / "c/ohne endung.RAR"));
}

TEST_F(ProgramStartTest, WordsOfTheProgramsOwnSyntaxPassUnchanged) {
    tree.Dir("c/work");
    const HostPath cwd = tree / "c/work";
    Boot(cwd);
    for (const std::string word : {"=NUL", "@liste.lst", "@neue liste.lst", "ECHO.", "nul",
                                   "*.TXT", "alte *.txt", "-pgeheim wort", "a<b c", "kurz.rar"}) {
        EXPECT_EQ(CommandTailFromHost(*dos, {word}, cwd), " " + word) << word;
    }
    // For the command processor a word with blanks is a line of its own.
    EXPECT_EQ(CommandTailFromHost(*dos, {"/C", "REM nichts da"}, cwd, HostWords::CommandLine),
              " /C REM nichts da");
    EXPECT_EQ(CommandTailFromHost(*dos, {"/C", "ECHO.", "neu zwei.txt"}, cwd,
                                  HostWords::CommandLine),
              " /C ECHO. neu zwei.txt");
    EXPECT_NE(CommandTailFromHost(*dos, {"neu zwei.txt"}, cwd), " neu zwei.txt");
}

}  // namespace
}  // namespace kx::test
