// Number entry with bounds: the field, the two error messages and the rule for values that do
// not fit in 16 bits.
#include <algorithm>
#include <optional>
#include <string>

#include "platform/text/cp437.h"
#include "tui/input.h"
#include "tui/message_box.h"

namespace kx {

namespace {

constexpr uint32_t LargestValue = 65535;

// The digits as a number, held at LargestValue + 1 once it is past the largest value, so
// "70000" and "0000070000" and "4294967296" are all too large instead of wrapping around.
std::optional<uint32_t> ParseNumber(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    uint32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = std::min<uint32_t>(n * 10 + static_cast<uint32_t>(c - '0'), LargestValue + 1);
    }
    return n;
}

// Centred over the whole row in the error colours until a key comes; true when that key was
// Esc or the right button.
bool ShowNumberError(Tui& tui, int row, const std::string& message) {
    std::string line = message.substr(0, ScreenColumns);
    std::size_t before = (ScreenColumns - line.size()) / 2;
    line = std::string(before, ' ') + line;
    line.resize(ScreenColumns, ' ');
    uint8_t k =
        ShowLineMessage(tui.Tk, 1, row, tui.Input.ErrorForeground, tui.Input.ErrorBackground, line);
    return k == key::Esc || k == key::MouseRight;
}

}  // namespace

void InputNumber(Tui& tui, int column, int row, int width, uint16_t& value, uint16_t lower,
                 uint16_t upper) {
    const InputSettings& set = tui.Input;
    tui.EditEmpty = false;
    if (upper == 0)
        upper = static_cast<uint16_t>(LargestValue);
    if (lower >= upper)
        lower = 0;
    if (value < lower || value > upper)
        value = lower;

    auto fieldText = [&](uint16_t v) {
        return v == 0 && set.ShowZeroEmpty ? std::string() : std::to_string(v);
    };
    if (row < 1 || row > ScreenRows)
        row = 1;
    int messageRow = set.MessageRow;
    if (messageRow < 1 || messageRow > ScreenRows) {
        messageRow = row < ScreenRows ? row + 1 : row - 1;
    }

    std::string text = fieldText(value);
    for (;;) {
        EditLine(tui, column, row, width, set.FieldForeground, set.FieldBackground, field::Digits,
                 text);
        uint8_t k = tui.LastEditKey;
        if ((k == key::Esc || k == key::F10 || k == key::MouseRight) && set.EscAllowed)
            return;
        if (text.empty() && set.EmptyEndsNumber) {
            tui.EditEmpty = true;
            return;
        }
        std::optional<uint32_t> n = ParseNumber(text);
        std::string message;
        if (!n) {
            message = Cp("Ungültige Zahl - bitte Taste drücken...");
        } else if (*n < lower || *n > upper) {
            message = Cp(" Fehler! Wert muß zwischen ") + std::to_string(lower) + " und " +
                      std::to_string(upper) + Cp(" liegen - Bitte Taste drücken...");
        } else {
            value = static_cast<uint16_t>(*n);
            return;
        }
        if (set.Beep)
            tui.Tk.Beep();
        if (ShowNumberError(tui, messageRow, message))
            text = fieldText(value);
    }
}

}  // namespace kx
