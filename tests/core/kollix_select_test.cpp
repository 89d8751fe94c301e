// Archiving a selection the way a user does it: a directory from the directory picker, two
// files marked in its list, Ctrl-PgUp.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace kx {
namespace {

using test::RunProgram;
using test::ScratchDir;

struct SelectSetup {
    SelectSetup() {
        for (const char* d : {"c/ARC", "c/DATEN", "c/LEER", "c/TMP", "config", "state"})
            std::filesystem::create_directories(dir / d);
        for (const char* f : {"EINS.TXT", "ZWEI.TXT", "DREI.TXT"})
            test::WriteFile(dir / ("c/DATEN/" + std::string(f)), std::string("Inhalt von ") + f);
        test::WriteFile(dir / "c/KOLLIX.CNF", "ARCHIVE=C:\\ARC\r\nSTARC=AUSWAHL\r\n");
        test::WriteFile(dir / "pc.ini", "[drives]\nC = " + (dir / "c") +
                                            "\n[env]\nRCNF = C:\\KOLLIX.CNF\nRCOL = C:\\KOLLIX.COL\nTMPARC = C:\\TMP\n");
    }
    test::ProgramRun Run(const std::string& keys) const {
        std::map<std::string, std::optional<std::string>> env = {
            {"KX_SCREEN", "headless"},           {"KX_KEYS", keys},
            {"KX_DUMP", dir / "dump.txt"},       {"KOLLIX_MACHINE", dir / "pc.ini"},
            {"XDG_CONFIG_HOME", dir / "config"}, {"XDG_STATE_HOME", dir / "state"}};
        return RunProgram(test::BuildDir() + "/bin/kollix", {}, env, true, 60, dir / "c");
    }
    bool SomeScreenShows(const std::string& text) const {
        for (const auto& screen : test::ReadDumpScreens(dir / "dump.txt"))
            for (const std::string& row : screen)
                if (row.find(text) != std::string::npos)
                    return true;
        return false;
    }
    ScratchDir dir;
};

// Menu 2, item 2; in the directory picker the directories by name (ARC, DATEN, LEER, TMP).
constexpr const char* ChooseDaten = "Down Enter A-N Right F10 ";

TEST(KollixSelect, MarkedFilesAloneGoIntoTheArchive) {
    SelectSetup s;
    // Alt-F10 saves the settings, the file specification among them (and the colours, to
    // RCOL, out of the shared program folder).
    auto run =
        s.Run(std::string(ChooseDaten) + "\"E\" \" \" \"Z\" \" \" Enter C-PgUp Enter A-F10 A-X");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(s.SomeScreenShows("Selektionsdatei"));
    std::string saved = test::ReadFile(s.dir / "c/KOLLIX.CNF");
    EXPECT_NE(saved.find("STFILES=@C:\\TMP\\KOLLIX.SEL\r\n"), std::string::npos) << saved;
    // The selection file goes when the program ends.
    EXPECT_FALSE(std::filesystem::exists(s.dir / "c/TMP/KOLLIX.SEL"));
    ASSERT_TRUE(std::filesystem::exists(s.dir / "c/ARC/AUSWAHL.RAR")) << run.out;
    std::string unrar = test::FindTool("unrar");
    if (unrar.empty())
        GTEST_SKIP() << "unrar is not installed";
    auto listing = RunProgram(unrar, {"lb", s.dir / "c/ARC/AUSWAHL.RAR"}, {}, false);
    EXPECT_EQ(listing.out, "EINS.TXT\nZWEI.TXT\n");
}

TEST(KollixSelect, EscKeepsTheSpecificationAndAnEmptyDirectoryOffersTheTree) {
    {
        SelectSetup s;
        auto run = s.Run(std::string(ChooseDaten) + "\" \" Esc A-X");
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_FALSE(s.SomeScreenShows("KOLLIX.SEL"));
    }
    {
        // LEER is the third directory by name; "J" takes it whole.
        SelectSetup s;
        auto run = s.Run("Down Enter A-N Right Right F10 J A-X");
        ASSERT_EQ(run.exitCode, 0) << run.out;
        EXPECT_TRUE(s.SomeScreenShows("Directory enthält keine Dateien!"));
    }
}

}  // namespace
}  // namespace kx
