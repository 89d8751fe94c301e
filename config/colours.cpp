// Default colours of the nineteen items.
#include "config/colours.h"

namespace kx {

ColourSet DefaultColourSet(bool mono) {
    // fg, bg in item order; the palette colours are fixed values on a colour screen.
    static constexpr uint8_t Colour[ColourItemCount][2] = {
        {0, 2}, {0, 2}, {1, 2}, {14, 1}, {14, 4}, {0, 5}, {1, 2}, {14, 1}, {14, 1}, {14, 4},
        {1, 3}, {1, 2}, {0, 2}, {15, 4}, {14, 1}, {7, 1}, {0, 7}, {1, 7},  {14, 4}};
    static constexpr uint8_t Mono[ColourItemCount][2] = {
        {7, 0}, {7, 0},  {15, 0}, {7, 0},  {0, 7},  {0, 7}, {0, 7}, {15, 0}, {15, 0}, {15, 7},
        {0, 7}, {15, 0}, {7, 0},  {15, 0}, {15, 0}, {0, 7}, {7, 0}, {15, 0}, {0, 7}};
    ColourSet set;
    const auto& table = mono ? Mono : Colour;
    for (std::size_t i = 0; i < ColourItemCount; ++i) set.Items[i] = {table[i][0], table[i][1]};
    return set;
}

MenuColours MenuColoursFrom(const ColourSet& colours) {
    MenuColours m;
    m.Normal = colours.Attr(ColourItem::Menu);
    m.Frame = colours.Attr(ColourItem::MenuFrame);
    m.Hot = colours.Attr(ColourItem::HotLetter);
    m.TitleBar = colours.Attr(ColourItem::MenuBar);
    m.ItemBar = colours.Attr(ColourItem::SubmenuBar);
    return m;
}

}  // namespace kx
