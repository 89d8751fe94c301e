// What programs started by KOLLIX find in their environment: PATH with the program folder,
// TMPARC and TEMP when no temporary directory was set.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/startup.h"
#include "tests/support/records_pc.h"
#include "tests/support/run_program.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Starts KOLLIX inside the test process on a virtual PC and checks the variables that start-up
// leaves behind, then the ways a key wait can end. The constructor does all the work: it fills the
// scratch drive, builds the PC from the given variables and keys, sets the two fields needed
// beforehand and runs StartUp, so a test only reads results. kx is built from *pc and declared
// after it, so it is destroyed first.
struct StartedKollix {
    explicit StartedKollix(const test::ScratchDir& dir,
                           std::vector<std::pair<std::string, std::string>> vars,
                           const std::string& keys = "") {
        for (const char* d : {"c/KOLLIX", "c/TMP", "c/WORK"}) fs::create_directories(dir / d);
        test::WriteFile(dir / "c/KOLLIX/KOLLIX.GEN", std::string(4000, ' '));
        test::CopyKollixDataFiles(dir / "c/KOLLIX");
        // Without a RAR.EXE here start-up would search the drive and show a message, for which
        // these key scripts leave no time.
        test::WriteFile(dir / "c/KOLLIX/RAR.EXE", "x");
        // The wait: the notice that there is no KOLLIX.CNF.
        pc = test::ScratchDriveKollixPc(dir.path(), std::move(vars), "Wait:1100 " + keys);
        kx = std::make_unique<Kollix>(*pc);
        kx->K.ProgramDir = DirectoryOf(pc->Start().programPath);
        kx->K.FreeMemory = RequiredMemory;  // equal passes the check
        result = StartUp(*kx);
    }
    std::optional<std::string> Var(const char* name) { return pc->Environment().Get(name); }

    std::unique_ptr<VirtualPc> pc;
    std::unique_ptr<Kollix> kx;
    int result = 0;
};

TEST(KollixEnvironment, NoTemporaryDirectoryMeansTheProgramFolderForEveryone) {
    test::ScratchDir dir;
    // Empty values count as not set, so the temporary directory falls back to the program folder.
    StartedKollix s(dir, {{"PATH", "C:\\WORK"}, {"TMPARC", ""}, {"TEMP", ""}, {"TMP", ""}});
    ASSERT_EQ(s.result, -1);
    EXPECT_EQ(s.kx->K.TempDir.view(), "C:\\KOLLIX");
    EXPECT_EQ(s.Var("TMPARC"), "C:\\KOLLIX");
    EXPECT_EQ(s.Var("TEMP"), "C:\\KOLLIX");
    EXPECT_EQ(s.Var("PATH"), "C:\\KOLLIX;C:\\WORK");
    EXPECT_EQ(s.kx->K.SearchPath.view(), "C:\\KOLLIX;C:\\WORK");
}

TEST(KollixEnvironment, APathHoldingTheProgramFolderStaysAsItIs) {
    test::ScratchDir dir;
    StartedKollix s(dir, {{"PATH", "C:\\WORK;C:\\KOLLIX"}, {"TEMP", "C:\\TMP\\"}});
    ASSERT_EQ(s.result, -1);
    // The folder is found although it is the second entry: it is neither moved to the front nor
    // added twice.
    EXPECT_EQ(s.Var("PATH"), "C:\\WORK;C:\\KOLLIX");
    EXPECT_EQ(s.kx->K.TempDir.view(), "C:\\TMP");
    EXPECT_EQ(s.Var("TMPARC"), std::nullopt);
}

TEST(KollixWait, PromptOnRowTwentyFiveOrTheScreenSaver) {
    test::ScratchDir dir;
    StartedKollix plain(dir, {}, "Wait:200 Enter");
    Toolkit& tk = plain.kx->Tk();
    WaitKeyOrSaver(*plain.kx, 15, 1, 0);
    EXPECT_NE(tk.TextScreen().RowText(25).find("Bitte beliebige Taste drücken ...."),
              std::string::npos);
    EXPECT_EQ(tk.TextScreen().AttrAt(1, 25), MakeAttr(15, 1));
    // The wait has to take the Enter that ended it, or the next read would get it.
    EXPECT_FALSE(tk.KeyPressed());

    // A time-out ends the wait without a key.
    test::ScratchDir dir2;
    StartedKollix timed(dir2, {}, "");
    WaitKeyOrSaver(*timed.kx, 15, 1, 500);

    // The saver blanks the screen and writes its prompt somewhere while it waits.
    test::ScratchDir dir3;
    StartedKollix saver(dir3, {}, "Wait:1000 Enter");
    saver.kx->K.Switches.ScreenSaver = true;
    Screen& screen = saver.kx->Tk().TextScreen();
    // Gives the blank check something to catch: uncleared, row 1 would still hold this text.
    screen.Write(1, 1, "before", 0x1E);
    int prompts = 0;
    bool blank = true;
    // Runs while the wait idles, so it sees the screen as it stands during the saver. The lambda
    // writes to prompts and blank by reference; both must outlive the wait.
    saver.pc->GetConsole().SetIdleHook([&] {
        for (int row = 1; row <= 25; ++row) {
            std::string text = screen.RowText(row);
            if (text.find("Bitte Taste drücken...") != std::string::npos)
                ++prompts;
            else if (text.find_first_not_of(' ') != std::string::npos)
                blank = false;
        }
    });
    WaitKeyOrSaver(*saver.kx, 15, 1, 0);
    EXPECT_GT(prompts, 5);
    EXPECT_TRUE(blank);
    EXPECT_EQ(screen.Text(1, 1, 6), "before");  // the screen comes back afterwards
}

}  // namespace
}  // namespace kx
