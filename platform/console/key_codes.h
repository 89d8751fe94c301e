// The one-byte key codes the programs compare with: characters as CP437, extended keys as
// 128 + BIOS scan code (scan codes 128..140 as scan code + 6), mouse buttons and movement.
#pragma once

#include <cstdint>
#include <optional>

namespace kx {

namespace key {
constexpr uint8_t Backspace = 8;
constexpr uint8_t Tab = 9;
constexpr uint8_t Enter = 13;
constexpr uint8_t Esc = 27;
constexpr uint8_t F1 = 187;  // F1..F10 = 187..196
constexpr uint8_t F10 = 196;
constexpr uint8_t ShiftF1 = 212;  // Shift-F1..F10 = 212..221
constexpr uint8_t CtrlF1 = 222;   // Ctrl-F1..F10 = 222..231
constexpr uint8_t AltF1 = 232;    // Alt-F1..F10 = 232..241
constexpr uint8_t ShiftTab = 143;
constexpr uint8_t Home = 199;
constexpr uint8_t Up = 200;
constexpr uint8_t PgUp = 201;
constexpr uint8_t Left = 203;
constexpr uint8_t Right = 205;
constexpr uint8_t End = 207;
constexpr uint8_t Down = 208;
constexpr uint8_t PgDn = 209;
constexpr uint8_t Ins = 210;
constexpr uint8_t Del = 211;
constexpr uint8_t CtrlLeft = 243;
constexpr uint8_t CtrlRight = 244;
constexpr uint8_t CtrlEnd = 245;
constexpr uint8_t CtrlPgDn = 246;
constexpr uint8_t CtrlHome = 247;
constexpr uint8_t CtrlPgUp = 138;
constexpr uint8_t AltD = 160;
constexpr uint8_t AltX = 173;
constexpr uint8_t MouseLeft = 133;   // left button
constexpr uint8_t MouseRight = 141;  // right button
constexpr uint8_t MouseMoveUp = 127;
constexpr uint8_t MouseMoveDown = 128;
constexpr uint8_t MouseMoveRight = 131;
constexpr uint8_t MouseMoveLeft = 140;
}  // namespace key

// BIOS scan codes of the keys the decoder and the key script name.
namespace scan {
constexpr uint8_t F1 = 0x3B;  // F1..F10 = 3Bh..44h
constexpr uint8_t ShiftF1 = 0x54;
constexpr uint8_t CtrlF1 = 0x5E;
constexpr uint8_t AltF1 = 0x68;
constexpr uint8_t F11 = 0x85;
constexpr uint8_t F12 = 0x86;
constexpr uint8_t ShiftF11 = 0x87;
constexpr uint8_t CtrlF11 = 0x89;
constexpr uint8_t AltF11 = 0x8B;
constexpr uint8_t ShiftTab = 0x0F;
constexpr uint8_t Home = 0x47;
constexpr uint8_t Up = 0x48;
constexpr uint8_t PgUp = 0x49;
constexpr uint8_t Left = 0x4B;
constexpr uint8_t Right = 0x4D;
constexpr uint8_t End = 0x4F;
constexpr uint8_t Down = 0x50;
constexpr uint8_t PgDn = 0x51;
constexpr uint8_t Ins = 0x52;
constexpr uint8_t Del = 0x53;
}  // namespace scan

// The key code an extended key (character 0 + scan code) is reported as; nothing for the scan
// codes the keyboard layer does not report.
std::optional<uint8_t> ExtendedKeyCode(uint8_t scanCode);

// Modifier bits as the terminal reports them (xterm: parameter = 1 + these bits).
enum KeyModifier : unsigned { ModShift = 1, ModAlt = 2, ModCtrl = 4 };

// Keys without a character that terminals and scripts name.
enum class NamedKey {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Home,
    Up,
    PgUp,
    Left,
    Right,
    End,
    Down,
    PgDn,
    Ins,
    Del,
    Tab,
    Enter,
    Esc,
    Backspace
};

// A named key with modifiers as the BIOS would deliver it (Alt before Ctrl before Shift);
// nothing when that combination has no code.
std::optional<uint8_t> NamedKeyCode(NamedKey key, unsigned modifiers);
// Alt with a printable ASCII character (letters either case, digits, '-' and '='); nothing for
// the rest.
std::optional<uint8_t> AltKeyCode(char ch);

}  // namespace kx
