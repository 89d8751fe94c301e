// The menu definition read from KOLLIX.DEF, its checks, and the pull-down menu engine that
// shows the bar, lets the user choose and returns the menu and item numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/text/text.h"
#include "tui/tui_state.h"

namespace kx {

class HeapModel;

// A title line begins with a backslash; this line alone ends the definition.
inline constexpr std::string_view MenuEndMarker = "\\\\";
inline constexpr std::size_t MenuDefinitionSlots = 255;

// The lines of the definition, at most 255, each at most 40 characters; the loader puts the
// end marker behind the last line it read.
struct MenuDefinition {
    std::vector<Text<40>> Lines;

    // The number of the end-marker line (lines read + 1); 0 for an empty definition.
    int MenuLineCount() const { return static_cast<int>(Lines.size()); }
    // Lines are counted from 1, as the main loop and the tools menu count them.
    Text<40>& Line(int n) { return Lines[static_cast<std::size_t>(n - 1)]; }
    const Text<40>& Line(int n) const { return Lines[static_cast<std::size_t>(n - 1)]; }
};

// The lines of the file as they were read (CP437, without line ends) turned into the
// definition: only quoted lines count, the quotes are taken off, the end marker follows.
MenuDefinition ParseMenuDefinition(const std::vector<std::string>& fileLines);

// Reads the definition from `path` (found by the caller; empty when found nowhere). When
// there is no such file the message box says so and false comes back: the program then ends
// with MenuFileMissingExitCode.
bool ReadMenuDefinitionFile(Tui& tui, Dos& dos, std::string_view path, MenuDefinition& def);
inline constexpr int MenuFileMissingExitCode = 5;
inline constexpr int MenuDefinitionExitCode = 12;

// The first digit, capital A..Z, Ä, Ö or Ü of the text and its position, or 0 when there is
// none: lower-case letters never serve.
uint8_t HotLetter(std::string_view text);
std::size_t HotLetterPosition(std::string_view text);  // npos when none

// One pull-down title of a parsed definition.
struct MenuTitle {
    std::string Text;
    std::vector<std::string> Items;
    std::size_t WidestItem = 0;
};

// The colours of the menu as attribute bytes (background * 16 + foreground, blink included).
struct MenuColours {
    uint8_t Normal = 0x20;    // titles and items
    uint8_t Hot = 0x21;       // the hot letter in them
    uint8_t TitleBar = 0x1E;  // the highlighted title
    uint8_t ItemBar = 0x4E;   // the highlighted item
    uint8_t Frame = 0x20;     // bar and pull-down frames
};

// How the engine looks and behaves; the main menu's values are the defaults.
struct MenuSettings {
    int Left = 1;        // column of the bar's left edge
    int Top = 2;         // row of the bar (of its top frame line when framed)
    int FrameStyle = 1;  // 0 blanks, 1..4 the line styles, any other value that character
    int Gap = 1;         // blanks between titles
    uint8_t LeftMarker = 16, RightMarker = 17;  // ► and ◄ around the highlighted item
    bool EscLeaves = true;                      // Esc and the right button may leave the menu
    bool EscLeavesAtOnce = false;  // Esc in an open pull-down leaves instead of closing it
    bool RestoreAtEnd = false;     // put the saved screen back when the menu ends
    int RestoreDepth = 13;         // a closing pull-down restores down to row Top + depth + 4
    MenuColours Colours;
    // Sees every key before the menu does: (key, current menu, current item or 0 while the
    // pull-down is closed). It may change the key; setting *Redraw ends the menu at once.
    std::function<void(uint8_t& key, int menu, int item)> KeyHook;
    // Called after a pull-down has been closed.
    std::function<void()> CloseHook;
    // The program's Redraw flag (may be null): the menu returns as soon as it is set.
    const bool* Redraw = nullptr;
    // Where the saved screen is taken from (null: always enough).
    HeapModel* Heap = nullptr;
    // Standard output for the definition messages (CP437); null writes nothing.
    std::function<void(std::string_view cp437)> StandardOutput;
};

// The outcome of checking a definition: the parsed titles, or the message that ends the
// program (empty when all is well).
struct MenuCheck {
    std::vector<MenuTitle> Titles;
    std::string Message;  // CP437
    bool ok() const { return Message.empty(); }
};
MenuCheck CheckMenuDefinition(const MenuDefinition& def, const MenuSettings& settings,
                              uint32_t freeHeapBytes);

// Shows the menu and lets the user choose. On entry menuNo 0 counts as 1, and an item other
// than 0 opens that menu's pull-down at once with the item highlighted. Returns with menuNo 0
// for leaving (Esc, Alt-X, F10), else the chosen menu and item (0 for a menu without items);
// when the key hook sets Redraw, with the numbers as they stand. A definition that fails its
// checks writes the message to standard output and ends the program with exit code 12.
void PullDownMenu(Tui& tui, const MenuDefinition& def, const MenuSettings& settings,
                  uint8_t& menuNo, uint8_t& menuItem);

}  // namespace kx
