// The key codes all of KOLLIX's key handling compares with: the one-byte codes of the
// keyboard layer, plus the characters and function-key rows the dialogs name.
#pragma once

#include <cstdint>

#include "platform/console/key_codes.h"

namespace kx {

namespace key {
// German letters as CP437 characters; Alt-T and ö (148), Alt-P and Ö (153), Ctrl-F4 and ß
// (225) share their codes, and nobody can tell them apart.
constexpr uint8_t SmallAe = 132;
constexpr uint8_t SmallOe = 148;
constexpr uint8_t SmallUe = 129;
constexpr uint8_t CapitalAe = 142;
constexpr uint8_t CapitalOe = 153;
constexpr uint8_t CapitalUe = 154;
constexpr uint8_t SharpS = 225;
}  // namespace key

// F1..F10 with and without Shift, Ctrl, Alt: n is 1..10.
constexpr uint8_t FunctionKey(int n) {
    return static_cast<uint8_t>(key::F1 + n - 1);
}
constexpr uint8_t ShiftFunctionKey(int n) {
    return static_cast<uint8_t>(key::ShiftF1 + n - 1);
}
constexpr uint8_t CtrlFunctionKey(int n) {
    return static_cast<uint8_t>(key::CtrlF1 + n - 1);
}
constexpr uint8_t AltFunctionKey(int n) {
    return static_cast<uint8_t>(key::AltF1 + n - 1);
}

static_assert(FunctionKey(10) == key::F10);
static_assert(ShiftFunctionKey(3) == 214 && ShiftFunctionKey(4) == 215);
static_assert(CtrlFunctionKey(10) == 231 && AltFunctionKey(10) == 241);

}  // namespace kx
