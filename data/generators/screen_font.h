// The screen font source: glyph sheets, accent composition and the generated glyph families.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

constexpr int GlyphRows = 16;
constexpr std::size_t ScreenFontBytes = 256 * GlyphRows;

// One pattern: a byte per row, the most significant bit is the leftmost pixel.
using Glyph = std::array<uint8_t, GlyphRows>;

struct ScreenFont {
    std::array<std::optional<Glyph>, 256> byCode;
    std::map<std::string, Glyph> byName;  // helpers that are no code of their own ("i.dotless")
};

// Sheets: a line "glyphs T1 T2 ..." followed by 16 rows holding one 8-character pattern per
// token ('#' ink, '.' paper), separated by one blank. A token is one character (its CP437
// code), "0xNN", or a name of letters and dots for a helper glyph.
bool ReadGlyphSheet(std::string_view text, std::string_view sourceName, ScreenFont& font,
                    std::string& error);

// Accent marks ("mark NAME above|below HEIGHT" + rows) and compositions
// ("compose TOKEN BASE MARK"): the mark sits one row above the base letter's top ink (closer
// when the cell has no room) or directly below its lowest ink.
bool ReadComposeTable(std::string_view text, std::string_view sourceName, ScreenFont& font,
                      std::string& error);

// Box drawing B3h-DAh, shades B0h-B2h, blocks DBh-DFh, the square FEh and the blanks 00h and
// FFh, drawn from rules rather than by hand.
bool DrawGeneratedGlyphs(ScreenFont& font, std::string& error);

// Arms of a box-drawing code: 0 none, 1 single, 2 double; false for other codes.
struct BoxArms {
    int up = 0, down = 0, left = 0, right = 0;
};
std::optional<BoxArms> BoxArmsOf(uint8_t code);
Glyph DrawBoxGlyph(const BoxArms& arms);

// The 4096-byte file; false with the missing codes named when a code has no pattern.
bool SerializeScreenFont(const ScreenFont& font, std::string& bytes, std::string& error);

}  // namespace kx
