// DosShell, DosCommand, PromptWait, FlushKeyboard.
#include "launch/dos_shell.h"

#include "launch/swap.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"
#include "tui/input.h"
#include "tui/message_box.h"

namespace kx {

void DosShell(LaunchContext& ctx, Tui& tui, std::string_view command, bool swapAllowed,
              uint16_t swapMode) {
    Toolkit& tk = tui.Tk;
    std::string comspec = ctx.Environment.Get("COMSPEC").value_or("");
    std::string line;
    if (command.empty()) {
        tk.ResetTextWindow();
        tk.SetTextAttr(DefaultAttr);
        tk.ClrScr();
        bool mono = tk.GetConsole().IsMono();
        tk.SetTextAttr(MakeAttr(mono ? 7 : 2, 0));
        static constexpr std::string_view Banner[] = {
            "╒══════════════════════════════════════════╕",
            "│ ■■■ Zur Rückkehr geben Sie EXIT ein. ■■■ │",
            "╘══════════════════════════════════════════╛"};
        for (int i = 0; i < 3; ++i) {
            tk.GotoXY(13, 2 + i);
            tk.Write(Cp(Banner[i]));
        }
        tk.GotoXY(1, 5);
        tk.WriteLn();
        tk.SetTextAttr(DefaultAttr);
        tk.SetCursorShape(CursorShape::Normal);
        // COMSPEC is passed as an ordinary command line, so RunProgram splits it at the first
        // blank like typed input. With COMSPEC unset the line is empty, which RunProgram takes as
        // a call for the interactive processor.
        line = comspec;
    } else {
        // With COMSPEC C:\COMMAND.COM and the command DIR the line is C:\COMMAND.COM /C DIR.
        // RunProgram finds a dot and a backslash in the first word, takes it as the program file
        // and passes /C DIR as its parameters. It keeps 255 characters of the line, COMSPEC
        // included.
        line = comspec + " /C " + std::string(command);
    }
    RunProgram(ctx, line, swapAllowed, swapMode);
    // Has to follow the start directly, because it reads LaunchError, which the next RunProgram
    // overwrites.
    ShowNoSwapMedium(tui, ctx, swapMode);
}

void ShowNoSwapMedium(Tui& tui, const LaunchContext& ctx, uint16_t swapMode) {
    // A child's own status never reads 0x0101 here: a child ended by Ctrl-C gives 0x0100.
    if (ctx.LaunchError != swap_status::NoMedium)
        return;
    Toolkit& tk = tui.Tk;
    CursorShape shape = tk.GetCursorShape();
    tk.SetCursorShape(CursorShape::Hidden);
    // Picks the wording only; the search for a medium is already over. One of the two bits is
    // enough for the text that names EMS and XMS.
    const bool diskOnly = (swapMode & (swap_flag::SwapToEms | swap_flag::SwapToXms)) == 0;
    std::string line1 = Cp("  ■■■ Kein Platz zum Auslagern - nichts gestartet! ■■■  ") + MarkBlink;
    std::string line2 =
        Cp(diskOnly ? " Kein beschreibbares Verzeichnis für die Auslagerungsdatei gefunden "
                    : " Weder EMS noch XMS frei, kein beschreibbares Verzeichnis gefunden ");
    std::string line3 =
        Cp(" (TMP, TEMP, TEMP4DOS, TMPARC, aktuelles Verzeichnis, Hauptverzeichnis). ");
    MessageBox(tui, 10, line1, line2, line3, 15, 14, 4, true, 0);
    tk.SetCursorShape(shape == CursorShape::Hidden ? CursorShape::Normal : shape);
}

void DosCommand(LaunchContext& ctx, Tui& tui, const DosCommandColours& colours, bool swapAllowed,
                uint16_t swapMode) {
    Toolkit& tk = tui.Tk;
    tk.OpenWindow(2, 13, 78, 15, colours.FrameForeground, colours.FrameBackground, tui.FrameStyle);
    tk.WriteText(4, 14, colours.LabelForeground, colours.LabelBackground, " DOS-Befehl => ");
    std::string text = ctx.DosCommandText.str();
    InputText(tui, 19, 14, 57, text);
    std::size_t first = text.find_first_not_of(' ');
    // Leading blanks go, and a line of blanks alone becomes empty. An empty command is not refused
    // below: RunProgram then starts the interactive processor. The text is stored before the end
    // key is looked at, so what InputText left is kept after Esc as well.
    ctx.DosCommandText = first == std::string::npos ? std::string() : text.substr(first);
    tk.CloseWindow();
    uint8_t endKey = tui.LastEditKey;
    if (endKey == key::Esc || endKey == key::F10 || endKey == key::MouseRight)
        return;

    tk.ResetTextWindow();
    tk.SetTextAttr(colours.DosScreenAttr);
    tk.ClrScr();
    tk.SetCursorShape(CursorShape::Normal);
    RunProgram(ctx, ctx.DosCommandText.view(), swapAllowed, swapMode);
    ShowNoSwapMedium(tui, ctx, swapMode);
    tk.WriteLn();
    PromptWait(tk, colours.PromptForeground, colours.PromptBackground, 0);
}

uint8_t PromptWait(Toolkit& tk, int foreground, int background, int ms) {
    tk.SetCursorShape(CursorShape::Hidden);
    tk.WriteCentred(25, 1, 80, MakeAttr(foreground, background),
                    Cp("Bitte beliebige Taste drücken ...."));
    uint8_t key = 0;
    if (ms > 0) {
        // Counts in slices of 100 ms and stops at the first key: with ms 500 there are at most
        // five reads, after which key is still 0.
        for (int waited = 0; waited < ms && key == 0; waited += 100) {
            key = tk.ReadKeyTimeout(100);
        }
    } else {
        key = tk.ReadKeyNoMove();
    }
    tk.SetCursorShape(CursorShape::Normal);
    return UpperCaseGerman(key);
}

void FlushKeyboard(Toolkit& tk) {
    tk.FlushKeys();
}

}  // namespace kx
