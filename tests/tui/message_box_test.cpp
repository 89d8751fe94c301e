// Message windows: size and place of the window, the line rules, marker colours, waiting
// with and without a time limit, the yes/no answers, and direct screen writing.
#include "tui/message_box.h"

#include <gtest/gtest.h>

#include "platform/toolkit/frame_chars.h"
#include "tests/tui/tui_pc.h"

namespace kx {
namespace {

using test::TuiPc;

// Strips blanks from both ends, so centred text can be compared without its padding. The empty()
// checks come first because back() and front() must not be called on an empty string, which is
// what a blank row becomes.
std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

// The expected columns follow from the longest line shown: half its length rounded up, plus one,
// on each side of column 40. "Dritte Zeile" has 12 characters, so 6 + 1 = 7 gives columns 33 to
// 47. The height is 3 rows plus 2 for each line shown, plus 1 for the wait line.
TEST(MessageBox, WindowSizeFollowsTheLinesAndTheWaitLine) {
    struct Case {
        const char* l1;
        const char* l2;
        const char* l3;
        bool wait;
        int left, right, rows;
        int textRows[3];  // where line 1, 2, 3 appear (0: not shown)
    };
    const Case cases[] = {
        {"Hallo", "", "", false, 36, 44, 5, {7, 0, 0}},
        // The wait line widens a window that would be too narrow for it.
        {"Hallo", "", "", true, 28, 52, 6, {7, 0, 0}},
        {"Titel", "Zweite", "", false, 36, 44, 7, {7, 9, 0}},
        // An empty line 2 lets line 3 move up into its place, in a window for two lines.
        {"Titel", "", "Dritte Zeile", false, 33, 47, 7, {7, 9, 0}},
        {"Titel", "Zweite", "Dritte Zeile", true, 28, 52, 10, {7, 9, 11}},
        {"Ein laengerer Titel als die Wartezeile", "", "", true, 20, 60, 6, {7, 0, 0}},
    };
    const int top = 5;
    FrameChars frame = FrameCharsForStyle(6);
    for (const Case& c : cases) {
        TuiPc pc("Enter");
        // Taken before the call so that the whole screen, shadow included, can be checked for
        // restoration afterwards.
        ScreenImage before = pc.screen().Image();
        EXPECT_EQ(MessageBox(pc.tui, top, c.l1, c.l2, c.l3, 14, 15, 4, c.wait, 0), key::Enter);
        EXPECT_EQ(pc.screen().Image(), before) << c.l1;
        // The box is already closed here, so its look is read from the screen kept at the first
        // wait for a key.
        Screen s = pc.FirstWait();
        int bottom = top + c.rows - 1;
        SCOPED_TRACE(std::string(c.l1) + "/" + c.l2 + "/" + c.l3 + (c.wait ? " wait" : ""));
        EXPECT_EQ(s.CharAt(c.left, top), frame.topLeft);
        EXPECT_EQ(s.CharAt(c.right, top), frame.topRight);
        EXPECT_EQ(s.CharAt(c.left, bottom), frame.bottomLeft);
        EXPECT_EQ(s.CharAt(c.right, bottom), frame.bottomRight);
        EXPECT_EQ(s.AttrAt(c.right + 1, bottom + 1), ShadowAttr);
        EXPECT_NE(s.CharAt(c.left, bottom + 1), frame.bottomLeft);
        const char* lines[3] = {c.l1, *c.l2 ? c.l2 : c.l3, *c.l2 ? c.l3 : ""};
        for (int i = 0; i < 3; ++i) {
            if (!c.textRows[i])
                continue;
            EXPECT_EQ(Trim(s.Text(c.left + 1, c.textRows[i], c.right - c.left - 1)), lines[i]);
        }
        if (c.wait) {
            EXPECT_EQ(Trim(s.Text(c.left + 1, bottom - 1, c.right - c.left - 1)),
                      "Bitte Taste drücken...");
            // First column of the 22 character wait line, centred between the frame sides. Window
            // 28 to 52 has 23 inner columns, (23 - 22) / 2 = 0, column 29; window 20 to 60 has 39,
            // (39 - 22) / 2 = 8, again column 29.
            EXPECT_EQ(s.AttrAt(c.left + 1 + (c.right - c.left - 1 - 22) / 2, bottom - 1),
                      MakeAttr(1, 7));
        } else {
            // Without the wait line, the row above the bottom frame is a blank spacer.
            EXPECT_EQ(Trim(s.Text(c.left + 1, bottom - 1, c.right - c.left - 1)), "");
        }
    }
}

// The attribute holds the background in the high half and the text colour in the low half.
// MarkBright raises colour 7 to 15 (0x17 becomes 0x1F), character 1 adds the blink bit 0x80 (0x17
// becomes 0x97), and character 2 gives 0x71 whatever colours were passed.
TEST(MessageBox, MarkerCharactersSetTheLineColours) {
    struct Case {
        std::string line;
        int text, background;
        uint8_t attr;
    };
    const Case cases[] = {
        {"Hallo", 7, 1, 0x17},
        {std::string("Hallo") + MarkBright, 7, 1, 0x1F},
        {std::string("Hallo") + MarkBright, 12, 1, 0x1C},  // bright already
        {"Hallo\x01", 7, 1, 0x97},
        {"Hallo\x02", 14, 4, 0x71},
        {std::string("Hallo\x02") + MarkBright, 3, 4, 0x71},  // never bright
    };
    for (const Case& c : cases) {
        TuiPc pc("Enter");
        MessageBox(pc.tui, 5, "Titel", c.line, "", 14, c.text, c.background, false, 0);
        Screen s = pc.FirstWait();
        // The markers count in the window's width; the text stays centred at column 38.
        const int left = 38;
        SCOPED_TRACE(c.line.size());
        EXPECT_EQ(s.Text(left, 9, 5), "Hallo");
        EXPECT_EQ(s.CharAt(left + 5, 9), ' ');  // the markers are not shown
        EXPECT_EQ(s.AttrAt(left, 9), c.attr);
        EXPECT_EQ(s.AttrAt(left, 7), MakeAttr(c.text, c.background));  // line 1 untouched
    }
}

TEST(MessageBox, TimeLimitGivesZeroWithoutKeyAndIgnoresMouseMovement) {
    {
        TuiPc pc("");
        int64_t start = pc.console->SystemClock().TicksMs();
        // With no key in the script, the limit is the one thing that can end the wait; 0 is the
        // answer for "no key".
        EXPECT_EQ(MessageBox(pc.tui, 12, "Warten", "", "", 14, 15, 4, false, 750), 0);
        // Compared with at least, not equal, because the wait may overrun the limit a little.
        EXPECT_GE(pc.console->SystemClock().TicksMs() - start, 750);
        EXPECT_EQ(pc.tk.OpenWindowCount(), 0);
    }
    {
        // The key arrives after 300 of the 750 ms, so it must win over the time limit and be
        // returned.
        TuiPc pc(R"(Wait:300 "x")");
        EXPECT_EQ(MessageBox(pc.tui, 12, "Warten", "", "", 14, 15, 4, false, 750), 'x');
    }
    {
        // A limit of 0 means waiting without end. The two mouse movements must be swallowed, or
        // the call would return before "k".
        TuiPc pc(R"(MouseUp MouseLeft "k")");
        EXPECT_EQ(MessageBox(pc.tui, 12, "Frage", "", "", 14, 15, 4, false, 0), 'k');
    }
}

// Centring 80 characters would need 41 columns on each side of column 40 and so start at column
// -1. The window is held to columns 1 to 79 instead, and the text is cut to the 77 columns between
// the frame sides.
TEST(MessageBox, LongLinesKeepTheWindowOnTheScreen) {
    TuiPc pc("Enter");
    std::string line(80, 'x');
    MessageBox(pc.tui, 5, line, "", "", 14, 15, 4, false, 0);
    Screen s = pc.FirstWait();
    EXPECT_EQ(s.CharAt(1, 5), FrameCharsForStyle(6).topLeft);
    EXPECT_EQ(s.CharAt(79, 5), FrameCharsForStyle(6).topRight);
    EXPECT_EQ(s.Text(2, 7, 77), std::string(77, 'x'));
}

// Whatever is not one of the three yes inputs counts as no, including F10 and a letter that is
// neither J nor N. The answer keeps the key's code even for keys without a letter, such as 13 for
// Enter; ö (148) becomes Ö (153), so upper-casing covers the umlauts of the DOS code page.
TEST(AskYesNo, YesIsJEnterOrLeftButtonAndTheAnswerIsKeptUpperCased) {
    struct Case {
        const char* script;
        bool yes;
        char answer;
    };
    const Case cases[] = {
        {R"("j")", true, 'J'},        {"Enter", true, char(13)}, {"MouseL", true, char(133)},
        {R"("n")", false, 'N'},       {"Esc", false, char(27)},  {"F10", false, char(196)},
        {R"("ö")", false, char(153)},
    };
    for (const Case& c : cases) {
        TuiPc pc(c.script);
        // Reset for each case, so an answer left from the case before cannot pass the check.
        char answer = 0;
        EXPECT_EQ(AskYesNo(pc.tui, answer, 12, Cp("Wirklich löschen [J/N] ?"), "", "", 14, 15, 4),
                  c.yes)
            << c.script;
        EXPECT_EQ(answer, c.answer) << c.script;
    }
}

TEST(MessageBox, FileNotFoundBlinksInTheWarningColours) {
    TuiPc pc("Enter");
    pc.tui.AlertFrame = 15;  // the mono palette
    pc.tui.AlertBackground = 7;
    ShowFileNotFound(pc.tui, "KOLLIX.CNF");
    Screen s = pc.FirstWait();
    std::string row = s.RowText(12);
    // The offset found here counts bytes, and ■ takes several of them in the literal, so it cannot
    // serve as a screen column.
    auto at = row.find("■■■ Datei KOLLIX.CNF nicht gefunden ! ■■■");
    ASSERT_NE(at, std::string::npos) << row;
    int column = 0;
    // Looks for the first ■ by its screen code 254 to get the true column; columns count from 1.
    for (int c = 1; c <= 80; ++c) {
        if (s.CharAt(c, 12) == 254) {
            column = c;
            break;
        }
    }
    // White on light grey is 0x7F; with the blink bit it is 0xFF.
    EXPECT_EQ(s.AttrAt(column, 12), 0x80 | MakeAttr(15, 7));
    EXPECT_NE(s.RowText(14).find("Bitte Taste drücken..."), std::string::npos);
    EXPECT_EQ(s.AttrAt(column - 4, 10), MakeAttr(15, 7));  // the frame's top row
}

TEST(WriteAt, WritesAcrossOrDownAndLeavesTheCursorBehind) {
    TuiPc pc;
    // Written downwards, the three letters take rows 3, 4 and 5 of column 5, and the cursor ends
    // one row below the last, at row 6.
    WriteAt(pc.tk, 'v', "ABC", 5, 3, 0x1E);
    EXPECT_EQ(pc.screen().CharAt(5, 3), 'A');
    EXPECT_EQ(pc.screen().CharAt(5, 5), 'C');
    EXPECT_EQ(pc.screen().AttrAt(5, 4), 0x1E);
    // The cell to the right of "A" stays blank, which shows that nothing was written across.
    EXPECT_EQ(pc.screen().CharAt(6, 3), ' ');
    EXPECT_EQ(pc.tk.CursorColumn(), 5);
    EXPECT_EQ(pc.tk.CursorRow(), 6);
    // Column 0: where the cursor is.
    WriteAt(pc.tk, 'h', "xy", 0, 1, 0x70);
    // The row argument 1 is ignored along with column 0: the text lands at column 5, row 6, where
    // the call before left the cursor, and moves it on to column 7.
    EXPECT_EQ(pc.screen().Text(5, 6, 2), "xy");
    EXPECT_EQ(ReadAttrAt(pc.tk, 6, 6), 0x70);
    EXPECT_EQ(pc.tk.CursorColumn(), 7);
    EXPECT_EQ(pc.tk.CursorRow(), 6);
}

TEST(ShowLineMessage, ShowsTheTextUntilAKeyAndPutsTheRowBack) {
    TuiPc pc(R"(MouseDown "q")");
    // Puts text under the message, which covers columns 10 to 16 of it. On a blank row, clearing
    // the message would look the same as putting the old contents back.
    pc.screen().Write(1, 20, "unter der Meldung", 0x07);
    ScreenImage before = pc.screen().Image();
    EXPECT_EQ(ShowLineMessage(pc.tk, 10, 20, 15, 4, "Meldung"), 'q');
    EXPECT_EQ(pc.FirstWait().Text(10, 20, 7), "Meldung");
    EXPECT_EQ(pc.FirstWait().AttrAt(10, 20), 0x4F);
    EXPECT_EQ(pc.screen().Image(), before);
}

}  // namespace
}  // namespace kx
