// The frame characters of each window and menu frame style.
#pragma once

#include <cstdint>

namespace kx {

// In this order: top left, top right, bottom left, bottom right, T down, T up, T left,
// vertical, horizontal.
struct FrameChars {
    uint8_t topLeft, topRight, bottomLeft, bottomRight;
    uint8_t teeDown, teeUp, teeLeft;
    uint8_t vertical, horizontal;
};

// Styles 0..4 (blank, single, double, double vertical, double horizontal); 5..9 frame as 0..4
// (the shadow is the window's business); any other value is that character nine times.
FrameChars FrameCharsForStyle(int style);

}  // namespace kx
