// Message windows and direct screen writing.
#include "tui/message_box.h"

#include <algorithm>
#include <string>

#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {

namespace {

// Shows short messages over the current screen, takes the key that answers them, and writes text
// straight into screen cells. MessageBox opens a window, waits and closes it before handing the
// key back; AskYesNo and ShowFileNotFound prepare its arguments or judge its key. ShowLineMessage
// needs no window because it saves and restores a single row, while WriteAt saves nothing.
constexpr std::size_t MaxMessageLine = 80;
constexpr uint8_t BlinkBit = 0x80;

// Takes the marker characters off the end of a line and gives the attribute they ask for.
uint8_t LineAttr(std::string& line, int textColour, int backgroundColour) {
    bool bright = false, blink = false, blueGrey = false;
    // Markers may be combined in any order; the loop stops at the first ordinary character from
    // the end.
    while (!line.empty() &&
           (line.back() == MarkBright || line.back() == MarkBlink || line.back() == MarkBlueGrey)) {
        if (line.back() == MarkBright)
            bright = true;
        if (line.back() == MarkBlink)
            blink = true;
        if (line.back() == MarkBlueGrey)
            blueGrey = true;
        line.pop_back();
    }
    int fg = textColour, bg = backgroundColour;
    if (blueGrey) {
        fg = 1;
        bg = 7;
    } else if (bright && fg < 8) {
        // Colour 7 becomes 15. From 8 up the colour is bright already, and adding 8 would spill
        // into the background bits.
        fg += 8;
    }
    return static_cast<uint8_t>(MakeAttr(fg, bg) | (blink ? BlinkBit : 0));
}

}  // namespace

uint8_t MessageBox(Tui& tui, int top, std::string_view line1, std::string_view line2,
                   std::string_view line3, int frameColour, int textColour, int backgroundColour,
                   bool waitLine, int timeoutMs) {
    // Copies are needed because the lines are swapped and lose their markers below.
    std::string lines[3] = {std::string(line1.substr(0, MaxMessageLine)),
                            std::string(line2.substr(0, MaxMessageLine)),
                            std::string(line3.substr(0, MaxMessageLine))};
    // The width counts the marker characters too, as it always has. The wait line must fit
    // as well: a short message would otherwise cut it to a few letters.
    const std::string waitText = Cp("Bitte Taste drücken...");
    std::size_t widest = std::max({lines[0].size(), lines[1].size(), lines[2].size()});
    if (waitLine)
        widest = std::max(widest, waitText.size());
    // Two columns are added for the frame. The wait text alone, 22 characters, gives width 24 and
    // a window from column 28 to 52.
    int width = static_cast<int>(widest) + 2;
    // Lines of 77 characters and more would put the left edge off the screen; the window
    // then takes the widest place there is and the lines are cut to it.
    int left = std::max((ScreenColumns - width) / 2, 1);
    int right = ScreenColumns - left;
    // Closes the gap when only the third line is given; otherwise it would be drawn at top + 6, on
    // the bottom frame line.
    if (lines[1].empty() && !lines[2].empty())
        std::swap(lines[1], lines[2]);
    // Text stands on every second row from top + 2, so each further line costs two rows. One line
    // with the wait text ends at top + 5.
    int bottom = top + 4;
    if (!lines[1].empty())
        bottom += 2;
    if (!lines[2].empty())
        bottom += 2;
    if (waitLine)
        bottom += 1;

    Toolkit& tk = tui.Tk;
    tk.OpenWindow(left, top, right, bottom, frameColour, backgroundColour, tui.FrameStyle);
    for (int i = 0; i < 3; ++i) {
        if (lines[i].empty())
            continue;
        // Must come before the drawing, since it also strips the markers from the line.
        uint8_t attr = LineAttr(lines[i], textColour, backgroundColour);
        tk.WriteCentred(top + 2 + 2 * i, left + 1, right - 1, attr, lines[i]);
    }
    if (waitLine) {
        tk.WriteCentred(bottom - 1, left + 1, right - 1, MakeAttr(1, 7), waitText);
    }
    uint8_t key = timeoutMs > 0 ? tk.ReadKeyTimeout(timeoutMs) : tk.ReadKeyNoMove();
    tk.CloseWindow();
    return key;
}

bool AskYesNo(Tui& tui, char& lastAnswer, int top, std::string_view line1, std::string_view line2,
              std::string_view line3, int frameColour, int textColour, int backgroundColour) {
    uint8_t key = UpperCaseGerman(MessageBox(tui, top, line1, line2, line3, frameColour, textColour,
                                             backgroundColour, false, 0));
    // Stored for a no as well, so the caller can tell other keys apart.
    lastAnswer = static_cast<char>(key);
    return IsYesAnswer(key);
}

void ShowFileNotFound(Tui& tui, std::string_view name) {
    std::string line = Cp("   ■■■ Datei ") + std::string(name.substr(0, 12)) +
                       Cp(" nicht gefunden ! ■■■   ") + MarkBlink;
    MessageBox(tui, 10, line, "", "", tui.AlertFrame, 15, tui.AlertBackground, true, 0);
}

void WriteAt(Toolkit& tk, char direction, std::string_view text, int column, int row,
             uint8_t attr) {
    Screen& s = tk.TextScreen();
    // Column 0 replaces the row too; the row passed in is then ignored.
    if (column == 0) {
        column = s.CursorColumn();
        row = s.CursorRow();
    }
    bool down = direction == 'v' || direction == 'V';
    int n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        uint8_t ch = static_cast<uint8_t>(text[static_cast<std::size_t>(i)]);
        if (down) {
            s.Put(column, row + i, ch, attr);
        } else {
            s.Put(column + i, row, ch, attr);
        }
    }
    if (down) {
        s.SetCursor(column, row + n);
    } else {
        s.SetCursor(column + n, row);
    }
    tk.GetConsole().Present();
}

uint8_t ReadAttrAt(Toolkit& tk, int column, int row) {
    return tk.ReadAttrAt(column, row);
}

uint8_t ShowLineMessage(Toolkit& tk, int column, int row, int foreground, int background,
                        std::string_view text) {
    Screen& s = tk.TextScreen();
    // The whole row is saved, whatever column the text starts at, so the restore needs no length.
    ScreenRegion line = s.SaveRegion(1, row, ScreenColumns, row);
    tk.WriteText(column, row, foreground, background, text.substr(0, ScreenColumns));
    uint8_t key = tk.ReadKeyNoMove();
    s.RestoreRegion(line);
    tk.GetConsole().Present();
    return key;
}

}  // namespace kx
