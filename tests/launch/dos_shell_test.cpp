// The DOS shell, the DOS command, the key prompt and the DOS error window, on a headless PC.
#include "launch/dos_shell.h"

#include <gtest/gtest.h>

#include "launch/dos_errors.h"
#include "platform/text/cp437.h"
#include "tests/launch/launch_fixture.h"
#include "tui/tui_state.h"

namespace kx {
namespace {

// Runs the DOS shell and its prompts with scripted keys and checks the text shown and the status
// left in LaunchError. The script given to Boot is used up in order by the calls of a test, so it
// must hold the keys for each wait in turn. Text shown during a wait is read from the dumped
// screens, because a window may be gone when the call returns; what stays behind is read from the
// live text screen.
class DosShellTest : public test::LaunchFixture {
  protected:
    std::vector<std::vector<std::string>> Screens() {
        return test::ReadDumpScreens(dir / "dump.txt");
    }
    static std::string Trimmed(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Rows count from 1 here but from 0 in a dumped screen: Row(13) is the line a dump holds as
    // s[12].
    std::string Row(int row) { return Trimmed(pc->GetConsole().TextScreen().RowText(row)); }
};

TEST_F(DosShellTest, DosErrorWindowShowsNumberAndText) {
    Boot("", "Enter");
    Tui tui(pc->Tk(), false);
    // Number 0 means no error: no window opens and no key is taken, which leaves the single Enter
    // for the call with 3.
    ShowDosError(tui, 0);
    EXPECT_TRUE(Screens().empty());
    ShowDosError(tui, 3);
    auto screens = Screens();
    ASSERT_EQ(screens.size(), 1u);
    const auto& s = screens[0];
    EXPECT_NE(s[12].find("  ■■■ DOS-Fehler Nr. 3 aufgetreten! ■■■  "), std::string::npos) << s[12];
    EXPECT_NE(s[14].find(" Suchweg nicht gefunden! "), std::string::npos) << s[14];
    EXPECT_NE(s[16].find("Bitte Taste drücken..."), std::string::npos) << s[16];
    // The window is gone again afterwards.
    EXPECT_EQ(Row(13), "");
    // A number without a text of its own gets the general one. The texts are in CP437, so the
    // expected ones are converted with Cp.
    EXPECT_EQ(DosErrorTexts(14), Cp("Unbekannter Fehler"));
    EXPECT_EQ(DosErrorTexts(152), Cp("Laufwerk nicht betriebsbereit"));
}

TEST_F(DosShellTest, PromptWaitReadsOneKeyOrTimesOut) {
    Boot("", "j");
    Toolkit& tk = pc->Tk();
    // The key comes back in upper case. A last argument of 0 sets no time limit; with the script
    // used up, the call with 300 below ends by itself and returns 0.
    EXPECT_EQ(PromptWait(tk, 0, 7, 0), 'J');
    ASSERT_EQ(Screens().size(), 1u);
    // The prompt is centred over the whole bottom row: 23 blanks, 34 characters and 23 blanks make
    // 80 columns.
    EXPECT_EQ(Screens()[0][24],
              std::string(23, ' ') + "Bitte beliebige Taste drücken ...." + std::string(23, ' '));
    EXPECT_EQ(tk.GetCursorShape(), CursorShape::Normal);
    EXPECT_EQ(PromptWait(tk, 0, 7, 300), 0);
}

TEST_F(DosShellTest, EmptyCommandGivesTheBannerAndTheHostShellInTheDosDirectory) {
    std::string shell = File("shell.sh", "#!/bin/sh\npwd\nexit 3\n");
    ::chmod(shell.c_str(), 0755);
    ::setenv("SHELL", shell.c_str(), 1);
    std::filesystem::create_directories(std::string(dir.path()) + "/c/Work Dir");
    // DOS enters the folder by its alias, while the script's pwd prints the host name; the last
    // check thus proves that the shell was started in the DOS current directory.
    ASSERT_EQ(D().ChangeDirectory("C:\\WO~GBEVW"), DosOk);
    Tui tui(pc->Tk(), false);
    DosShell(*ctx, tui, "", true, 519);
    ::unsetenv("SHELL");
    EXPECT_EQ(ctx->LaunchError, 3);
    EXPECT_EQ(Row(2), std::string(12, ' ') + "╒══════════════════════════════════════════╕");
    EXPECT_EQ(Row(3), std::string(12, ' ') + "│ ■■■ Zur Rückkehr geben Sie EXIT ein. ■■■ │");
    EXPECT_EQ(pc->GetConsole().TextScreen().AttrAt(13, 3), 0x02);
    EXPECT_EQ(Row(4), std::string(12, ' ') + "╘══════════════════════════════════════════╛");
    EXPECT_EQ(Row(5), "");
    // The processor printed nothing of its own: the shell's line comes first.
    EXPECT_EQ(Row(6), std::string(dir.path()) + "/c/Work Dir");
}

TEST_F(DosShellTest, CommandRunsThroughTheProcessorOnTheScreen) {
    Tui tui(pc->Tk(), false);
    // Row 10 marks where output would begin. The redirected ECHO must leave both the row and the
    // cursor alone, or "servus" would land elsewhere.
    tui.Tk.TextScreen().SetCursor(1, 10);
    DosShell(*ctx, tui, "ECHO hallo>C:\\OUT.TXT", false, 0);
    EXPECT_EQ(ctx->LaunchError, 0);
    EXPECT_EQ(test::ReadFile(std::string(dir.path()) + "/c/OUT.TXT"), "hallo\r\n");
    EXPECT_EQ(Row(10), "");
    DosShell(*ctx, tui, "ECHO servus", true, 519);
    EXPECT_EQ(Row(10), "servus");
}

TEST_F(DosShellTest, AShellWithNowhereToSwapToSaysSo) {
    // Disk only, the current drive without a disk and no variable naming a directory: there
    // is no place for the swap file, and nothing starts.
    Boot("", "Enter Enter");
    ASSERT_EQ(D().SetCurrentDrive('A'), DosOk);
    Tui tui(pc->Tk(), false);
    DosShell(*ctx, tui, "ECHO hallo>C:\\OUT.TXT", true, 516);
    EXPECT_EQ(ctx->LaunchError, 0x0101);
    EXPECT_FALSE(std::filesystem::exists(std::string(dir.path()) + "/c/OUT.TXT"));
    auto screens = Screens();
    ASSERT_EQ(screens.size(), 1u);
    // The rows are joined because only the wording matters here, not where the window stands.
    std::string shown;
    for (const auto& row : screens[0]) shown += row + "\n";
    EXPECT_NE(shown.find("Kein Platz zum Auslagern - nichts gestartet!"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Kein beschreibbares Verzeichnis für die Auslagerungsdatei"),
              std::string::npos)
        << shown;
    // With room to swap the same line runs and nothing is shown.
    ASSERT_EQ(D().SetCurrentDrive('C'), DosOk);
    DosShell(*ctx, tui, "ECHO hallo>C:\\OUT.TXT", true, 516);
    EXPECT_EQ(ctx->LaunchError, 0);
    EXPECT_EQ(Screens().size(), 1u);
}

TEST_F(DosShellTest, DosCommandAsksRunsAndWaits) {
    // One script serves both calls: the quoted text and Enter fill the field, x answers the wait
    // after the command, and Esc leaves the field of the second call.
    Boot("", "\"ECHO grüß dich\" Enter x Esc");
    Tui tui(pc->Tk(), false);
    DosCommand(*ctx, tui, DosCommandColours{}, true, 519);
    EXPECT_EQ(ctx->LaunchError, 0);
    EXPECT_EQ(ctx->DosCommandText, Cp("ECHO grüß dich"));
    auto screens = Screens();
    ASSERT_GE(screens.size(), 2u);
    EXPECT_NE(screens.front()[13].find(" DOS-Befehl => "), std::string::npos);
    EXPECT_EQ(Trimmed(screens.back()[0]), "grüß dich");
    EXPECT_NE(screens.back()[24].find("Bitte beliebige Taste drücken ...."), std::string::npos);
    // Esc in the field runs nothing and keeps the text.
    DosCommand(*ctx, tui, DosCommandColours{}, true, 519);
    EXPECT_EQ(ctx->DosCommandText, Cp("ECHO grüß dich"));
}

}  // namespace
}  // namespace kx
