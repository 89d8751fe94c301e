// Message windows, the yes/no question, the file-not-found notice and direct screen writing.
#pragma once

#include <cstdint>
#include <string_view>

#include "tui/tui_state.h"

namespace kx {

// Characters a message line may end in; they are taken off and change that line's colours.
constexpr char MarkBright = '\0';      // text colour + 8 when below 8
constexpr char MarkBlink = '\x01';     // blinking
constexpr char MarkBlueGrey = '\x02';  // blue on light grey, never bright

// A centred framed window of up to three lines (CP437, empty ones left out) from row `top`;
// waits for a key without mouse movement, or at most timeoutMs (> 0) for a key or a button,
// giving 0 when none came. The window is closed again before the key is returned.
uint8_t MessageBox(Tui& tui, int top, std::string_view line1, std::string_view line2,
                   std::string_view line3, int frameColour, int textColour, int backgroundColour,
                   bool waitLine, int timeoutMs);

// Yes is 'J', Enter or the left button; `upperKey` is the key already upper-cased.
constexpr bool IsYesAnswer(uint8_t upperKey) {
    return upperKey == 'J' || upperKey == key::Enter || upperKey == key::MouseLeft;
}

// The yes/no question: MessageBox without wait line and time limit; the upper-cased key is
// left in lastAnswer (the program's LastAnswer) for questions with further answers.
bool AskYesNo(Tui& tui, char& lastAnswer, int top, std::string_view line1, std::string_view line2,
              std::string_view line3, int frameColour, int textColour, int backgroundColour);

// "Datei NAME nicht gefunden !" blinking at row 10 in the warning colours, with the wait line.
void ShowFileNotFound(Tui& tui, std::string_view name);

// Straight into the text screen: direction 'h' to the right, 'v' or 'V' downwards; column 0
// means the cursor's position. The cursor ends behind (or below) the last character.
void WriteAt(Toolkit& tk, char direction, std::string_view text, int column, int row, uint8_t attr);
uint8_t ReadAttrAt(Toolkit& tk, int column, int row);

// Writes the text over the row from `column`, waits for a key (no mouse movement) and puts
// the row back.
uint8_t ShowLineMessage(Toolkit& tk, int column, int row, int foreground, int background,
                        std::string_view text);

}  // namespace kx
