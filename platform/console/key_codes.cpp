// From BIOS scan codes and named keys with modifiers to the one-byte key codes.
#include "platform/console/key_codes.h"

#include <array>

namespace kx {
namespace {

// Scan codes as the enhanced keyboard BIOS returns them: plain/shift, ctrl, alt; 0 = none.
struct ScanRow {
    uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ScanRow, 22> NamedScans = {{
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},  // F1-F3
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},  // F4-F6
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},  // F7-F9
    {0x44, 0x5D, 0x67, 0x71},                                                      // F10
    {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},                            // F11 F12
    {0x47, 0x47, 0x77, 0x97}, {0x48, 0x48, 0x8D, 0x98}, {0x49, 0x49, 0x84, 0x99},  // Home Up PgUp
    {0x4B, 0x4B, 0x73, 0x9B}, {0x4D, 0x4D, 0x74, 0x9D}, {0x4F, 0x4F, 0x75, 0x9F},  // Left Rt End
    {0x50, 0x50, 0x91, 0xA0}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},  // Down PgDn Ins
    {0x53, 0x53, 0x93, 0xA3},                                                      // Del
}};

// Alt + letter: the scan code of the letter's key, 'A'..'Z'.
constexpr std::array<uint8_t, 26> LetterScans = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

}  // namespace

std::optional<uint8_t> ExtendedKeyCode(uint8_t s) {
    if ((s >= 15 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
        (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 || s == 77 ||
        (s >= 79 && s <= 127)) {
        return static_cast<uint8_t>(s + 128);
    }
    if (s >= 128 && s <= 140)
        return static_cast<uint8_t>(s + 6);
    return std::nullopt;
}

std::optional<uint8_t> NamedKeyCode(NamedKey key, unsigned modifiers) {
    bool shift = modifiers & ModShift, alt = modifiers & ModAlt, ctrl = modifiers & ModCtrl;
    switch (key) {
        case NamedKey::Tab:
            if (alt || ctrl)
                return std::nullopt;  // Alt-Tab A5h, Ctrl-Tab 94h: not reported
            return shift ? ExtendedKeyCode(0x0F) : std::optional<uint8_t>(9);
        case NamedKey::Enter:
            if (alt)
                return std::nullopt;  // Alt-Enter 1Ch
            return ctrl ? 10 : 13;    // Ctrl-Enter gives LF
        case NamedKey::Esc:
            if (alt)
                return std::nullopt;  // Alt-Esc 01h
            return 27;
        case NamedKey::Backspace:
            if (alt)
                return std::nullopt;  // Alt-Backspace 0Eh
            return 8;
        default:
            break;
    }
    const ScanRow& row = NamedScans[static_cast<std::size_t>(key)];
    uint8_t scanCode = alt ? row.alt : ctrl ? row.ctrl : shift ? row.shift : row.plain;
    return ExtendedKeyCode(scanCode);
}

std::optional<uint8_t> AltKeyCode(char ch) {
    if (ch >= 'a' && ch <= 'z')
        ch = static_cast<char>(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z')
        return ExtendedKeyCode(LetterScans[ch - 'A']);
    if (ch >= '1' && ch <= '9')
        return ExtendedKeyCode(static_cast<uint8_t>(0x78 + ch - '1'));
    if (ch == '0')
        return ExtendedKeyCode(0x81);
    if (ch == '-')
        return ExtendedKeyCode(0x82);
    if (ch == '=')
        return ExtendedKeyCode(0x83);
    return std::nullopt;
}

}  // namespace kx
