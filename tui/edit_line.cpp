// The line editor: field kinds, editing keys, field display, and the text entries on top.
#include <algorithm>

#include "tui/input.h"

namespace kx {

namespace {

constexpr uint8_t MaskChar = 15;  // '☼'

// Takes A to Z in both cases plus the seven German codes from keys.h; other accented CP437 letters
// count as no letter, so every field kind refuses them.
bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == key::SmallAe ||
           c == key::SmallOe || c == key::SmallUe || c == key::CapitalAe || c == key::CapitalOe ||
           c == key::CapitalUe || c == key::SharpS;
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// The ranges leave out 43 '+', 45 '-' and 46 '.', as well as the blank; Accepts names those
// itself, because signs and the point have rules of their own in number fields.
bool IsPunctuation(uint8_t c) {
    return (c >= 33 && c <= 42) || c == 44 || c == 47 || (c >= 58 && c <= 64) ||
           (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// Whether the field takes the character at the cursor position `pos` (1-based).
bool Accepts(int kind, uint8_t c, const std::string& text, int pos, bool insert) {
    // One sign, in front: inserting another before the one there would give "+-5".
    bool signThere = !text.empty() && (text[0] == '+' || text[0] == '-');
    // With "-5" and the cursor at 1, '+' is refused in insert mode but taken in overwrite mode,
    // where it gives "+5".
    bool sign = (c == '+' || c == '-') && pos == 1 && !(insert && signThere);
    switch (kind) {
        // Capitals are enough here: EditLine upper-cases the key for this kind before asking.
        case field::YesNo:
            return c == 'J' || c == 'N' || c == 'Y';
        case field::Letters:
            return IsLetter(c) || c == ' ';
        case field::Signed:
        case field::Signed6:
            return IsDigit(c) || sign;
        case field::Decimal: {
            if (IsDigit(c) || sign)
                return true;
            if (c != '.')
                return false;
            // `dot` counts from 0 and `pos` from 1. In "1.5" a second point is taken only in
            // overwrite mode at position 2, where it replaces the first.
            auto dot = text.find('.');
            // Typing over the one point there is keeps it one.
            return dot == std::string::npos ||
                   (!insert && dot == static_cast<std::size_t>(pos - 1));
        }
        case field::Digits:
            return IsDigit(c);
        default:  // free text, upper-case text
            return IsLetter(c) || c == ' ' || IsDigit(c) || IsPunctuation(c) || c == '+' ||
                   c == '-' || c == '.';
    }
}

bool IsAbortKey(uint8_t k) {
    return k == key::Esc || k == key::F10 || k == key::MouseRight;
}

}  // namespace

// Works on a copy, `edit`, and writes it to `text` only on an accepting key, so an abort needs no
// undo. Each pass of the loop redraws the field, reads one key and tries it as exit key, Enter or
// Esc, character, then editing key. Throughout, pos stays between 1 and the smaller of width and
// length + 1, which the index arithmetic relies on.
void EditLine(Tui& tui, int column, int row, int width, int foreground, int background, int kind,
              std::string& text) {
    Toolkit& tk = tui.Tk;
    // A reference, so settings changed by the help hook count from the next pass on; only
    // InsertMode and CursorAtStart are read once, at the start.
    const InputSettings& set = tui.Input;
    if (column < 1 || column > ScreenColumns)
        column = 1;
    if (row < 1 || row > ScreenRows)
        row = 1;
    width = std::max(width, 1);
    // Clips the field at the right edge: on 80 columns, column 75 with width 20 leaves 6.
    if (column + width - 1 > ScreenColumns)
        width = ScreenColumns + 1 - column;
    // Masking concerns the display alone. Going on as Text also keeps the closing `kind > 4` test
    // from right-aligning a hidden field, whose own number is 11.
    bool masked = kind == field::Hidden;
    if (masked)
        kind = field::Text;

    // Text longer than the field is cut in the copy; an accepting key stores the cut form, an
    // abort keeps the full one.
    std::string edit = text.substr(0, static_cast<std::size_t>(width));
    auto length = [&] { return static_cast<int>(edit.size()); };
    // The cursor may stand one behind the last character but not outside the field: at width 5,
    // "abc" gives 4 and "abcde" gives 5.
    auto behindText = [&] { return std::min(length() + 1, width); };
    int pos = set.CursorAtStart ? 1 : behindText();
    bool insert = set.InsertMode;
    uint8_t attr = MakeAttr(foreground, background);

    auto show = [&](const std::string& value, bool rightAlign) {
        std::string shown = masked ? std::string(value.size(), static_cast<char>(MaskChar)) : value;
        // Must come before the padding, whose unsigned subtraction would wrap for a value longer
        // than the field. Padding to the full width wipes characters left from a longer text.
        shown = shown.substr(0, static_cast<std::size_t>(width));
        std::string pad(static_cast<std::size_t>(width) - shown.size(),
                        static_cast<char>(set.FillChar));
        tk.FastWrite(column, row, attr, rightAlign ? pad + shown : shown + pad);
    };
    auto beep = [&] {
        if (set.Beep)
            tk.Beep();
    };

    int savedColumn = tk.CursorColumn(), savedRow = tk.CursorRow();
    CursorShape savedShape = tk.GetCursorShape();

    uint8_t k = 0;
    for (;;) {
        show(edit, false);
        tk.SetCursorShape(insert ? CursorShape::Insert : CursorShape::Normal);
        tk.SetCursorPos(column + pos - 1, row);
        k = tk.ReadKey();
        if (kind == field::Upper || kind == field::YesNo)
            k = UpperCaseGerman(k);

        // Tested first, so an exit key wins over its normal meaning: Esc in this set ends the
        // field even when EscAllowed is off.
        if (set.ExitKeys.test(k)) {
            // The right button means the same as Esc here too: nothing typed is kept.
            if (!IsAbortKey(k))
                text = edit;
            // Only ever set here; it stays true until other code clears it.
            if (k == key::F10)
                tui.EditAborted = true;
            break;
        }
        if (k == key::Enter || k == key::MouseLeft) {
            text = edit;
            break;
        }
        if (k == key::Esc || k == key::MouseRight) {
            if (set.EscAllowed)
                break;
            beep();
            continue;
        }
        if (Accepts(kind, k, edit, pos, insert)) {
            char c = static_cast<char>(k);
            if (insert) {
                // A full field swallows the character without a beep.
                if (length() < width) {
                    edit.insert(static_cast<std::size_t>(pos - 1), 1, c);
                    if (pos < width)
                        ++pos;
                }
            } else {
                // Overwriting past the last character appends; since pos never exceeds width, the
                // text cannot outgrow the field.
                if (pos - 1 < length()) {
                    edit[static_cast<std::size_t>(pos - 1)] = c;
                } else {
                    edit.push_back(c);
                }
                if (pos < width)
                    ++pos;
            }
            if (kind == field::YesNo) {
                text = edit;
                break;
            }
            continue;
        }
        switch (k) {
            case key::Backspace:
                if (pos > 1) {
                    edit.erase(static_cast<std::size_t>(pos - 2), 1);
                    --pos;
                }
                break;
            case key::Del:
                if (pos - 1 < length())
                    edit.erase(static_cast<std::size_t>(pos - 1), 1);
                break;
            case key::Left:
            case key::MouseMoveLeft:
                if (pos > 1)
                    --pos;
                break;
            case key::Right:
            case key::MouseMoveRight:
                if (pos < behindText())
                    ++pos;
                break;
            case key::Home:
                pos = 1;
                break;
            case key::End:
                pos = behindText();
                break;
            case key::Tab:
                // Jumps 8 only while the target lies inside the text and at least 8 short of the
                // field's end. At width 30 with 25 characters the cursor goes 1, 9, 17, then 26.
                if (pos + 8 <= width - 8 && pos + 8 <= length()) {
                    pos += 8;
                } else {
                    pos = behindText();
                }
                break;
            case key::ShiftTab:
                pos = pos < 9 ? 1 : pos - 8;
                break;
            case key::AltD:
                edit.clear();
                pos = 1;
                break;
            case key::Ins:
                if (kind != field::YesNo)
                    insert = !insert;
                break;
            case key::F1:
                if (set.HelpHook) {
                    // The help may change the settings, the hook included.
                    auto hook = set.HelpHook;
                    hook(k);
                }
                break;
            case key::MouseMoveUp:
            case key::MouseMoveDown:
                break;
            default:
                beep();
        }
    }

    // In upper-case and yes/no fields this is the upper-cased code, not the one read.
    tui.LastEditKey = k;
    // Draws `text`, not `edit`, so after an abort the old value is back on the screen. Kinds above
    // 4 are the number fields.
    show(text.substr(0, static_cast<std::size_t>(width)), kind > 4 && set.RightAlignNumbers);
    tk.SetCursorPos(savedColumn, savedRow);
    tk.SetCursorShape(savedShape);
}

void InputText(Tui& tui, int column, int row, int width, std::string& text) {
    EditLine(tui, column, row, width, tui.Input.FieldForeground, tui.Input.FieldBackground,
             field::Text, text);
}

// The upper-casing happens outside the editor's copy, so even after Esc the caller's text is in
// capitals.
void InputUpper(Tui& tui, int column, int row, int width, std::string& text) {
    text = UpperCaseGerman(text);
    EditLine(tui, column, row, width, tui.Input.FieldForeground, tui.Input.FieldBackground,
             field::Upper, text);
}

void InputHidden(Tui& tui, int column, int row, int width, std::string& text) {
    EditLine(tui, column, row, width, tui.Input.FieldForeground, tui.Input.FieldBackground,
             field::Hidden, text);
}

}  // namespace kx
