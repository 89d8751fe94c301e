// KOLLIX run headless as a user runs it, on a fresh PC whose drive C: is a scratch folder with
// a copy of the program folder: archiving with Ctrl-PgUp through our RAR.EXE, the function
// keys on the status panel, saving with Alt-F10, a second start, and leaving.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::ReadDumpScreens;
using test::WriteFile;

class KollixMain : public ::testing::Test {
  protected:
    KollixMain() {
        for (const char* d : {"c/KOLLIX", "c/TMP", "c/WORK"}) fs::create_directories(dir_ / d);
        // Other suites run programs out of the build's folder at the same time, and their
        // temporary files come and go there: copy what the build put there, nothing in flight.
        for (const auto& entry : fs::directory_iterator(test::BuildDir() + "/pc/KOLLIX")) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with("$$$")) continue;
            std::error_code ec;
            fs::copy(entry.path(), dir_ / ("c/KOLLIX/" + name), fs::copy_options::recursive, ec);
            if (ec && fs::exists(entry.path())) ADD_FAILURE() << name << ": " << ec.message();
        }
        WriteFile(dir_ / "c/WORK/brief.txt", "Lieber Weihnachtsmann,\r\nbitte einen Rechner.\r\n");
        WriteFile(dir_ / "c/WORK/liste.txt", std::string(3000, 'x'));
        WriteFile(dir_ / "pc.ini", "[drives]\nC = " + dir_.path() +
                                       "/c\n[env]\nTMPARC = C:\\TMP\nPATH = C:\\WORK\n");
    }
    test::ProgramRun Run(const std::vector<std::string>& args, const std::string& keys) {
        fs::remove(dir_ / "dump.txt");
        std::map<std::string, std::optional<std::string>> env = {
            {"KX_SCREEN", "headless"},          {"KX_KEYS", keys},
            {"KX_DUMP", dir_ / "dump.txt"},     {"KOLLIX_MACHINE", dir_ / "pc.ini"},
            {"XDG_STATE_HOME", dir_ / "state"}, {"KX_CLOCK", "2026-12-24 18:05:07"},
            {"KX_DOS_TAIL", std::nullopt},      {"KX_DOS_ENV", std::nullopt}};
        return test::RunProgram(dir_ / "c/KOLLIX/KOLLIX.EXE", args, env, true, 60, dir_ / "c/WORK");
    }
    std::vector<std::vector<std::string>> Screens() { return ReadDumpScreens(dir_ / "dump.txt"); }
    std::string AllScreens() {
        std::string all;
        for (const auto& screen : Screens())
            for (const auto& row : screen) all += row + "\n";
        return all;
    }
    // The last screen that showed the main screen (the very last one is the DOS screen
    // put back at the end).
    std::vector<std::string> LastMainScreen() {
        std::vector<std::string> found(25, std::string(80, ' '));
        for (const auto& screen : Screens())
            if (screen[0].rfind(" Kollix V4.00", 0) == 0)
                found = screen;
        // One byte a cell, so columns can be counted: the background character as '#'.
        for (std::string& row : found)
            for (std::size_t at; (at = row.find("▓")) != std::string::npos;)
                row.replace(at, std::string("▓").size(), "#");
        return found;
    }
    test::ScratchDir dir_;
};

// Missing KOLLIX.CNF: the notice stands 1000 ms, then the main screen comes.
constexpr const char* PastNotice = "Wait:1100 ";

TEST_F(KollixMain, CtrlPgUpArchivesTheCurrentDirectory) {
    auto run = Run({}, std::string(PastNotice) + "C-PgUp Enter F10");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    fs::path archive = dir_ / "c/KOLLIX/NAMENLOS.RAR";
    ASSERT_TRUE(fs::exists(archive)) << AllScreens();
    // The screen after the run: RAR's own output, and the wait line under it.
    bool shown = false;
    for (const auto& screen : Screens()) {
        std::string text;
        for (const auto& row : screen) text += row + "\n";
        if (screen[24].find("Bitte beliebige Taste drücken ....") != std::string::npos &&
            text.find("brief.txt") != std::string::npos)
            shown = true;
    }
    EXPECT_TRUE(shown) << AllScreens();
    EXPECT_FALSE(fs::exists(dir_ / "c/TMP/KOLLIX.SEL"));

    std::string unrar = test::FindTool("unrar");
    if (unrar.empty())
        GTEST_SKIP() << "unrar not installed";
    auto tested = test::RunProgram(unrar, {"t", archive.string()}, {});
    EXPECT_EQ(tested.exitCode, 0) << tested.out;
    EXPECT_NE(tested.out.find("All OK"), std::string::npos) << tested.out;
}

TEST_F(KollixMain, FunctionKeysChangeThePanelAndAltF10SavesForTheNextStart) {
    auto run = Run({}, std::string(PastNotice) + "F2 F2 F8 F7 Wait:10 A-F10 Wait:600 F10");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto last = LastMainScreen();
    EXPECT_EQ(last[20].substr(53, 9), " schwach ") << last[20];
    EXPECT_EQ(last[18].substr(53, 5), " ein ") << last[18];
    EXPECT_EQ(last[18].substr(63, 5), " ein ");
    EXPECT_EQ(last[21].substr(19, 24), " -wC:\\TMP -m1 -r -s+ ###") << last[21];

    std::string cnf = test::ReadFile(dir_ / "c/KOLLIX/KOLLIX.CNF");
    int lines = 0;
    for (char c : cnf) lines += c == '\n';
    EXPECT_EQ(lines, 30) << cnf;
    EXPECT_NE(cnf.find("UNTERVERZEICHNISSE=EIN\r\n"), std::string::npos) << cnf;
    EXPECT_NE(cnf.find("STARC=NAMENLOS\r\n"), std::string::npos);

    // The second start reads it: no notice, subdirectories on from the start.
    auto again = Run({}, "F10");
    ASSERT_EQ(again.exitCode, 0) << again.out;
    std::string all = AllScreens();
    EXPECT_EQ(all.find("Konfigurationsdatei nicht gefunden"), std::string::npos) << all;
    EXPECT_EQ(LastMainScreen()[18].substr(53, 5), " ein ");
}

TEST_F(KollixMain, DebugReportAndEscSkipsRar) {
    auto run = Run({"/DEBUG", "/P"},
                   std::string(PastNotice) + "C-PgUp \"abc\" Enter \"abc\" Enter Esc Enter F10");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::string all = AllScreens();
    EXPECT_NE(all.find("Es wird versucht, folgenden RAR-Befehl auszuführen:"), std::string::npos)
        << all;
    EXPECT_NE(all.find("*.* -p*** -s-"), std::string::npos) << all;
    EXPECT_EQ(all.find("-pabc"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "c/KOLLIX/NAMENLOS.RAR"));
}

TEST_F(KollixMain, LeavingFromTheLastItemAsksFirst) {
    // The menu starts with the pull-down of menu 2 open: Esc closes it, End goes to the last
    // title, Up from its first item to its last.
    auto run = Run({}, std::string(PastNotice) + "Esc End Enter Up Enter N Enter J");
    EXPECT_EQ(run.exitCode, 0) << run.out << AllScreens();
    EXPECT_NE(AllScreens().find("Wirklich aussteigen"), std::string::npos);
}

TEST_F(KollixMain, AutomaticSavingWritesTheSettingsAtEveryEnd) {
    struct Case {
        const char* how;
        const char* keys;
        int exitCode;
    } cases[] = {
        {"F10", "F7 F10", 0},
        {"the last item", "F7 Esc End Enter Up Enter J", 0},
        {"a used-up key script", "F7", 124},
    };
    for (const Case& c : cases) {
        fs::remove(dir_ / "c/KOLLIX/KOLLIX.CNF");
        auto run = Run({"/S"}, std::string(PastNotice) + c.keys);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.how << run.out;
        std::string cnf = test::ReadFile(dir_ / "c/KOLLIX/KOLLIX.CNF");
        EXPECT_NE(cnf.find("UNTERVERZEICHNISSE=EIN\r\n"), std::string::npos) << c.how;
        EXPECT_NE(cnf.find("AUTOMATISCHES SICHERN=JA\r\n"), std::string::npos) << c.how;
    }
}

TEST_F(KollixMain, CreatesADirectoryFromTheLastMenu) {
    auto run = Run({}, std::string(PastNotice) + "Esc End Enter Up Up Enter \"NEU\" Enter F10");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(AllScreens().find(" Verzeichnis : "), std::string::npos) << AllScreens();
    EXPECT_TRUE(fs::is_directory(dir_ / "c/WORK/NEU"));
}

TEST_F(KollixMain, HelpPagesGoRoundBothWays) {
    // Alt-F1 works wherever a key is read; PgUp from the first page shows the last.
    auto run = Run({}, std::string(PastNotice) + "A-F1 PgUp Esc F10");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    auto screens = Screens();
    int pages = 0;
    for (const auto& screen : screens)
        if (screen[24].find("[PgDn] - Seite vor, [PgUp] - Seite zurück, [ESC],[F10] - Abbruch") !=
            std::string::npos)
            ++pages;
    EXPECT_EQ(pages, 2) << AllScreens();
    std::string all = AllScreens();
    std::size_t first = all.find("Hilfe zu den Menüs 2 und 3");
    std::size_t last = all.find("Hilfe: Funktionstasten");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
}

}  // namespace
}  // namespace kx
