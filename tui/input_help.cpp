// The input help window.
#include "tui/input_help.h"

#include "tui/screen_file.h"

namespace kx {

int InputHelpPage(uint8_t menuNo, uint8_t menuItem) {
    if (menuNo != 2)
        return 0;
    if (menuItem == 6)
        return 6;
    if (menuItem == 7)
        return 5;
    return 0;
}

void ShowInputHelp(Tui& tui, Dos& dos, std::string_view genScreenFile, int page,
                   ColourPair listColours) {
    Toolkit& tk = tui.Tk;
    tk.OpenWindow(1, 1, ScreenColumns, ScreenRows, listColours.Foreground, listColours.Background,
                  tui.FrameStyle);
    // Page 0 leaves the window empty, but it still waits for a key below.
    if (page > 0)
        ShowScreenPage(dos, tk, genScreenFile, page);
    tk.SetCursorShape(CursorShape::Hidden);
    tk.ReadKeyNoMove();
    tk.CloseWindow();
    // When F1 in EditLine led here, the next pass there sets its own cursor shape and position
    // again, so this one does not last.
    tk.SetCursorShape(CursorShape::Normal);
}

}  // namespace kx
