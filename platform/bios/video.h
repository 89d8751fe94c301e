// BIOS video state of the virtual PC: the text mode (3 colour, 7 mono) and what follows from it.
#pragma once

#include <cstdint>

namespace kx {

struct BiosVideo {
    uint8_t mode = 3;  // the byte at 0040:0049

    static BiosVideo ForAdapter(bool mono) { return BiosVideo{mono ? uint8_t{7} : uint8_t{3}}; }
    bool IsMono() const { return mode == 7; }
    // The colour flag of the screen layer: anything but mode 7 shows colours.
    bool IsColour() const { return !IsMono(); }
    // Segment of the text screen memory.
    uint16_t ScreenSegment() const { return IsMono() ? 0xB000 : 0xB800; }
    // Scan lines of the normal (underline) cursor: 6..7 on a colour adapter, 12..13 in mode 7.
    uint8_t CursorStartLine() const { return IsMono() ? 12 : 6; }
    uint8_t CursorEndLine() const { return IsMono() ? 13 : 7; }
};

}  // namespace kx

namespace kx {

// The BIOS timer ticks (18.2 a second) since midnight for a time of day, as INT 1Ah reports.
uint32_t BiosTicksSinceMidnight(int hour, int minute, int second, int hundredths);

}  // namespace kx
