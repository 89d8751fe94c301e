// The pick list's movement, scrolling, marking and hot letters, and the attribute picker's
// grid edges.
#include "tui/pick_list.h"

#include <gtest/gtest.h>

#include "platform/toolkit/frame_chars.h"
#include "tests/tui/tui_pc.h"

namespace kx {
namespace {

using test::TuiPc;

// Numbers start at 1 and have no leading zeros, so the names grow from 9 to 11 characters, and the
// lengths given when reading the screen follow that.
std::vector<std::string> Numbered(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("FILE" + std::to_string(i) + ".TXT");
    return lines;
}

// What is left of one run after its PC is gone, held as copies.
struct ListOutcome {
    PickResult result;
    Screen last;  // at the wait for the key that ended the list
    ListSettings settings;
};

// Runs the list on a fresh PC with scripted keys. The script must end with a key that closes the
// list, and needs at least one key, because waits.back() requires a recorded wait.
ListOutcome RunList(const std::vector<std::string>& lines, const std::string& keys) {
    TuiPc pc(keys);
    ListOutcome out;
    // Returned as well as passed in, since the list writes its counter text into these settings.
    out.settings = KollixListSettings(false, 1);
    out.settings.Title = " Dateien ";
    PickList(pc.tui, out.settings, lines, out.result);
    // The last recorded wait is the one before the closing key, so the screen still shows the open
    // list.
    out.last.SetImage(pc.waits.back());
    EXPECT_EQ(pc.tk.OpenWindowCount(), 0);
    return out;
}

// Geometry for KOLLIX's settings: text width 47, box 53 wide from column 13, rows 3..
constexpr int Left = 13, Right = 65, Top = 3;

TEST(PickList, ShortListWrapsAndHasNoArrows) {
    struct Case {
        const char* keys;
        int current;
    };
    const Case cases[] = {
        {"Up Enter", 5},        {"PgDn Enter", 5},           {"End Down Enter", 1},
        {"Down PgUp Enter", 1}, {"Down Down Home Enter", 1},
    };
    for (const Case& c : cases) {
        ListOutcome out = RunList(Numbered(5), c.keys);
        EXPECT_EQ(out.result.PickCurrent, c.current) << c.keys;
        EXPECT_EQ(out.result.PickLastKey, key::Enter);
    }
    ListOutcome out = RunList(Numbered(5), "Enter");
    const uint8_t side = FrameCharsForStyle(1).vertical;
    // The plain frame character at the first and last text row shows that there are no scroll
    // arrows, which would stand in these cells.
    EXPECT_EQ(out.last.CharAt(Right, Top + 1), side);
    EXPECT_EQ(out.last.CharAt(Right, Top + 5), side);
    // Five lines make a window of seven rows; line 1 carries the bar and its markers.
    EXPECT_EQ(out.last.CharAt(Left, Top + 6), FrameCharsForStyle(1).bottomLeft);
    // 16 and 17 are the triangles at both ends of the bar; the text starts three cells after the
    // left one, with the mark's cell in between.
    EXPECT_EQ(out.last.CharAt(Left + 1, Top + 1), 16);
    EXPECT_EQ(out.last.CharAt(Right - 1, Top + 1), 17);
    EXPECT_EQ(out.last.Text(Left + 4, Top + 1, 9), "FILE1.TXT");
    EXPECT_EQ(out.last.Text(Left + 2, Top, 9), " Dateien ");
}

// A list longer than the 19 visible rows stops at its ends instead of going round.
TEST(PickList, LongListScrollsByPagesAndStopsAtTheEnds) {
    ListOutcome down = RunList(Numbered(100), "End Down Enter");
    EXPECT_EQ(down.result.PickCurrent, 100);
    EXPECT_EQ(down.last.Text(Left + 4, Top + 19, 11), "FILE100.TXT");
    EXPECT_EQ(down.last.CharAt(Right, Top + 1), 24);
    // On the last page the down arrow gives way to the plain frame, while the up arrow stays.
    EXPECT_EQ(down.last.CharAt(Right, Top + 19), FrameCharsForStyle(1).vertical);

    ListOutcome up = RunList(Numbered(100), "Up Enter");
    EXPECT_EQ(up.result.PickCurrent, 1);

    ListOutcome page = RunList(Numbered(100), "PgDn Enter");
    EXPECT_EQ(page.result.PickCurrent, 20);
    EXPECT_EQ(page.last.Text(Left + 4, Top + 1, 10), "FILE20.TXT");
    EXPECT_EQ(page.last.Text(Left + 4, Top + 19, 10), "FILE38.TXT");
    EXPECT_EQ(page.last.CharAt(Left + 1, Top + 1), 16);
    EXPECT_EQ(page.last.CharAt(Right, Top + 1), 24);
    EXPECT_EQ(page.last.CharAt(Right, Top + 19), 25);

    // Near the end the window shows the last full page; PgUp goes back a page.
    ListOutcome end = RunList(Numbered(100), "PgDn PgDn PgDn PgDn PgDn PgDn Enter");
    // Five pages give 20, 39, 58, 77 and 96; the sixth would be 115 and stops at 100. The window
    // then starts at 82, because 82 to 100 are the last 19 lines.
    EXPECT_EQ(end.result.PickCurrent, 100);
    EXPECT_EQ(end.last.Text(Left + 4, Top + 1, 10), "FILE82.TXT");
    ListOutcome back = RunList(Numbered(100), "PgDn PgDn PgUp Enter");
    EXPECT_EQ(back.result.PickCurrent, 20);
    EXPECT_EQ(back.last.Text(Left + 4, Top + 1, 10), "FILE20.TXT");
}

TEST(PickList, MarkingTogglesCountsAndMovesDown) {
    ListOutcome one = RunList(Numbered(5), "\" \" Enter");
    EXPECT_EQ(one.result.PickMarks, (std::vector<bool>{true, false, false, false, false}));
    // Marking moves the bar down one line, so a run of lines can be marked with the same key.
    EXPECT_EQ(one.result.PickCurrent, 2);
    EXPECT_EQ(one.last.CharAt(Left + 2, Top + 1), 251);
    // The count stands right-aligned in six places in the bottom frame, and the same text is kept
    // in the settings.
    EXPECT_EQ(one.last.Text(Right - 9, Top + 6, 7), "     1 ");
    EXPECT_EQ(one.settings.CounterText.view(), "     1");

    ListOutcome twice = RunList(Numbered(5), "Tab Up Tab Down MouseR Enter");
    EXPECT_EQ(twice.result.PickMarks, (std::vector<bool>{false, false, true, false, false}));

    ListOutcome all = RunList(Numbered(100), "S-F3 Enter");
    EXPECT_EQ(all.result.MarkedCount(), 100);
    EXPECT_EQ(all.last.Text(Right - 9, Top + 20, 6), "   100");

    ListOutcome none = RunList(Numbered(100), "S-F3 S-F4 Enter");
    EXPECT_EQ(none.result.MarkedCount(), 0);
    // Clearing must also redraw the count and wipe the ticks already on the screen, not just the
    // stored marks.
    EXPECT_EQ(none.last.Text(Right - 9, Top + 20, 6), "     0");
    EXPECT_EQ(none.last.CharAt(Left + 2, Top + 2), ' ');

    ListOutcome esc = RunList(Numbered(5), "Tab Esc");
    EXPECT_EQ(esc.result.PickLastKey, key::Esc);
}

TEST(PickList, HotLettersJumpToTheNextLineWithThatLetter) {
    // The last name starts with Ö in the DOS code page (99h). The L after it is no hex digit, so
    // it ends the escape and stays a letter of its own.
    std::vector<std::string> lines = {"ALPHA", "BETA", "ANNA", "CARL", "1OTTO", "\x99L"};
    for (int i = 0; i < 30; ++i) lines.push_back("X" + std::to_string(i));
    lines.push_back("ZEBRA");
    struct Case {
        const char* keys;
        int current;
    };
    const Case cases[] = {
        {"\"a\" Enter", 3},       {"\"aa\" Enter", 1},      // wraps around to line 1
        {"\"b\" \"b\" Enter", 2}, {"Down \"b\" Enter", 2},  // no other line has it: stays
        {"\"q\" Enter", 1},       {"\"1\" Enter", 1},       // digits mark lines but do not jump
        {"#148 Enter", 6},                                  // ö jumps to Ö
        {"\"z\" Enter", 37},
    };
    for (const Case& c : cases) {
        ListOutcome out = RunList(lines, c.keys);
        EXPECT_EQ(out.result.PickCurrent, c.current) << c.keys;
    }
    // A target out of sight scrolls the list as far as a full window allows.
    ListOutcome z = RunList(lines, "\"z\" Enter");
    EXPECT_EQ(z.last.Text(Left + 4, Top + 19, 5), "ZEBRA");
    EXPECT_EQ(z.last.Text(Left + 4, Top + 1, 3), "X12");
    // The hot letter shows in its own colour on an unhighlighted line.
    EXPECT_EQ(z.last.AttrAt(Left + 4, Top + 2), z.settings.List.Background * 16);
    EXPECT_EQ(z.last.AttrAt(Left + 5, Top + 2), z.settings.List.Background * 16);
}

TEST(PickList, HelpWindowShowsOnF1AndTheListGoesOn) {
    TuiPc pc("F1 Enter Down Enter");
    ListSettings s = KollixListSettings(false, 1);
    // The hook refers to the local PC, which is declared first and so outlives the settings that
    // hold it.
    s.HelpHook = [&pc](uint8_t& k) { ListHelp(pc.tui, k); };
    PickResult r;
    PickList(pc.tui, s, Numbered(5), r);
    EXPECT_TRUE(pc.SomeWaitShows(11, "Datei(en) auswählen mit der Leer-, TAB- oder rechten"));
    EXPECT_TRUE(pc.SomeWaitShows(18, "■■■ Bitte Taste drücken... ■■■"));
    EXPECT_EQ(r.PickCurrent, 2);
}

// The grid has 16 rows of 16 and the cursor starts at 7. Up and Down go round within a column: Up
// from 7 gives 15 * 16 + 7 = 247. Left and Right go round within a row, except at the two corners:
// Left from 0 gives 255, and Right from 255 gives 0 instead of 240.
TEST(PickAttribute, CursorWrapsAtTheGridEdges) {
    struct Case {
        const char* keys;
        int attr;
    };
    const Case cases[] = {
        {"Right", 8},
        {"End Right", 0},
        {"PgDn End Right", 0},
        {"Home Left", 255},
        {"Down Home Left", 31},
        {"Up", 247},
        {"PgDn Down", 7},
        {"PgUp Up", 247},
        {"Down Down Down Down Down Down Down Down", 135},
        {"MouseRight MouseDown", 24},
    };
    for (const Case& c : cases) {
        TuiPc pc(std::string(c.keys) + " Enter");
        // Starts as true so that the check for false proves that Enter sets it.
        bool skipped = true;
        uint8_t a = PickAttribute(pc.tui, {}, " Hauptmenü: ", 0, 2, skipped);
        EXPECT_EQ(a, c.attr) << c.keys;
        EXPECT_FALSE(skipped);
        EXPECT_EQ(pc.tk.OpenWindowCount(), 0);
    }
    // The move rule without a window, for the edges where the row rule and the corner rule differ.
    EXPECT_EQ(MoveAttributeCursor(15, key::Right), 0);
    EXPECT_EQ(MoveAttributeCursor(255, key::Right), 0);
    EXPECT_EQ(MoveAttributeCursor(0, key::Left), 255);
    EXPECT_EQ(MoveAttributeCursor(16, key::Left), 31);
}

// The two ways out differ: Esc reports a skip and closes the window, while F10 sets EditAborted
// and leaves the window for the caller to close.
TEST(PickAttribute, EscSkipsAndF10LeavesTheWindowOpen) {
    TuiPc esc("Right Esc");
    bool skipped = false;
    PickAttribute(esc.tui, {}, "x", 0, 2, skipped);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(esc.tk.OpenWindowCount(), 0);

    TuiPc f10("Right F10");
    PickAttribute(f10.tui, {}, "x", 0, 2, skipped);
    EXPECT_TRUE(f10.tui.EditAborted);
    EXPECT_EQ(f10.tk.OpenWindowCount(), 1);
    // The grid and the cursor frame around attribute 8, whose X keeps its own colour.
    Screen& s = f10.screen();
    // Cells are three columns wide: attribute 8 has its X at 16 + 3 * 8 = 40, and the cursor frame
    // runs through the column to its left and the row below.
    EXPECT_EQ(s.CharAt(16 + 3 * 8, 7), 'X');
    EXPECT_EQ(s.AttrAt(16 + 3 * 8, 7), 8);
    EXPECT_EQ(s.CharAt(15 + 3 * 8, 7), 0xB3);
    EXPECT_EQ(s.CharAt(15 + 3 * 8, 8), 0xC0);
    // The cell the cursor left is whole again.
    EXPECT_EQ(s.CharAt(15 + 3 * 7, 7), ' ');
    EXPECT_EQ(s.AttrAt(15 + 3 * 7, 7), 7);
    // The status text must follow the cursor, so it names attribute 8 and not the starting 7.
    EXPECT_NE(s.RowText(24).find(" Attribut: 08 "), std::string::npos);
}

}  // namespace
}  // namespace kx
