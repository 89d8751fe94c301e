// The nineteen colour items (until the colour file's own records land beside it).
#pragma once

#include <array>
#include <cstdint>

#include "tui/input_help.h"

namespace kx {

// Gives each coloured part of the screen a foreground and background pair. The enumerators index
// ColourSet::Items and, by position, the rows of both default tables, so their order,
// ColourItemCount and the tables must change together. DefaultColourSet fills a set from the mono
// or colour table.
enum class ColourItem {
    Menu, MenuFrame, HotLetter, MenuBar, SubmenuBar, Background, Heading, Value, Compression,
    Sfx, StatusLines, ListFrame, ListWindow, ListBar, ListTitle, DirFrame, DirWindow,
    DirDirectories, DirBar,
};
inline constexpr std::size_t ColourItemCount = 19;

struct ColourSet {
    std::array<ColourPair, ColourItemCount> Items{};
    ColourPair& operator[](ColourItem item) { return Items[static_cast<std::size_t>(item)]; }
    const ColourPair& operator[](ColourItem item) const {
        return Items[static_cast<std::size_t>(item)];
    }
    // The background keeps three bits, so it cannot reach the attribute's top bit: foreground 14
    // on background 1 gives 1 * 16 + 14 = 30.
    uint8_t Attr(ColourItem item) const {
        const ColourPair& p = (*this)[item];
        return static_cast<uint8_t>((p.Background & 7) * 16 + p.Foreground);
    }
};

inline ColourSet DefaultColourSet(bool mono) {
    static constexpr uint8_t Colour[ColourItemCount][2] = {
        {0, 2}, {0, 2}, {1, 2},  {14, 1}, {14, 4}, {0, 5}, {1, 2},  {14, 1}, {14, 1}, {14, 4},
        {1, 3}, {1, 2}, {0, 2},  {15, 4}, {14, 1}, {7, 1}, {0, 7},  {1, 7},  {14, 4}};
    static constexpr uint8_t Mono[ColourItemCount][2] = {
        {7, 0}, {7, 0}, {15, 0}, {7, 0},  {0, 7},  {0, 7}, {0, 7},  {15, 0}, {15, 0}, {15, 7},
        {0, 7}, {15, 0}, {7, 0}, {15, 0}, {15, 0}, {0, 7}, {7, 0},  {15, 0}, {0, 7}};
    ColourSet set;
    const auto& table = mono ? Mono : Colour;
    for (std::size_t i = 0; i < ColourItemCount; ++i) set.Items[i] = {table[i][0], table[i][1]};
    return set;
}

}  // namespace kx
