// KOLLIX's start-up paths, run headless on a PC whose drive C: is a scratch folder holding a
// program folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::ReadDumpScreens;
using test::ScratchDir;
using test::WriteFile;

// Starts KOLLIX.EXE from a program folder on a scratch drive, with one thing missing, spoiled or
// misplaced, and checks how start-up answers. The constructor builds a folder with which a start
// succeeds; a test changes files or the profile first and then calls Run, since the child process
// reads them only while it runs. Afterwards the exit code, the dumped screens and the files left
// on the drive are compared. Several tests plant a KOLLIX.SEL in C:\TMP: its disappearance shows
// that the exit routine ran, even when start-up broke off.
class KollixStartUp : public ::testing::Test {
protected:
    KollixStartUp() {
        for (const char* d : {"c/KOLLIX", "c/TMP", "c/WORK"}) fs::create_directories(dir_ / d);
        fs::copy_file(test::BuildDir() + "/pc/KOLLIX/KOLLIX.EXE", dir_ / "c/KOLLIX/KOLLIX.EXE");
        WriteFile(dir_ / "c/KOLLIX/KOLLIX.GEN", std::string(7 * 4000, ' '));
        test::CopyKollixDataFiles(dir_ / "c/KOLLIX");
        WriteFile(dir_ / "c/KOLLIX/RAR.EXE", "stand-in");
        Profile("");
    }
    // Writes the whole pc.ini anew, so a test can replace the constructor's profile before Run.
    // The text must end with a line break, because [drives] follows it directly.
    void Profile(const std::string& pcSection) {
        WriteFile(dir_ / "pc.ini", "[pc]\n" + pcSection + "[drives]\nC = " + dir_.path() +
                                       "/c\n[env]\nTMPARC = C:\\TMP\nPATH = C:\\WORK\n");
    }
    // The first second of every start shows that there is no KOLLIX.CNF.
    test::ProgramRun Run(const std::vector<std::string>& args, const std::string& keys) {
        std::map<std::string, std::optional<std::string>> env = {
            {"KX_SCREEN", "headless"},         {"KX_KEYS", "Wait:1100 " + keys},
            {"KX_DUMP", dir_ / "dump.txt"},    {"KOLLIX_MACHINE", dir_ / "pc.ini"},
            {"XDG_STATE_HOME", dir_ / "state"}, {"KX_DOS_TAIL", std::nullopt},
            {"KX_DOS_ENV", std::nullopt}};
        // The program starts in C:\WORK, so it has to find its files through its program folder
        // and not through the current directory.
        return test::RunProgram(dir_ / "c/KOLLIX/KOLLIX.EXE", args, env, true, 60,
                                dir_ / "c/WORK");
    }
    // Joins all dumped screens, so a message is found even if it was replaced before the end. Each
    // row ends with a line break, which keeps a search from matching across two rows.
    std::string Screens() {
        std::string all;
        for (const auto& screen : ReadDumpScreens(dir_ / "dump.txt"))
            for (const auto& row : screen) all += row + "\n";
        return all;
    }
    ScratchDir dir_;
};

TEST_F(KollixStartUp, NormalStartShowsTheMainScreenAndCleansUp) {
    WriteFile(dir_ / "c/TMP/KOLLIX.SEL", "left over");
    auto run = Run({"/NOXMS"}, "F10");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(Screens().find("Kollix V4.00"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "c/TMP/DOSSCR.GEN"));
    EXPECT_FALSE(fs::exists(dir_ / "c/TMP/KOLLIX.SEL"));
}

TEST_F(KollixStartUp, MissingScreenFileEndsWithCodeZero) {
    fs::remove(dir_ / "c/KOLLIX/KOLLIX.GEN");
    auto run = Run({}, "Enter");
    // A normal start also ends with 0, so only the screens tell the two apart: the message is
    // there, and the version line never came.
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::string screens = Screens();
    EXPECT_NE(screens.find("Datei KOLLIX.GEN nicht gefunden !"), std::string::npos) << screens;
    EXPECT_EQ(screens.find("Kollix, Version"), std::string::npos);
}

TEST_F(KollixStartUp, TooLittleMemoryShowsBothFiguresAndEndsWith255) {
    Profile("conventional_kb = 320\n");
    WriteFile(dir_ / "c/TMP/KOLLIX.SEL", "left over");
    auto run = Run({}, "Enter");
    EXPECT_EQ(run.exitCode, 255) << run.out;
    std::string screens = Screens();
    EXPECT_NE(screens.find("Speicherallozierungsfehler! Kann nicht weiterarbeiten."),
              std::string::npos);
    // 320 KB are 327680 bytes, of which 40960 are already taken: 327680 - 40960 = 286720. The
    // 328672 bytes needed would not fit even into the whole memory.
    EXPECT_NE(screens.find("Freier Speicher     : 286720 Bytes"), std::string::npos) << screens;
    EXPECT_NE(screens.find("Benötigter Speicher : 328672 Bytes"), std::string::npos);
    // The exit routine ran: the selection list is gone.
    EXPECT_FALSE(fs::exists(dir_ / "c/TMP/KOLLIX.SEL"));
}

TEST_F(KollixStartUp, RarFoundElsewhereOnTheDriveIsCopiedIntoTheProgramFolder) {
    fs::remove(dir_ / "c/KOLLIX/RAR.EXE");
    fs::create_directories(dir_ / "c/TOOLS/ARCHIV");
    // The text differs from the RAR.EXE the constructor wrote, so finding it in the program folder
    // proves the copy. The file lies two directories deep, so the search has to descend.
    WriteFile(dir_ / "c/TOOLS/ARCHIV/RAR.EXE", "the archiver");
    // The search message stands for 1.5 s without taking a key.
    auto run = Run({}, "Wait:1600 F10");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(Screens().find("Suche auf aktuellem Laufwerk..."), std::string::npos);
    EXPECT_EQ(test::ReadFile(dir_ / "c/KOLLIX/RAR.EXE"), "the archiver");
}

TEST_F(KollixStartUp, RarFoundNowhereIsReportedAndTheProgramRunsOn) {
    fs::remove(dir_ / "c/KOLLIX/RAR.EXE");
    // The wait covers the search message, Enter answers the report that nothing was found, and F10
    // leaves the main screen.
    auto run = Run({}, "Wait:1600 Enter F10");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::string screens = Screens();
    EXPECT_NE(screens.find("Datei RAR.EXE nicht gefunden !"), std::string::npos) << screens;
    EXPECT_NE(screens.find("Kollix V4.00"), std::string::npos);
}

TEST_F(KollixStartUp, MissingMenuOrToolsFileEndsTheProgramAfterItsMessage) {
    struct Case {
        const char* file;
        int exitCode;
        const char* message;
        // Without TOOLMEN.TOO the start ends before /S counts, so nothing is saved; without
        // KOLLIX.DEF the tools file has been read and the settings are written.
        bool saved;  // /S takes effect after the tools file and before the menu file
    } cases[] = {
        {"KOLLIX.DEF", 5, "Menüdefinitionsdatei KOLLIX.DEF nicht gefunden !", true},
        {"TOOLMEN.TOO", 6, "Toolmenüdefinitionsdatei TOOLMEN.TOO nicht gefunden !", false},
    };
    for (const Case& c : cases) {
        // Puts back the file that the round before removed, so only one is missing at a time.
        test::CopyKollixDataFiles(dir_ / "c/KOLLIX");
        // The first case saves a KOLLIX.CNF; left in place, it would make the second case fail,
        // which expects none.
        fs::remove(dir_ / "c/KOLLIX/KOLLIX.CNF");
        fs::remove(dir_ / ("c/KOLLIX/" + std::string(c.file)));
        WriteFile(dir_ / "c/TMP/KOLLIX.SEL", "left over");
        // Screens from the round before must not supply the message looked for below.
        fs::remove(dir_ / "dump.txt");
        // /S: the settings are saved at such an end too.
        auto run = Run({"/S"}, "Enter");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.file << run.out;
        EXPECT_NE(Screens().find(c.message), std::string::npos) << c.file;
        EXPECT_FALSE(fs::exists(dir_ / "c/TMP/KOLLIX.SEL")) << c.file;
        EXPECT_EQ(fs::exists(dir_ / "c/KOLLIX/KOLLIX.CNF"), c.saved) << c.file;
    }
}

TEST_F(KollixStartUp, ABadMenuDefinitionIsReportedOnStandardOutputWithCode12) {
    // A single title with one item under it: the file can be read, but it has fewer than the two
    // main menu items required.
    WriteFile(dir_ / "c/KOLLIX/KOLLIX.DEF", "'\\Nur ein Titel'\r\n' Punkt'\r\n");
    WriteFile(dir_ / "c/TMP/KOLLIX.SEL", "left over");
    auto run = Run({}, "Enter");
    EXPECT_EQ(run.exitCode, 12) << run.out;
    EXPECT_NE(run.out.find("\nEs müssen mindestens 2 Hauptmenüpunkte definiert sein\n"),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(dir_ / "c/TMP/KOLLIX.SEL"));  // the exit routine ran
}

TEST_F(KollixStartUp, SelfTestComparesTheProgramFileWithItsFingerprint) {
    struct Case {
        // nullptr and the empty string are different cases: the first uses the build's
        // fingerprint, the second writes an empty KOLLIX.CHK, with which no test is possible.
        const char* fingerprint;  // nullptr: the build's own
        const char* shown;
        // The good result passes by itself after a while, so its script only waits. The other two
        // messages need Enter, and the notice about the missing KOLLIX.CNF then takes its own
        // second before F10 can count.
        const char* keys;
    } cases[] = {
        {nullptr, "Selbsttest: Programmdatei unverändert.", "Wait:1600 F10"},
        {"0000000000000000000000000000000000000000000000000000000000000000\r\n",
         "WARNUNG: Die Programmdatei wurde verändert!", "Enter Wait:1100 F10"},
        {"", "Selbsttest nicht möglich!", "Enter Wait:1100 F10"},
    };
    for (const Case& c : cases) {
        // The build's fingerprint fits because the constructor copied KOLLIX.EXE from the same
        // build folder.
        std::string chk = c.fingerprint ? c.fingerprint
                                        : test::ReadFile(test::BuildDir() + "/pc/KOLLIX/KOLLIX.CHK");
        WriteFile(dir_ / "c/KOLLIX/KOLLIX.CHK", chk);
        fs::remove(dir_ / "dump.txt");
        auto run = Run({"/v"}, c.keys);
        EXPECT_EQ(run.exitCode, 0) << c.shown << run.out;
        std::string screens = Screens();
        EXPECT_NE(screens.find(c.shown), std::string::npos) << screens;
        // Whatever the self-test finds, the program goes on to the main screen.
        EXPECT_NE(screens.find("Kollix V4.00"), std::string::npos) << c.shown;
    }
}

}  // namespace
}  // namespace kx
