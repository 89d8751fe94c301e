// The routine menu on its prepared screen, and the unattended run of all sixteen routines.
#include "config/routines.h"
#include "platform/text/cp437.h"
#include "raropts/routine_run.h"
#include "tui/message_box.h"
#include "tui/screen_file.h"

namespace kx {

// Shows the routines with their two switches and runs one of them, or all in slot order, on a key.
// The menu page is drawn once on entry, and each pass of the key loop redraws just the labels and
// switch states, so a window opened over the page has to be closed again before the loop goes on.
// The clock's place is shared state, which the menu and its help page each save and put back.
// BatchRun is set only around the run of all routines.
void RunAllRoutines(Kollix& kx) {
    Toolkit& tk = kx.Tk();
    const ColourPair list = kx.Colours[ColourItem::ListWindow];
    kx.Routines.BatchRun = true;
    tk.OpenWindow(1, 1, ScreenColumns, ScreenRows, list.Foreground, list.Background, 0);
    for (int slot = 1; slot <= RoutineSlotCount; ++slot) RunRoutine(kx, slot);
    tk.CloseWindow();
    kx.Routines.BatchRun = false;
}

namespace {

void ShowRoutineHelp(Kollix& kx) {
    Toolkit& tk = kx.Tk();
    const ColourPair list = kx.Colours[ColourItem::ListWindow];
    const ClockPlace clock = kx.Clock;
    tk.OpenWindow(1, 1, ScreenColumns, ScreenRows, list.Foreground, list.Background, 0);
    kx.Clock.Column = 70;
    kx.Clock.Row = 2;
    kx.Clock.Foreground = 0;
    kx.Clock.Background = 7;
    ShowScreenPage(kx.Dos_, tk, kx.K.GenScreenFile.view(), 5);
    tk.ReadKeyNoMove();
    tk.CloseWindow();
    kx.Clock = clock;
}

void DrawRoutineStates(Kollix& kx) {
    KollixState& k = kx.K;
    Toolkit& tk = kx.Tk();
    const uint8_t label = MakeAttr(0, k.Colours.ColGreen);
    for (int slot = 1; slot <= RoutineSlotCount; ++slot) {
        int column = slot <= 8 ? 20 : 47;
        // Two columns of eight: slot 11 lands in column 47, row 7 + 10 % 8 = 9.
        int row = 7 + (slot - 1) % 8;
        tk.FastWrite(column, row, label,
                     RoutineLabel(kx.Routines.Slots[static_cast<std::size_t>(slot - 1)].view()));
    }
    const uint8_t state = kx.Colours.Attr(ColourItem::Compression);
    tk.FastWrite(13, 22, state, k.State.RoutineSubdirSwitch.view() == " -r" ? " ein " : " aus ");
    // A value other than empty or "-sfx" draws nothing here, and the S key leaves it unchanged
    // too.
    if (k.State.RoutineSfxSwitch.empty())
        tk.FastWrite(53, 22, state, " aus ");
    else if (k.State.RoutineSfxSwitch.view() == "-sfx")
        tk.FastWrite(53, 22, state, " ein ");
}

}  // namespace

void RoutineMenu(Kollix& kx) {
    KollixState& k = kx.K;
    Toolkit& tk = kx.Tk();
    if (k.RarExeMissing) {
        ShowFileNotFound(kx.Dialogs(), "RAR.EXE");
        return;
    }
    kx.Routines.BatchRun = false;
    if (k.RoutinesMissing) {
        tk.TextScreen().Clear(DefaultAttr);
        tk.WriteCentred(12, 1, ScreenColumns, MakeAttr(12, 0),
                        Cp("■■■ Keine Routinekonfiguration vorhanden! Abbruch! ■■■"));
        tk.ReadKeyTimeout(1000);
        return;
    }
    // Saved after the two early returns, which do not touch the clock.
    const ClockPlace clock = kx.Clock;
    ShowScreenPage(kx.Dos_, tk, k.GenScreenFile.view(), 1);
    for (;;) {
        // Set on each pass, so the clock has the menu's place and colours again after a command.
        kx.Clock.Column = 70;
        kx.Clock.Row = 2;
        kx.Clock.Foreground = k.Colours.ColYellow;
        kx.Clock.Background = k.Colours.ColBlue;
        DrawRoutineStates(kx);
        tk.SetCursorPos(45, 22);
        tk.SetCursorShape(CursorShape::Normal);
        // Upper-casing lets s, a and q work like S, A and Q.
        uint8_t key = UpperCaseGerman(tk.ReadKeyNoMove());
        tk.SetCursorShape(CursorShape::Hidden);
        if (key == key::Tab) {
            // The leading blank is part of the value; DrawRoutineStates compares with it.
            k.State.RoutineSubdirSwitch = k.State.RoutineSubdirSwitch.empty() ? " -r" : "";
        } else if (key == 'S' || key == key::ShiftTab) {
            if (k.State.RoutineSfxSwitch.empty())
                k.State.RoutineSfxSwitch = "-sfx";
            else if (k.State.RoutineSfxSwitch.view() == "-sfx")
                k.State.RoutineSfxSwitch.clear();
        } else if (key == 'A' || key == ShiftFunctionKey(2)) {
            RunAllRoutines(kx);
        } else if (key == key::F1) {
            ShowRoutineHelp(kx);
        } else if (key >= FunctionKey(2) && key <= FunctionKey(9)) {
            // F2 to F9 run slots 1 to 8: F4 gives 4 - 2 + 1 = 3.
            RunRoutine(kx, key - FunctionKey(2) + 1);
        } else if (key >= CtrlFunctionKey(2) && key <= CtrlFunctionKey(9)) {
            // Ctrl-F2 to Ctrl-F9 run slots 9 to 16: Ctrl-F5 gives 5 - 2 + 9 = 12.
            RunRoutine(kx, key - CtrlFunctionKey(2) + 9);
        } else if (key == key::Esc || key == 'Q' || key == key::MouseRight || key == key::F10) {
            tk.SetTextAttr(DefaultAttr);
            kx.Clock = clock;
            return;
        }
    }
}

}  // namespace kx
