// Framed windows: saving what lies beneath (shadow area and cursor included), frame, shadow,
// and putting it all back.
#include <algorithm>
#include <cstdio>

#include "platform/text/cp437.h"
#include "platform/toolkit/toolkit.h"

namespace kx {

void Toolkit::OpenWindow(int left, int top, int right, int bottom, int frameColour,
                         int backgroundColour, int frameStyle) {
    Screen& s = TextScreen();
    if (OpenWindowCount() >= MaxWindows) {
        // The save areas are a fixed table: an eleventh window is a program error.
        std::string text = Cp("Fehler im Fenstersystem: mehr als 10 Fenster geöffnet");
        s.Fill(1, ScreenRows, ScreenColumns, ScreenRows, ' ', 0x4F);
        s.Write(1, ScreenRows, text, 0x4F);
        std::fprintf(stderr, "%s\n", Cp437ToUtf8(text).c_str());
        console_.EndProgram(WindowLimitExitCode);
    }
    bool shadow = frameStyle >= 5 && frameStyle <= 9 && left > 1;
    SavedWindow saved;
    saved.beneath = s.SaveRegion(left, top, right + (shadow ? 1 : 0), bottom + (shadow ? 1 : 0));
    saved.cursorColumn = s.CursorColumn();
    saved.cursorRow = s.CursorRow();
    saved.cursorShape = s.Cursor();
    windows_.push_back(std::move(saved));

    uint8_t attr = MakeAttr(frameColour, backgroundColour);
    FrameChars f = FrameCharsForStyle(frameStyle);
    s.Fill(left, top, right, bottom, ' ', attr);
    if (right > left && bottom > top) {
        for (int col = left + 1; col < right; ++col) {
            s.Put(col, top, f.horizontal, attr);
            s.Put(col, bottom, f.horizontal, attr);
        }
        for (int row = top + 1; row < bottom; ++row) {
            s.Put(left, row, f.vertical, attr);
            s.Put(right, row, f.vertical, attr);
        }
        s.Put(left, top, f.topLeft, attr);
        s.Put(right, top, f.topRight, attr);
        s.Put(left, bottom, f.bottomLeft, attr);
        s.Put(right, bottom, f.bottomRight, attr);
    }
    if (shadow) {
        // The shadow darkens what lies there: the characters stay, the attribute becomes 8.
        s.FillAttr(right + 1, top + 1, right + 1, bottom + 1, ShadowAttr);
        s.FillAttr(left + 1, bottom + 1, right + 1, bottom + 1, ShadowAttr);
    }
}

void Toolkit::CloseWindow() {
    if (windows_.empty())
        return;
    SavedWindow& w = windows_.back();
    Screen& s = TextScreen();
    s.RestoreRegion(w.beneath);
    s.SetCursor(w.cursorColumn, w.cursorRow);
    s.SetCursorShape(w.cursorShape);
    windows_.pop_back();
}

}  // namespace kx
