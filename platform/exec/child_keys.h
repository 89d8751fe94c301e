// What a key of the PC's keyboard sends to a program on the child terminal.
#pragma once

#include <cstdint>

namespace kx {

// Either a named key of the terminal with modifiers, or a character (Unicode) with modifiers.
struct ChildKey {
    enum class Kind : uint8_t { None, Named, Character };
    Kind kind = Kind::None;
    int namedKey = 0;  // a VTermKey
    char32_t character = 0;
    unsigned modifiers = 0;  // VTermModifier bits: Shift 1, Alt 2, Ctrl 4
};

// The one-byte key codes overlap: 148 is both Alt-T and ö. Letters a German keyboard types
// (ä ö ü Ä Ö Ü ß and the accented letters) go as characters, the other extended codes as the
// keys they stand for, everything else as its CP437 character.
ChildKey ChildKeyFor(uint8_t keyCode);

}  // namespace kx
