// What terminals send for the keys without a character: xterm, the Linux console and rxvt.
#include <array>

#include "platform/console/key_decoder.h"

namespace kx {
namespace {

struct TildeEntry {
    int number;
    NamedKey key;
    unsigned modifiers;
};

// "CSI n ~" as xterm (VT220 style) sends it; Home/End also as 1/4 (Linux console, tmux) and
// 7/8 (rxvt); F1-F5 also as 11-15 (rxvt, old xterm).
constexpr std::array<TildeEntry, 28> TildeKeys = {{
    {1, NamedKey::Home, 0},
    {2, NamedKey::Ins, 0},
    {3, NamedKey::Del, 0},
    {4, NamedKey::End, 0},
    {5, NamedKey::PgUp, 0},
    {6, NamedKey::PgDn, 0},
    {7, NamedKey::Home, 0},
    {8, NamedKey::End, 0},
    {11, NamedKey::F1, 0},
    {12, NamedKey::F2, 0},
    {13, NamedKey::F3, 0},
    {14, NamedKey::F4, 0},
    {15, NamedKey::F5, 0},
    {17, NamedKey::F6, 0},
    {18, NamedKey::F7, 0},
    {19, NamedKey::F8, 0},
    {20, NamedKey::F9, 0},
    {21, NamedKey::F10, 0},
    {23, NamedKey::F11, 0},
    {24, NamedKey::F12, 0},
    // F13..F20 of the VT220 are the shifted F3..F10 on the Linux console and rxvt.
    {25, NamedKey::F3, ModShift},
    {26, NamedKey::F4, ModShift},
    {28, NamedKey::F5, ModShift},
    {29, NamedKey::F6, ModShift},
    {31, NamedKey::F7, ModShift},
    {32, NamedKey::F8, ModShift},
    {33, NamedKey::F9, ModShift},
    {34, NamedKey::F10, ModShift},
}};

}  // namespace

TerminalProfile ProfileForTerm(std::string_view term) {
    if (term == "linux")
        return TerminalProfile::LinuxConsole;
    if (term.substr(0, 4) == "rxvt")
        return TerminalProfile::Rxvt;
    return TerminalProfile::Xterm;
}

std::optional<TildeKey> TildeSequenceKey(int number, TerminalProfile profile) {
    // The Linux console and rxvt send Shift-F1/F2 as F11/F12 (23~, 24~); xterm sends F11/F12.
    if (profile != TerminalProfile::Xterm && (number == 23 || number == 24)) {
        return TildeKey{number == 23 ? NamedKey::F1 : NamedKey::F2, ModShift};
    }
    for (const TildeEntry& e : TildeKeys) {
        if (e.number == number)
            return TildeKey{e.key, e.modifiers};
    }
    return std::nullopt;
}

std::optional<NamedKey> LetterSequenceKey(char final) {
    switch (final) {
        case 'A':
            return NamedKey::Up;
        case 'B':
            return NamedKey::Down;
        case 'C':
            return NamedKey::Right;
        case 'D':
            return NamedKey::Left;
        case 'H':
            return NamedKey::Home;
        case 'F':
            return NamedKey::End;
        case 'P':
            return NamedKey::F1;
        case 'Q':
            return NamedKey::F2;
        case 'R':
            return NamedKey::F3;
        case 'S':
            return NamedKey::F4;
        default:
            return std::nullopt;
    }
}

std::optional<char> KeypadSequenceChar(char final) {
    if (final >= 'p' && final <= 'y')
        return static_cast<char>('0' + (final - 'p'));
    switch (final) {
        case 'M':
            return '\r';
        case 'X':
            return '=';
        case 'j':
            return '*';
        case 'k':
            return '+';
        case 'l':
            return ',';
        case 'm':
            return '-';
        case 'n':
            return '.';
        case 'o':
            return '/';
        default:
            return std::nullopt;
    }
}

}  // namespace kx
