// CRT-style stream output: a text window, a text attribute and a cursor that writes, wraps
// and scrolls inside it.
#include <algorithm>

#include "platform/toolkit/toolkit.h"

namespace kx {

// Stream output keeps no cursor of its own: the methods move the screen's absolute cursor and work
// out window-relative positions from winLeft_ and winTop_. Write turns each byte into a control
// action or a cell at the cursor. A line feed and the wrap at the right edge both go through
// NewLine, which scrolls on the bottom row. TextWindow sets the bounds the others obey and puts
// the cursor home.
void Toolkit::TextWindow(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > ScreenColumns || bottom > ScreenRows || left > right ||
        top > bottom) {
        return;  // as the CRT unit did: an impossible window is ignored
    }
    winLeft_ = left;
    winTop_ = top;
    winRight_ = right;
    winBottom_ = bottom;
    GotoXY(1, 1);
}

void Toolkit::ClrScr() {
    TextScreen().Fill(winLeft_, winTop_, winRight_, winBottom_, ' ', textAttr_);
    GotoXY(1, 1);
    console_.Present();
}

void Toolkit::ClrEol() {
    Screen& s = TextScreen();
    // Fills up to the window's right edge, not the screen's, and leaves the cursor where it is.
    s.Fill(s.CursorColumn(), s.CursorRow(), winRight_, s.CursorRow(), ' ', textAttr_);
    console_.Present();
}

void Toolkit::GotoXY(int x, int y) {
    // In a window starting at column 10, x = 1 is column 10. A target outside the window is
    // ignored, not clamped.
    int column = winLeft_ + x - 1, row = winTop_ + y - 1;
    if (x < 1 || y < 1 || column > winRight_ || row > winBottom_)
        return;
    TextScreen().SetCursor(column, row);
}

int Toolkit::WhereX() const {
    return console_.TextScreen().CursorColumn() - winLeft_ + 1;
}
int Toolkit::WhereY() const {
    return console_.TextScreen().CursorRow() - winTop_ + 1;
}

void Toolkit::NewLine() {
    Screen& s = TextScreen();
    if (s.CursorRow() >= winBottom_) {
        s.Scroll(winLeft_, winTop_, winRight_, winBottom_, 1, textAttr_);
        // The column is kept, so a bare line feed moves straight down; WriteLn sends the "\r" as
        // well.
        s.SetCursor(s.CursorColumn(), winBottom_);
    } else {
        s.SetCursor(s.CursorColumn(), s.CursorRow() + 1);
    }
}

void Toolkit::Write(std::string_view cp437) {
    Screen& s = TextScreen();
    // The cursor may stand outside the window (moved by absolute positioning): start inside.
    if (s.CursorColumn() < winLeft_ || s.CursorColumn() > winRight_ || s.CursorRow() < winTop_ ||
        s.CursorRow() > winBottom_) {
        s.SetCursor(std::clamp(s.CursorColumn(), winLeft_, winRight_),
                    std::clamp(s.CursorRow(), winTop_, winBottom_));
    }
    for (char ch : cp437) {
        auto c = static_cast<uint8_t>(ch);
        switch (c) {
            case '\r':
                s.SetCursor(winLeft_, s.CursorRow());
                break;
            case '\n':
                NewLine();
                break;
            case '\b':
                if (s.CursorColumn() > winLeft_)
                    s.SetCursor(s.CursorColumn() - 1, s.CursorRow());
                break;
            case '\a':
                console_.Bell();
                break;
            default:
                s.Put(s.CursorColumn(), s.CursorRow(), c, textAttr_);
                // The wrap comes at once, not with the next character: text that exactly fills the
                // bottom row has already scrolled the window.
                if (s.CursorColumn() >= winRight_) {
                    s.SetCursor(winLeft_, s.CursorRow());
                    NewLine();
                } else {
                    s.SetCursor(s.CursorColumn() + 1, s.CursorRow());
                }
                break;
        }
    }
    console_.Present();
}

void Toolkit::WriteLn(std::string_view cp437) {
    Write(cp437);
    Write("\r\n");
}

}  // namespace kx
