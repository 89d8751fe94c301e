// KOLLIX's routines run from the command line: /A from a pipe without terminal or keys, its
// key waits under /WARTEN, and /R taking precedence over /A.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace kx {
namespace {

using test::RunProgram;
using test::ScratchDir;

// Runs the kollix program as a child process and judges it from outside, by exit code, standard
// output, archives in C:\ARC and dumped screens. RoutineSetup prepares a scratch drive with two
// routines and the files they pick from. Env describes a run without screen or key script, and
// Scripted builds on it for runs that press keys. Each run has a setup of its own, so an archive
// left by one cannot satisfy the checks of another.
std::string Kollix() {
    return test::BuildDir() + "/bin/kollix";
}

// Drive C: is the scratch folder; KOLLIX.CNF and KOLLIX.ROU are found through RCNF and RROU,
// the temporary directory through TMPARC.
struct RoutineSetup {
    RoutineSetup() {
        for (const char* d : {"c/ARC", "c/DATEN", "c/TMP", "config", "state"})
            std::filesystem::create_directories(dir / d);
        test::WriteFile(dir / "c/DATEN/BRIEF.TXT", "Lieber Leser\r\n");
        test::WriteFile(dir / "c/DATEN/NOTIZ.TXT", "Notiz\r\n");
        test::WriteFile(dir / "c/DATEN/BILD.GIF", "GIF89a");
        // Matches neither routine's mask, so it turns up in a listing only if a routine takes too
        // much.
        test::WriteFile(dir / "c/DATEN/ANDERS.DOC", "nicht dabei");
        test::WriteFile(dir / "c/KOLLIX.CNF", "ARCHIVE=C:\\ARC\r\n");
        // The name in angle brackets becomes the archive's name: <DOCS> *.TXT packs the two text
        // files into C:\ARC\DOCS.RAR.
        test::WriteFile(dir / "c/KOLLIX.ROU", "F2=<DOCS> *.TXT\r\n^F3=<BILDER> *.GIF\r\n");
        test::WriteFile(dir / "pc.ini",
                        "[drives]\nC = " + (dir / "c") +
                            "\n[env]\nRCNF = C:\\KOLLIX.CNF\nRROU = C:\\KOLLIX.ROU\n"
                            // RAR's work files stay out of the shared program folder.
                            "TMPARC = C:\\TMP\n");
    }
    // The screen and key entries are listed without a value so that settings from the developer's
    // own shell do not steer the run.
    std::map<std::string, std::optional<std::string>> Env() const {
        return {{"KX_SCREEN", std::nullopt},        {"KX_KEYS", std::nullopt},
                {"KX_KEYS_FILE", std::nullopt},     {"KX_DUMP", std::nullopt},
                {"KOLLIX_MACHINE", dir / "pc.ini"}, {"XDG_CONFIG_HOME", dir / "config"},
                {"XDG_STATE_HOME", dir / "state"}};
    }
    std::map<std::string, std::optional<std::string>> Scripted(const std::string& keys) const {
        auto env = Env();
        // The map already holds these three keys with nullopt; assigning replaces the entries.
        env["KX_SCREEN"] = "headless";
        env["KX_KEYS"] = keys;
        env["KX_DUMP"] = dir / "dump.txt";
        return env;
    }
    ScratchDir dir;
};

std::string Listing(const std::string& unrar, const std::string& archive) {
    auto run = RunProgram(unrar, {"lb", archive}, {}, false);
    return run.out;
}

TEST(KollixRoutines, UnattendedRunWithoutTerminalArchivesEverySlot) {
    RoutineSetup s;
    // Standard error is not merged in, so the report looked for below must have come through
    // standard output. The run starts in C:\DATEN because the masks carry no path.
    auto run = RunProgram(Kollix(), {"/A"}, s.Env(), false, 60, s.dir / "c/DATEN");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    ASSERT_TRUE(std::filesystem::exists(s.dir / "c/ARC/DOCS.RAR")) << run.out;
    ASSERT_TRUE(std::filesystem::exists(s.dir / "c/ARC/BILDER.RAR")) << run.out;
    // Only the routines' archives: the empty slots run nothing.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir / "c/ARC"), {}), 2);
    // RAR's own report lands on standard output.
    EXPECT_NE(run.out.find("BRIEF.TXT"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("BILD.GIF"), std::string::npos) << run.out;
    std::string unrar = test::FindTool("unrar");
    // The skip comes late on purpose: the checks above count even where unrar is missing.
    if (unrar.empty())
        GTEST_SKIP() << "unrar is not installed";
    std::string docs = Listing(unrar, s.dir / "c/ARC/DOCS.RAR");
    EXPECT_NE(docs.find("BRIEF.TXT"), std::string::npos) << docs;
    EXPECT_NE(docs.find("NOTIZ.TXT"), std::string::npos) << docs;
    EXPECT_EQ(docs.find("GIF"), std::string::npos) << docs;
    // The bare listing holds file names only, so DOC can come from ANDERS.DOC but not from the
    // archive's own name, DOCS.RAR.
    EXPECT_EQ(docs.find("DOC"), std::string::npos) << docs;
    EXPECT_EQ(Listing(unrar, s.dir / "c/ARC/BILDER.RAR"), "BILD.GIF\n");
}

TEST(KollixRoutines, WartenWaitsAfterEachOfTheSixteenSlots) {
    std::string keys;
    // One Enter short of the sixteen slots. The two runs together fix the count: fifteen keys end
    // in 124, sixteen in 0, so the fourteen empty slots wait as well.
    for (int i = 0; i < 15; ++i) keys += "Enter ";
    {
        RoutineSetup s;
        auto run =
            RunProgram(Kollix(), {"/A", "/WARTEN"}, s.Scripted(keys), true, 60, s.dir / "c/DATEN");
        EXPECT_EQ(run.exitCode, 124) << run.out;  // the sixteenth wait finds no key
    }
    {
        RoutineSetup s;
        auto run = RunProgram(Kollix(), {"/A", "/WARTEN"}, s.Scripted(keys + "Enter"), true, 60,
                              s.dir / "c/DATEN");
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(std::filesystem::exists(s.dir / "c/ARC/BILDER.RAR"));
    }
}

TEST(KollixRoutines, SlashROpensTheRoutineMenuEvenWithSlashA) {
    RoutineSetup s;
    auto run = RunProgram(Kollix(), {"/R", "/A"}, s.Scripted("Esc"), true, 60, s.dir / "c/DATEN");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The first test shows that /A alone would have written this archive.
    EXPECT_FALSE(std::filesystem::exists(s.dir / "c/ARC/DOCS.RAR"));
    auto screens = test::ReadDumpScreens(s.dir / "dump.txt");
    ASSERT_FALSE(screens.empty());
    const auto& menu = screens.front();
    // Rows count from 0, so the routines stand on the seventh and eighth screen rows.
    EXPECT_NE(menu[6].find("F2 = DOCS"), std::string::npos) << menu[6];
    EXPECT_NE(menu[7].find("^F3 = BILDER"), std::string::npos) << menu[7];
}

}  // namespace
}  // namespace kx
