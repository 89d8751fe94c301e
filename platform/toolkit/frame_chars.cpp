// The frame character table: blank, single, double and the two mixed line styles.
#include "platform/toolkit/frame_chars.h"

#include <array>

namespace kx {
namespace {

// CP437: top left, top right, bottom left, bottom right, T down, T up, T left, vertical,
// horizontal.
constexpr std::array<FrameChars, 5> Styles = {{
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // blank
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC2, 0xC1, 0xB4, 0xB3, 0xC4},  // ┌ ┐ └ ┘ ┬ ┴ ┤ │ ─
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCB, 0xCA, 0xB9, 0xBA, 0xCD},  // ╔ ╗ ╚ ╝ ╦ ╩ ╣ ║ ═
    {0xD6, 0xB7, 0xD3, 0xBD, 0xD2, 0xD0, 0xB6, 0xBA, 0xC4},  // ╓ ╖ ╙ ╜ ╥ ╨ ╢ ║ ─
    {0xD5, 0xB8, 0xD4, 0xBE, 0xD1, 0xCF, 0xB5, 0xB3, 0xCD},  // ╒ ╕ ╘ ╛ ╤ ╧ ╡ │ ═
}};

}  // namespace

FrameChars FrameCharsForStyle(int style) {
    if (style >= 0 && style <= 9)
        return Styles[static_cast<std::size_t>(style % 5)];
    auto c = static_cast<uint8_t>(style);
    return {c, c, c, c, c, c, c, c, c};
}

}  // namespace kx
