// The main menu loop and the dispatch of menu items to their operations.
#include "core/main_loop.h"

#include "config/colour_file.h"
#include "config/main_config.h"
#include "config/routines.h"
#include "core/file_pick.h"
#include "core/main_screen.h"
#include "core/menu_setup.h"
#include "core/startup.h"
#include "launch/dos_errors.h"
#include "launch/dos_shell.h"
#include "platform/text/cp437.h"
#include "raropts/archive_view.h"
#include "raropts/rar_command.h"
#include "raropts/select_files.h"
#include "tools/file_ops.h"
#include "tui/input.h"
#include "tui/message_box.h"

namespace kx {
namespace {

// Runs the pull-down menu over the main screen and starts the operation behind the chosen item. A
// pass of MainMenuLoop draws the screen, lets PullDownMenu leave the choice in MenuNo and
// MenuItem, and hands it to Dispatch, whose true ends the loop. Function keys take another path:
// the key hook changes the state while the menu is open and may set Redraw. Item folds menu and
// item into one case label, 2 and 10 giving 210, which stays unique as long as item numbers are
// below 100.
constexpr int Item(int menu, int item) {
    return menu * 100 + item;
}

}  // namespace

void MainMenuLoop(Kollix& kx) {
    KollixState& k = kx.K;
    for (;;) {
        DrawMainScreen(kx);
        // Built anew on each pass, after the operation before it may have changed the state.
        MenuSettings settings = KollixMenuSettings(kx);
        settings.KeyHook = [&kx](uint8_t& key, int menu, int item) {
            FunctionKeyHandler(kx, key, menu, item);
        };
        PullDownMenu(kx.Dialogs(), kx.Menu, settings, k.MenuNo, k.MenuItem);
        // Tested before Dispatch, so a key that asked for a redraw does not also start the item
        // the menu stood on. The loop does not clear Redraw itself; the caller tells a redraw from
        // the end of the program by it.
        if (k.Redraw)
            return;
        if (Dispatch(kx, k.MenuNo, k.MenuItem))
            return;
    }
}

bool Dispatch(Kollix& kx, uint8_t menu, uint8_t item) {
    KollixState& k = kx.K;
    // Menu 0 is the menu bar left with F10, Alt-X or Esc.
    if (menu == 0)
        return true;
    switch (Item(menu, item)) {
        case Item(1, 1):
            ShowAbout(kx);
            break;
        case Item(2, 1):
            ChooseArchive(kx);
            break;
        case Item(2, 5): {
            // The clock steps aside for the window's frame while it is open.
            const ClockPlace clock = kx.Clock;
            // From the home place, column 71 and row 1, this gives row 0, which ShowClock does not
            // draw.
            --kx.Clock.Column;
            --kx.Clock.Row;
            PickFileLoop(kx);
            // Copying the whole place back also undoes changes made to position or colours in the
            // meantime, which counting up again would not.
            kx.Clock = clock;
            break;
        }
        case Item(2, 8):
            EditRoutines(kx);
            break;
        case Item(2, 2):
            SelectFiles(kx);
            break;
        case Item(2, 3):
            AskArchive(kx, false);
            break;
        case Item(2, 4):
            AskSourceAndSpec(kx, false, false);
            break;
        case Item(2, 6):
            EditRarVariable(kx);
            break;
        case Item(2, 7):
            EditSettings(kx);
            break;
        case Item(2, 9):
            EditColours(kx);
            break;
        case Item(2, 10):
            RunRarInterface(kx);
            break;
        case Item(2, 11):
            LoadOtherConfig(kx);
            break;
        case Item(3, 1):
            // The command letter is the mode F6 steps through: u, a, f or m.
            ArchiveCommand(kx, k.State.UpdateMode);
            break;
        case Item(4, 1):
            // Alt-F2 switches this letter between x, with paths, and e, without them.
            ArchiveCommand(kx, k.State.ExtractMode);
            break;
        case Item(4, 2):
            ExtractMarked(kx);
            break;
        case Item(4, 3):
            ArchiveCommand(kx, 'd');
            break;
        case Item(4, 4):
            DeleteMarked(kx);
            break;
        case Item(4, 5):
            ViewFiles(kx);
            break;
        case Item(4, 6):
            ViewMarked(kx);
            break;
        case Item(4, 7):
            PrintFiles(kx);
            break;
        case Item(5, 2):
            ListArchive(kx);
            break;
        case Item(5, 3):
            ListArchiveVerbose(kx);
            break;
        case Item(6, 1):
            TestArchive(kx);
            break;
        case Item(6, 8):
            RoutineMenu(kx);
            break;
        case Item(6, 9):
            RunAllRoutines(kx);
            break;
        case Item(9, 2):
            DosShell(kx.Launch, kx.Dialogs(), "", k.Switches.SwapAllowed, k.Switches.SwapMode);
            break;
        case Item(9, 3): {
            // The command prompt borrows the menu's colours, so it follows a change made in the
            // colour editor.
            const ColourSet& col = kx.Colours;
            DosCommandColours colours;
            colours.FrameForeground = col[ColourItem::MenuFrame].Foreground;
            colours.FrameBackground = col[ColourItem::MenuFrame].Background;
            colours.LabelForeground = col[ColourItem::SubmenuBar].Foreground;
            colours.LabelBackground = col[ColourItem::SubmenuBar].Background;
            colours.PromptForeground = col[ColourItem::MenuBar].Foreground;
            colours.PromptBackground = col[ColourItem::MenuBar].Background;
            DosCommand(kx.Launch, kx.Dialogs(), colours, k.Switches.SwapAllowed,
                       k.Switches.SwapMode);
            break;
        }
        case Item(9, 10):
            CreateDirectoryDialog(kx);
            break;
        case Item(9, 11):
            // The one item that can end the program; a refusal returns false and the main loop
            // goes on.
            return ConfirmLeaving(kx);
        default:
            // The operations of the other items join here as they land.
            break;
    }
    return false;
}

void RunRarInterface(Kollix& kx) {
    KollixState& k = kx.K;
    // Tested before the key is pushed; otherwise the F9 would stay in the buffer and reach the
    // menu as a keystroke.
    if (k.RarExeMissing) {
        ShowFileNotFound(kx.Dialogs(), "RAR.EXE");
        return;
    }
    // RAR finds F9 (scan code 43h, character 0) waiting in the keyboard buffer.
    kx.Pc.GetConsole().PushKey(key::F1 + 8);
    RunProgram(kx.Launch, k.RarExe.view(), k.Switches.SwapAllowed, k.Switches.SwapMode);
}

void CreateDirectoryDialog(Kollix& kx) {
    Tui& tui = kx.Dialogs();
    Toolkit& tk = kx.Tk();
    const ColourSet& col = kx.Colours;
    // Has to come before InputUpper, which then works with the dialog colours until this object
    // ends.
    DialogInput input(kx);
    tk.OpenWindow(2, 19, 78, 21, col[ColourItem::ListFrame].Foreground,
                  col[ColourItem::ListFrame].Background, kx.K.FrameStyle);
    std::string prompt = " Verzeichnis : ";
    tk.FastWrite(4, 20, col.Attr(ColourItem::ListBar), prompt);
    std::string name;
    // The field follows the prompt directly: 4 plus 15 characters is column 19.
    InputUpper(tui, 4 + static_cast<int>(prompt.size()), 20, 57, name);
    if (!IsAbortKey(tui.LastEditKey) && !name.empty()) {
        // A DosError that tests true is a failure; it is reported while the dialog is still open.
        // An aborted or empty entry creates nothing.
        if (DosError e = MakeDirectoryPath(kx.Dos_, name))
            ShowDosError(tui, e);
    }
    tk.CloseWindow();
}

bool ConfirmLeaving(Kollix& kx) {
    const BaseColours& c = kx.K.Colours;
    std::string title = Cp("  ■■■ Programm verlassen ■■■  ");
    // Added after Cp has run, so the mark is not converted along with the text.
    title += MarkBlueGrey;
    std::string question = "[J/N]";
    question += MarkBlink;
    uint8_t key = MessageBox(kx.Dialogs(), 11, title, "Wirklich aussteigen", question, 15,
                             c.ColYellow, c.ColBlue, false, 0);
    // The key is raised to upper case first, so a small j counts like J.
    return IsYesAnswer(UpperCaseGerman(key));
}

}  // namespace kx
