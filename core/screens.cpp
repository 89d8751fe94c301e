// KOLLIX's own small screens: the switch help, the about box, the memory message and the
// wait for a key with its screen saver.
#include <random>

#include "core/help_text.h"
#include "core/startup.h"
#include "platform/text/cp437.h"
#include "tui/message_box.h"

namespace kx {

// Draws full-screen texts and message windows with the toolkit and waits for the user. ShowHelp
// needs no more than a Toolkit, because KollixMain calls it before StartUp has prepared anything
// else. The other functions take their colours and numbers from the shared state in kx.K, and the
// wait for a key puts back the screen and cursor it changed.
void ShowHelp(Toolkit& tk) {
    tk.ResetTextWindow();
    tk.ClrScr();
    tk.Write(Cp("Kommandozeilenparameter für KOLLIX.EXE :"));
    tk.WriteLn();
    // The window starts at row 3, below the heading, and the list is split at FirstHelpPageLines
    // into two pages.
    tk.TextWindow(1, 3, ScreenColumns, ScreenRows);
    auto lines = SwitchHelpLines();
    for (std::size_t i = 0; i < FirstHelpPageLines; ++i) tk.WriteLn(Cp(lines[i].Line));
    tk.Write(Cp("\r\n  Bitte Taste drücken..."));
    // Moving the mouse is no key here, as in the about box.
    tk.ReadKeyNoMove();
    tk.ClrScr();
    for (std::size_t i = FirstHelpPageLines; i < lines.size(); ++i) tk.WriteLn(Cp(lines[i].Line));
    tk.ResetTextWindow();
    tk.GotoXY(1, 24);
}

void ShowAbout(Kollix& kx) {
    const KollixState& k = kx.K;
    const BaseColours& c = k.Colours;
    Toolkit& tk = kx.Tk();
    tk.OpenWindow(10, 5, 70, 23, c.ColYellow, c.ColBlue, k.FrameStyle);
    tk.WriteCentred(6, 11, 69, MakeAttr(c.ColRed, 7), Cp("■■■ Kollix, Version 4.00 ■■■"));
    uint8_t info = MakeAttr(c.ColYellow, c.ColBlue);
    tk.WriteCentred(19, 11, 69, info,
                    Cp("Benötigter Speicher : ") + std::to_string(RequiredMemory) + " Bytes");
    tk.WriteCentred(20, 11, 69, info,
                    Cp("Freier Speicher     : ") + std::to_string(k.FreeMemory) + " Bytes");
    tk.WriteCentred(22, 11, 69, MakeAttr(c.ColBlue, 7), Cp("■■■ Bitte Taste drücken... ■■■"));
    tk.ReadKeyNoMove();
    tk.CloseWindow();
}

void ShowMemoryError(Kollix& kx, bool withNumbers) {
    const BaseColours& c = kx.K.Colours;
    std::string title = Cp("  Speicherallozierungsfehler! Kann nicht weiterarbeiten.  ");
    title += MarkBlink;
    // Without numbers both lines stay empty and the box shows the title alone.
    std::string free, needed;
    if (withNumbers) {
        free = Cp(" Freier Speicher     : ") + std::to_string(kx.K.FreeMemory) + " Bytes";
        needed = Cp(" Benötigter Speicher : ") + std::to_string(RequiredMemory) + " Bytes";
    }
    MessageBox(kx.Dialogs(), 12, title, free, needed, c.ColYellow, c.ColYellow, c.ColRed, true,
               0);
}

bool MouseButtonDown(Kollix& kx) {
    if (kx.K.Switches.SaverIgnoresMouse) return false;
    return kx.Tk().MouseButtonDown();
}

// The screen saver, when switched on, takes the place of the prompt line and runs until a key or
// an accepted button ends it; colours and timeoutMs matter just for the prompt line. There a
// timeout of 0 or less means waiting without a limit.
void WaitKeyOrSaver(Kollix& kx, int foreground, int background, int timeoutMs) {
    Toolkit& tk = kx.Tk();
    CursorShape shape = tk.GetCursorShape();
    tk.SetCursorShape(CursorShape::Hidden);
    if (kx.K.Switches.ScreenSaver) {
        // The image must be taken before the screen is cleared, as it is what SetImage puts back
        // at the end.
        ScreenImage before = tk.TextScreen().Image();
        tk.TextScreen().Clear(0x00);
        // The fixed seed makes the prompt take the same path over the screen each time.
        std::minstd_rand random(12345);
        std::string text = Cp("Bitte Taste drücken...");
        // The 100 ms between two prompts are a timed wait for a key, so a key ends the saver
        // at once; buttons count unless the saver ignores the mouse.
        for (;;) {
            // Columns run from 1 to 55 and the prompt is 22 characters long, so it ends at column
            // 76 at the latest and does not wrap. Rows run from 1 to 23.
            int column = 1 + static_cast<int>(random() % 55);
            int row = 1 + static_cast<int>(random() % 23);
            tk.FastWrite(column, row, MakeAttr(7, 0), text);
            uint8_t key = tk.ReadKeyTimeout(100);
            // The blanks must be as many as the prompt has characters, or parts of it stay on the
            // screen.
            tk.FastWrite(column, row, 0x00, std::string(22, ' '));
            bool button = key == key::MouseLeft || key == key::MouseRight;
            if (key != 0 && !(button && kx.K.Switches.SaverIgnoresMouse)) break;
            if (MouseButtonDown(kx)) break;
            tk.ReleaseTimeSlice();
        }
        if (!kx.K.Switches.SaverIgnoresMouse) tk.ResetMouse();
        tk.TextScreen().SetImage(before);
    } else {
        std::string line = Cp("Bitte beliebige Taste drücken ....");
        tk.FillArea(1, 25, ScreenColumns, 25, ' ', MakeAttr(foreground, background));
        tk.WriteCentred(25, 1, ScreenColumns, MakeAttr(foreground, background), line);
        if (timeoutMs > 0)
            tk.ReadKeyTimeout(timeoutMs);
        else
            tk.ReadKeyNoMove();
    }
    // Input still waiting is dropped, so that it does not reach whatever reads keys next.
    tk.FlushKeys();
    tk.SetCursorShape(shape);
}

}  // namespace kx
