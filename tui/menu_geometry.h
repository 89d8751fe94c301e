// Where the menu bar, its titles and the pull-down boxes lie on the screen, and which
// characters frame them.
#pragma once

#include <vector>

#include "platform/toolkit/frame_chars.h"
#include "tui/menu.h"

namespace kx {

// Styles 0..4 are the line styles; any other value is that character everywhere (unlike the
// window styles, 5..9 are characters here).
FrameChars MenuFrameChars(int style);

// gap + 1 + the sum of (title length + gap): the bar spans columns Left .. Left + width.
int BarWidth(const std::vector<MenuTitle>& titles, int gap);
// Left + width - 1, plus one for the frame styles 1 and 2, must stay within 80 columns.
bool BarFits(const std::vector<MenuTitle>& titles, const MenuSettings& settings);
// The column title n (0-based) starts at.
int TitleColumn(const std::vector<MenuTitle>& titles, const MenuSettings& settings, int n);
// The row the titles stand on, and the row of the pull-downs' top frame line below it.
int TitleRow(const MenuSettings& settings);
int PullDownTopRow(const MenuSettings& settings);

struct PullDownBox {
    int Left, Right, Top, Bottom;  // frame lines included
};
PullDownBox PullDownBoxOf(const std::vector<MenuTitle>& titles, const MenuSettings& settings,
                          int n);

}  // namespace kx
