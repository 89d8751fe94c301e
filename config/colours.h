// The nineteen colour items every screen of KOLLIX is drawn in, and their defaults.
#pragma once

#include <array>
#include <cstdint>

#include "tui/input_help.h"
#include "tui/menu.h"

namespace kx {

// In the order of the colour file's record.
enum class ColourItem {
    Menu,            // menu bar titles and pull-down items
    MenuFrame,       // frames of the bar and the pull-downs
    HotLetter,       // hot letters of titles and items
    MenuBar,         // highlighted title
    SubmenuBar,      // highlighted item of a pull-down
    Background,      // the main screen's background character
    Heading,         // headings of the status panel
    Value,           // values of the status panel
    Compression,     // compression level and the routine menu's states
    Sfx,             // sfx and solid values
    StatusLines,     // title row and function-key rows
    ListFrame,       // frame of the list window and of dialog windows
    ListWindow,      // text of the list window
    ListBar,         // highlight bar of the list window, dialog prompts
    ListTitle,       // title of the list window
    DirFrame,        // frame of the directory window
    DirWindow,       // files in the directory window
    DirDirectories,  // directories in the directory window
    DirBar,          // highlight bar of the directory window
};
inline constexpr std::size_t ColourItemCount = 19;

// A foreground may carry the blink bit (128); backgrounds are 0..7.
struct ColourSet {
    std::array<ColourPair, ColourItemCount> Items{};

    ColourPair& operator[](ColourItem item) { return Items[static_cast<std::size_t>(item)]; }
    const ColourPair& operator[](ColourItem item) const {
        return Items[static_cast<std::size_t>(item)];
    }
    uint8_t Attr(ColourItem item) const {
        const ColourPair& p = (*this)[item];
        return static_cast<uint8_t>((p.Background & 7) * 16 + p.Foreground);
    }
};

// The colour screen's defaults, or the monochrome ones in video mode 7.
ColourSet DefaultColourSet(bool mono);

// The menu's colours taken from the set.
MenuColours MenuColoursFrom(const ColourSet& colours);

}  // namespace kx
