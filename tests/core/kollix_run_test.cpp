// KOLLIX run as a user runs it, headless: help pages, the DOS version check, bad profiles.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace kx {
namespace {

using test::ReadDumpScreens;
using test::RunProgram;
using test::ScratchDir;

// Runs the kollix program with a headless screen and scripted keys, then checks its exit code, its
// output and the screens it dumped. Headless supplies the environment, and tests that need a
// special PC put their own pc.ini into it. The codes told apart are 0 for a normal end, 1 for a
// DOS that is too old, 2 for a bad profile or script, and 124 when the script runs out at a key
// wait.
std::string Kollix() { return test::BuildDir() + "/bin/kollix"; }

// The state directory is only named here, not created, so a test can tell whether the program made
// it.
std::map<std::string, std::optional<std::string>> Headless(const ScratchDir& dir,
                                                            const std::string& keys) {
    return {{"KX_SCREEN", "headless"},
            {"KX_KEYS", keys},
            {"KX_DUMP", dir / "dump.txt"},
            {"KOLLIX_MACHINE", std::nullopt},
            {"XDG_CONFIG_HOME", dir / "config"},
            {"XDG_STATE_HOME", dir / "state"}};
}

// Leading blanks stay, since the expected help lines start with two. The empty test comes first
// because back() needs a character, and a blank row loses them all.
std::string Trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST(KollixHelp, TwoPagesInTableOrder) {
    // Lower case, a switch inside a word and two switches in one argument must all lead to the
    // help.
    for (const char* sw : {"/?", "/h", "x/H", "/? /SFX"}) {
        ScratchDir dir;
        auto run = RunProgram(Kollix(), {sw}, Headless(dir, "Enter"));
        ASSERT_EQ(run.exitCode, 0) << sw << ": " << run.out;
        auto screens = ReadDumpScreens(dir / "dump.txt");
        ASSERT_GE(screens.size(), 2u) << sw;
        const auto& first = screens.front();
        EXPECT_EQ(Trimmed(first[0]), "Kommandozeilenparameter für KOLLIX.EXE :");
        EXPECT_EQ(Trimmed(first[2]), "  /?, /H    zeigt diese Hilfe an.");
        // substr counts bytes, not letters; the prefix stops within plain ASCII, so no multi-byte
        // letter is cut.
        EXPECT_EQ(Trimmed(first[3]).substr(0, 16), "  /#nnn     beei");
        EXPECT_EQ(Trimmed(first[19]), "  /P        startet im Paßwort-Modus.");
        EXPECT_EQ(Trimmed(first[21]), "  Bitte Taste drücken...");
        const auto& last = screens.back();
        EXPECT_EQ(Trimmed(last[2]),
                  "  /R        direkter Aufruf des Routine-Menüs statt des Hauptmenüs.");
        EXPECT_EQ(Trimmed(last[7]).substr(0, 19), "  /WARTEN   bei <Ex");
        // The help ends without touching the state directory.
        EXPECT_FALSE(std::filesystem::exists(dir / "state")) << sw;
    }
}

TEST(KollixHelp, UsedUpScriptEndsWith124AfterTheFirstPage) {
    // Moving the mouse is no key on the first page either.
    for (const char* keys : {"", "MouseUp MouseLeft"}) {
        ScratchDir dir;
        auto run = RunProgram(Kollix(), {"/?"}, Headless(dir, keys));
        EXPECT_EQ(run.exitCode, 124) << keys << run.out;
        auto screens = ReadDumpScreens(dir / "dump.txt");
        ASSERT_FALSE(screens.empty());
        // Row 19 still shows the first page, so the mouse events did not turn it.
        EXPECT_EQ(Trimmed(screens.back()[19]), "  /P        startet im Paßwort-Modus.") << keys;
    }
}

TEST(KollixStart, OldDosIsRefusedOnStandardOutput) {
    ScratchDir dir;
    // DOS 3.2 means 3.20, so 3.10 is older, although 10 is greater than 2. The refusal comes even
    // before the help that /? asks for.
    test::WriteFile(dir / "pc.ini", "[pc]\ndos = 3.10\n");
    auto env = Headless(dir, "Enter");
    env["KOLLIX_MACHINE"] = dir / "pc.ini";
    auto run = RunProgram(Kollix(), {"/?"}, env, /*mergeStderr=*/false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "\n■■■ Dieses Programm benötigt eine DOS-Version ab 3.2 . ■■■\n\n");
}

TEST(KollixStart, BadProfileOrScriptEndsWithCode2) {
    ScratchDir dir;
    // The unknown entry is on the third line, which the message has to name as pc.ini:3.
    test::WriteFile(dir / "pc.ini", "[pc]\ndos = 6.22\nturbo = yes\n");
    auto env = Headless(dir, "Enter");
    env["KOLLIX_MACHINE"] = dir / "pc.ini";
    auto run = RunProgram(Kollix(), {}, env);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("pc.ini:3"), std::string::npos) << run.out;

    // Enter alone would end the help with 0; the unknown key name after it makes the whole script
    // fail.
    auto bad = RunProgram(Kollix(), {"/?"}, Headless(dir, "Enter F13"));
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.out.find("F13"), std::string::npos) << bad.out;
}

}  // namespace
}  // namespace kx
