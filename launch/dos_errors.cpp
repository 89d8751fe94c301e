// The DOS error window.
#include "launch/dos_errors.h"

#include "platform/text/cp437.h"
#include "tui/message_box.h"

namespace kx {

void ShowDosError(Tui& tui, int code) {
    if (code == 0)
        return;
    Toolkit& tk = tui.Tk;
    CursorShape shape = tk.GetCursorShape();
    tk.SetCursorShape(CursorShape::Hidden);
    std::string text = DosErrorTexts(code) + "!";
    std::string line1 =
        Cp("  ■■■ DOS-Fehler Nr. ") + std::to_string(code) + Cp(" aufgetreten! ■■■  ") + MarkBlink;
    std::string line2 = " " + text + " ";
    MessageBox(tui, 11, line1, line2, "", 15, 14, 4, true, 0);
    // The shape read before hiding is put back, but a cursor that was already hidden comes back as
    // Normal, so the caller has a visible cursor after the window in either case.
    tk.SetCursorShape(shape == CursorShape::Hidden ? CursorShape::Normal : shape);
}

}  // namespace kx
