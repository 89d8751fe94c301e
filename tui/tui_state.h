// The dialog layer's program-wide state: the input settings of every field, the results the
// input operations leave for their callers, and the window style the dialogs open with.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "platform/toolkit/toolkit.h"
#include "tui/keys.h"

namespace kx {

using KeySet = std::bitset<256>;
KeySet MakeKeySet(std::initializer_list<uint8_t> keys);
// Enter, Esc, both mouse buttons, Alt-X and F10.
KeySet DefaultExitKeys();

// How every input field behaves. Set once at start-up; a dialog that changes a value puts it
// back when it ends (ScopedInputSettings).
struct InputSettings {
    uint8_t FillChar = 250;  // '·' in the free part of a field
    bool Beep = true;        // wrong keys sound
    bool CursorAtStart = true;
    bool InsertMode = false;
    bool EscAllowed = true;  // Esc and the right button may end a field
    bool EmptyEndsNumber = true;
    bool RightAlignNumbers = false;
    bool ShowZeroEmpty = true;
    int MessageRow = 0;  // number errors; 0 = below the field (above it on the last row)
    uint8_t FieldForeground = 0, FieldBackground = 2;
    uint8_t ErrorForeground = 12, ErrorBackground = 0;
    KeySet ExitKeys = DefaultExitKeys();
    // Called with the key when F1 is pressed in a field; empty for none.
    std::function<void(uint8_t key)> HelpHook;
};

// KOLLIX's values: black on green fields and light red errors, or their grey forms in
// video mode 7.
InputSettings KollixInputSettings(bool mono);

struct Tui {
    Tui(Toolkit& tk, bool mono) : Tk(tk), Input(KollixInputSettings(mono)) {}

    Toolkit& Tk;
    // The frame style of every dialog window; start-up copies the program's style here.
    uint8_t FrameStyle = 6;
    // Frame and background of the warning windows (ColYellow on ColRed of the palette);
    // start-up copies the palette's values here.
    uint8_t AlertFrame = 14, AlertBackground = 4;
    InputSettings Input;

    // Results of the input operations, read by the caller right afterwards.
    uint8_t LastEditKey = 0;
    bool EditAborted = false;  // a field ended with F10; stays set until a caller clears it
    bool EditEmpty = false;    // the last number input ended with an empty field
};

// Keeps the input settings of a dialog's start and puts them back when the dialog ends.
class ScopedInputSettings {
  public:
    explicit ScopedInputSettings(Tui& tui) : tui_(tui), saved_(tui.Input) {}
    ~ScopedInputSettings() { tui_.Input = saved_; }
    ScopedInputSettings(const ScopedInputSettings&) = delete;
    ScopedInputSettings& operator=(const ScopedInputSettings&) = delete;

  private:
    Tui& tui_;
    InputSettings saved_;
};

}  // namespace kx
