// One-line input fields: the line editor with its field kinds, and the typed entries built on
// it (text, upper-case text, hidden text, numbers with bounds).
#pragma once

#include <cstdint>
#include <string>

#include "platform/text/text.h"
#include "tui/tui_state.h"

namespace kx {

// Which keys a field accepts; a rejected key beeps.
namespace field {
constexpr int Text = 1;     // letters, blank, digits, punctuation, + - .
constexpr int Upper = 2;    // as Text, every key upper-cased first
constexpr int YesNo = 3;    // J, N, Y (upper-cased); one of them ends the field at once
constexpr int Letters = 4;  // letters and blank
constexpr int Signed = 5;   // digits, a sign as first character
constexpr int Signed6 = 6;  // the same
constexpr int Decimal = 7;  // digits, a sign as first character, one '.'
constexpr int Digits = 8;   // digits only
constexpr int Hidden = 11;  // as Text, every character shown as '☼'
}  // namespace field

// Edits `text` (CP437) in place on the screen at column, row in a field `width` wide; the key
// that ended the field is left in tui.LastEditKey. Esc, F10 and the right button leave the
// text as it was.
void EditLine(Tui& tui, int column, int row, int width, int foreground, int background, int kind,
              std::string& text);

template <std::size_t N>
void EditLine(Tui& tui, int column, int row, int width, int foreground, int background, int kind,
              Text<N>& text) {
    std::string s = text.str();
    EditLine(tui, column, row, width, foreground, background, kind, s);
    text = s;
}

// Free text, upper-cased text (the value is upper-cased before editing) and masked text, in
// the field colours of the input settings.
void InputText(Tui& tui, int column, int row, int width, std::string& text);
void InputUpper(Tui& tui, int column, int row, int width, std::string& text);
void InputHidden(Tui& tui, int column, int row, int width, std::string& text);

template <std::size_t N>
void InputText(Tui& tui, int column, int row, int width, Text<N>& text) {
    std::string s = text.str();
    InputText(tui, column, row, width, s);
    text = s;
}
template <std::size_t N>
void InputUpper(Tui& tui, int column, int row, int width, Text<N>& text) {
    std::string s = text.str();
    InputUpper(tui, column, row, width, s);
    text = s;
}
template <std::size_t N>
void InputHidden(Tui& tui, int column, int row, int width, Text<N>& text) {
    std::string s = text.str();
    InputHidden(tui, column, row, width, s);
    text = s;
}

// A number between lower and upper (upper 0 = 65535; a lower bound not below the upper one
// counts as 0); wrong entries are reported on the message row and asked again. Esc, F10, the
// right button, or an empty field (tui.EditEmpty) leave the value unchanged.
void InputNumber(Tui& tui, int column, int row, int width, uint16_t& value, uint16_t lower,
                 uint16_t upper);

}  // namespace kx
