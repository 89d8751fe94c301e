// Menu bar and pull-down geometry.
#include "tui/menu_geometry.h"

#include "platform/console/screen.h"

namespace kx {

// Works out where the bar, its titles and the pull-down boxes lie, from the title lengths and the
// settings alone, without drawing or keeping state. BarFits builds on BarWidth, and PullDownBoxOf
// on TitleColumn and PullDownTopRow. BarWidth and TitleColumn each add up lengths and gaps, so
// they must change together.
FrameChars MenuFrameChars(int style) {
    if (style >= 0 && style <= 4)
        return FrameCharsForStyle(style);
    auto c = static_cast<uint8_t>(style);
    return {c, c, c, c, c, c, c, c, c};
}

int BarWidth(const std::vector<MenuTitle>& titles, int gap) {
    // With a gap of 1, titles of 5 and 4 letters give 2 + 6 + 5 = 13.
    int width = gap + 1;
    for (const MenuTitle& t : titles) width += static_cast<int>(t.Text.size()) + gap;
    return width;
}

bool BarFits(const std::vector<MenuTitle>& titles, const MenuSettings& settings) {
    int last = settings.Left + BarWidth(titles, settings.Gap) - 1;
    if (settings.FrameStyle == 1 || settings.FrameStyle == 2)
        ++last;
    return last <= ScreenColumns;
}

int TitleColumn(const std::vector<MenuTitle>& titles, const MenuSettings& settings, int n) {
    int column = settings.Left + 1 + settings.Gap;
    for (int i = 0; i < n; ++i)
        column += static_cast<int>(titles[static_cast<std::size_t>(i)].Text.size()) + settings.Gap;
    return column;
}

int TitleRow(const MenuSettings& settings) {
    return settings.FrameStyle != 0 ? settings.Top + 1 : settings.Top;
}

int PullDownTopRow(const MenuSettings& settings) {
    return TitleRow(settings) + 1;
}

PullDownBox PullDownBoxOf(const std::vector<MenuTitle>& titles, const MenuSettings& settings,
                          int n) {
    const MenuTitle& title = titles[static_cast<std::size_t>(n)];
    PullDownBox box{};
    box.Left = n == 0 ? settings.Left + 1 : TitleColumn(titles, settings, n) - 3;
    box.Right = box.Left + static_cast<int>(title.WidestItem) + 3;
    // A box too far right is moved, not narrowed: 70 to 93 becomes 57 to 80.
    if (box.Right > ScreenColumns) {
        box.Left -= box.Right - ScreenColumns;
        box.Right = ScreenColumns;
    }
    box.Top = PullDownTopRow(settings);
    // A title without items still gets a box, just its two frame lines.
    box.Bottom = box.Top + static_cast<int>(title.Items.size()) + 1;
    return box;
}

}  // namespace kx
