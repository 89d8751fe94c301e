// The pick list (a framed, scrolling list of text lines in which lines are marked) and the
// attribute picker (the 256 colour attributes as a 16 x 16 grid).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "tui/input_help.h"
#include "tui/tui_state.h"

namespace kx {

inline constexpr int MaxPickLines = 16383;

struct ListSettings {
    Text<7> CounterText = "     0";
    int Column = 0;  // 0 centres the window
    int TopRow = 3;  // 0 means 7
    bool ColumnIsLeft = true;
    int VisibleLines = 19;  // 0 means 10
    int TextWidth = 47;     // 0: the longest line + 1
    bool EscAllowed = true;
    uint8_t FrameStyle = 1;
    ColourPair Frame{1, 2};
    uint8_t HotLetter = 0;  // foreground, on the list background
    ColourPair List{0, 2};
    ColourPair Bar{15, 4};
    ColourPair TitleColours{14, 1};
    uint8_t LeftMarker = 16, RightMarker = 17, MarkChar = 251;
    bool MarkingAllowed = true;
    bool ShowCounter = true;
    KeySet ExitKeys = MakeKeySet({key::Enter, key::Esc, key::MouseLeft, key::AltX, key::F10});
    KeySet MarkKeys = MakeKeySet({key::Tab, ' ', key::MouseRight});
    // Sees every key before the list does and may change it.
    std::function<void(uint8_t& key)> HelpHook;
    // CP437; set by the caller before the list, cleared after.
    std::string Title, BottomText;
};

struct PickResult {
    uint8_t PickLastKey = 0;
    std::vector<bool> PickMarks;  // mark of line n at index n - 1
    int PickCurrent = 1;
    int MarkedCount() const;
};

// KOLLIX's list settings without a colour file (the grey forms in video mode 7).
ListSettings KollixListSettings(bool mono, uint8_t frameStyle);

// The first digit, capital letter or one of Ç Ä Å É Æ Ö Ü Ñ of a line, and where it stands;
// npos when there is none.
std::size_t ListHotLetterPosition(std::string_view line);

// Shows the lines (CP437, 1..MaxPickLines of them) and returns when an exit key ends the
// list; the counter text of the settings follows the marks.
void PickList(Tui& tui, ListSettings& settings, const std::vector<std::string>& lines,
              PickResult& result);

// The list's F1 window; other keys pass unchanged.
void ListHelp(Tui& tui, uint8_t& key);

struct AttributePickColours {
    ColourPair Frame{0, 2};  // the menu frame's colours
    ColourPair List{0, 2};   // the attribute line
};

// One attribute from the grid, starting on attribute 7. Esc or the right button set
// `skipped` (keep the old colour); F10 sets tui.EditAborted and leaves the window open for
// the caller to close.
uint8_t PickAttribute(Tui& tui, const AttributePickColours& colours, std::string_view caption,
                      int foreground, int background, bool& skipped);

// The grid cursor's movement: the next attribute after the key.
uint8_t MoveAttributeCursor(uint8_t attr, uint8_t key);

}  // namespace kx
