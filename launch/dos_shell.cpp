// DosShell, DosCommand, PromptWait, FlushKeyboard.
#include "launch/dos_shell.h"

#include "platform/text/cp437.h"
#include "platform/text/text.h"
#include "tui/input.h"

namespace kx {

void DosShell(LaunchContext& ctx, Toolkit& tk, std::string_view command, bool swapAllowed,
              uint16_t swapMode) {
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
        line = comspec;
    } else {
        line = comspec + " /C " + std::string(command);
    }
    RunProgram(ctx, line, swapAllowed, swapMode);
}

void DosCommand(LaunchContext& ctx, Tui& tui, const DosCommandColours& colours, bool swapAllowed,
                uint16_t swapMode) {
    Toolkit& tk = tui.Tk;
    tk.OpenWindow(2, 13, 78, 15, colours.FrameForeground, colours.FrameBackground, tui.FrameStyle);
    tk.WriteText(4, 14, colours.LabelForeground, colours.LabelBackground, " DOS-Befehl => ");
    std::string text = ctx.DosCommandText.str();
    InputText(tui, 19, 14, 57, text);
    std::size_t first = text.find_first_not_of(' ');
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
    tk.WriteLn();
    PromptWait(tk, colours.PromptForeground, colours.PromptBackground, 0);
}

uint8_t PromptWait(Toolkit& tk, int foreground, int background, int ms) {
    tk.SetCursorShape(CursorShape::Hidden);
    tk.WriteCentred(25, 1, 80, MakeAttr(foreground, background),
                    Cp("Bitte beliebige Taste drücken ...."));
    uint8_t key = 0;
    if (ms > 0) {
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
