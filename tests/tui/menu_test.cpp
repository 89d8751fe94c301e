// The menu definition (reading the quoted lines, the checks with their messages) and the
// pull-down engine: keys, mouse, hot letters, the key hook, drawing and restoring.
#include "tui/menu.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"
#include "tests/tui/tui_pc.h"
#include "tui/menu_geometry.h"

namespace kx {
namespace {

using test::TuiPc;

// Turns readable UTF-8 lines into a parsed menu definition by quoting each one and converting it
// to the code page, the form ParseMenuDefinition reads. The definition tests check what the parser
// keeps and which message CheckMenuDefinition gives. The engine tests play key scripts into
// PullDownMenu, which takes menu and item by reference and returns the choice in them. Item 0 on
// entry means that the pull-down is still closed, and menu 0 on return means that the user left
// without choosing.
MenuDefinition Definition(const std::vector<std::string>& quotedUtf8) {
    std::vector<std::string> lines;
    for (const std::string& l : quotedUtf8) lines.push_back(Cp("'" + l + "'"));
    return ParseMenuDefinition(lines);
}

// Three titles: one with three items, one without a hot letter, one without items.
MenuDefinition Sample() {
    return Definition(
        {"\\Datei", " Sichern", " Öffnen", " 3 Drei", "\\bearbeiten", " Kopieren", "\\Hilfe"});
}

// Converts back to UTF-8, so that a failing comparison prints readable umlauts.
std::vector<std::string> Texts(const MenuDefinition& def) {
    std::vector<std::string> out;
    for (const auto& l : def.Lines) out.push_back(Cp437ToUtf8(l.view()));
    return out;
}

TEST(MenuDefinition, OnlyQuotedLinesCountAndTheLoaderAddsTheEndMarker) {
    std::vector<std::string> file = {"Kommentar ohne Hochkomma",
                                     "",
                                     "   '\\Datei'   ",
                                     "' Neu '",
                                     "'\\Hilfe'",
                                     "'abc",
                                     "'It''s'",
                                     "''",
                                     "'" + std::string(60, 'x') + "'"};
    MenuDefinition def = ParseMenuDefinition(file);
    // Seven of the nine lines begin with a quote after trimming and are kept, and the marker makes
    // eight. Blanks inside the quotes stay, a missing closing quote does no harm, doubled quotes
    // are not joined, and 60 characters are cut to 40.
    std::vector<std::string> expected = {
        "\\Datei", " Neu ", "\\Hilfe", "abc", "It''s", "'", std::string(40, 'x'), "\\\\"};
    EXPECT_EQ(Texts(def), expected);
    EXPECT_EQ(def.MenuLineCount(), 8);

    MenuCheck check = CheckMenuDefinition(Definition({"\\A", " eins", "\\B", " zwei"}), {}, 4000);
    ASSERT_TRUE(check.ok()) << Cp437ToUtf8(check.Message);
    ASSERT_EQ(check.Titles.size(), 2u);
    // Items belong to the title before them, and the title line itself is not among them.
    EXPECT_EQ(check.Titles[0].Items, std::vector<std::string>{" eins"});
    EXPECT_EQ(check.Titles[1].Items, std::vector<std::string>{" zwei"});
}

TEST(MenuDefinition, ALongFileKeepsTheLastSlotForTheEndMarker) {
    std::vector<std::string> file(300, "' item'");
    file[0] = "'\\A'";
    MenuDefinition def = ParseMenuDefinition(file);
    // Lines are counted from 1. Of the 300 lines the first 254 are kept, and slot 255 goes to the
    // marker.
    EXPECT_EQ(def.MenuLineCount(), 255);
    EXPECT_EQ(def.Line(255).view(), "\\\\");
}

TEST(MenuDefinition, ChecksGiveTheirMessages) {
    // Makes n titles and puts the items under the first, so a row can reach one limit without
    // touching the other.
    auto titles = [](int n, int itemsInFirst) {
        std::vector<std::string> lines;
        for (int t = 0; t < n; ++t) {
            lines.push_back("\\T" + std::to_string(t));
            for (int i = 0; t == 0 && i < itemsInFirst; ++i) lines.push_back(" item");
        }
        return lines;
    };
    // Filled by hand, because the parser would add the end marker whose absence is tested here.
    MenuDefinition noMarker;
    noMarker.Lines = {"\\A", "\\B"};
    MenuSettings wide;
    // With titles of 25 and 16 characters the bar is 2 + 26 + 17 = 45 columns wide, and from
    // column 40 it would end in column 84.
    wide.Left = 40;
    struct Case {
        const char* name;
        MenuDefinition def;
        MenuSettings settings;
        uint32_t heap;
        const char* message;  // empty: accepted
    } cases[] = {
        {"item first",
         Definition({" item", "\\A", "\\B"}),
         {},
         4000,
         "Menü-Definiton muß mit Main (\"\\\") beginnen"},
        {"empty title",
         Definition({"\\A", "\\", "\\B"}),
         {},
         4000,
         "Hauptmenü-Definition muß wenigstens 1 Zeichen lang sein"},
        {"nine titles", Definition(titles(9, 0)), {}, 4000, ""},
        {"ten titles", Definition(titles(10, 0)), {}, 4000, "Zu viele Hauptmenüpunkte."},
        {"22 items", Definition(titles(2, 22)), {}, 4000, ""},
        {"23 items", Definition(titles(2, 23)), {}, 4000, "Zu viele Untermenüpunkte."},
        {"no end marker", noMarker, {}, 4000, "Kein Menüendezeichen gefunden"},
        {"one title",
         Definition({"\\A", " item"}),
         {},
         4000,
         "Es müssen mindestens 2 Hauptmenüpunkte definiert sein"},
        {"too wide", Definition({"\\" + std::string(25, 'A'), "\\" + std::string(16, 'B')}), wide,
         4000, "Hauptmenü paßt nicht in 80 Spalten"},
        {"no heap",
         Definition({"\\A", "\\B"}),
         {},
         3999,
         "Kein Heap mehr, um Bildschirm zu sichern"},
    };
    // The limits are tested from both sides: nine titles pass and ten fail, 22 items pass and 23
    // fail, 4000 bytes of heap pass and 3999 fail.
    for (const Case& c : cases) {
        MenuCheck check = CheckMenuDefinition(c.def, c.settings, c.heap);
        EXPECT_EQ(Cp437ToUtf8(check.Message), c.message) << c.name;
    }
}

TEST(MenuDefinition, TheBarWidthRuleCountsOneMoreColumnForStylesOneAndTwo) {
    // gap 1: width = 2 + (37 + 1) + (37 + 1) = 78: from column 3 the bar ends in column 80.
    MenuDefinition def = Definition({"\\" + std::string(37, 'A'), "\\" + std::string(37, 'B')});
    struct Case {
        int left, style;
        bool fits;
    } cases[] = {{3, 1, false}, {3, 2, false}, {3, 3, true}, {3, 0, true}, {2, 1, true}};
    // The extra column of styles 1 and 2 moves the end from column 80 to 81, so Left 3 fails for
    // them and Left 2 fits again.
    for (const Case& c : cases) {
        MenuSettings s;
        s.Left = c.left;
        s.FrameStyle = c.style;
        EXPECT_EQ(CheckMenuDefinition(def, s, 4000).ok(), c.fits) << c.left << "/" << c.style;
    }
}

// The first digit or capital from the left counts, wherever it stands: " x 3 Y" gives 3, not Y.
// Small umlauts are passed over, so " über Öffnen" gives Ö.
TEST(MenuDefinition, HotLettersAreDigitsCapitalsAndUmlauts) {
    struct Case {
        const char* utf8;
        const char* hot;  // empty: none
    } cases[] = {{" Datei", "D"}, {" über Öffnen", "Ö"}, {" x 3 Y", "3"},    {"kopieren", ""},
                 {" ärger", ""},  {" Ändern", "Ä"},      {" über Übel", "Ü"}};
    for (const Case& c : cases) {
        uint8_t hot = HotLetter(Cp(c.utf8));
        // A return of 0 means no hot letter and must not be converted as if it were a character.
        EXPECT_EQ(hot ? Cp437ToUtf8(std::string(1, static_cast<char>(hot))) : "", c.hot) << c.utf8;
    }
}

struct Chosen {
    int menu, item;
    bool operator==(const Chosen&) const = default;
};
// Lets a failed comparison print the pair of numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Chosen& c) {
    return os << "(" << c.menu << "," << c.item << ")";
}

// Each call plays its script on a new screen with the three sample titles; m and i carry the start
// position in and the choice out.
Chosen RunMenu(const std::string& script, int menu, int item, MenuSettings settings = {}) {
    TuiPc pc(script);
    uint8_t m = static_cast<uint8_t>(menu), i = static_cast<uint8_t>(item);
    PullDownMenu(pc.tui, Sample(), settings, m, i);
    return {m, i};
}

// With a closed pull-down the first Enter or Down opens it at item 1, so "Down Down Enter" chooses
// item 2. With an open one, Enter chooses at once. The same keys act on different levels: End goes
// to the last title when closed and to the last item when open. A title without items gives item
// 0. Leaving gives menu 0 but keeps the item number, hence (0,1) for F10 from an open pull-down
// and (0,0) once Esc has closed it.
TEST(PullDownMenu, KeysMouseAndHotLetters) {
    struct Case {
        const char* script;
        int menu, item;  // passed in
        Chosen chosen;
    } cases[] = {
        {"Enter Enter", 1, 0, {1, 1}},
        {"Down Down Enter", 1, 0, {1, 2}},
        {"Up Enter", 1, 1, {1, 3}},              // Up wraps to the last item
        {"Down Down Down Enter", 1, 1, {1, 1}},  // Down wraps to the first
        {"\" \" \" \"", 1, 0, {1, 1}},           // the blank acts as Enter
        {"d s", 1, 0, {1, 1}},                   // title by its letter, then the item by its letter
        {"3", 1, 2, {1, 3}},                     // digits serve too
        {"#148", 1, 1, {1, 2}},                  // ö (and Alt-T, the same code) chooses Öffnen
        {"h", 2, 0, {3, 0}},                     // a title without items is chosen by its letter
        {"b Enter Enter", 1, 0, {1, 1}},         // no capital in "bearbeiten": nothing happens
        {"Left Enter", 1, 0, {3, 0}},            // Left wraps to the last title
        {"Right Right Right Enter Enter", 1, 0, {1, 1}},
        {"Right Enter", 1, 1, {2, 1}},       // an open pull-down moves along
        {"Right Left Enter", 1, 2, {1, 2}},  // and opens again at its remembered item
        {"Esc Esc", 1, 1, {0, 0}},           // the first Esc only closes the pull-down
        {"F10", 1, 1, {0, 1}},
        {"A-X", 2, 0, {0, 0}},
        {"MouseR MouseR", 1, 1, {0, 0}},
        {"MouseL MouseL", 1, 0, {1, 1}},
        {"MouseDown MouseDown MouseDown MouseDown MouseL", 1, 0, {1, 3}},  // no wrap
        {"MouseUp MouseL", 1, 1, {1, 1}},
        {"MouseLeft MouseL MouseL", 1, 0, {1, 1}},
        {"MouseRight MouseRight MouseRight MouseL", 1, 0, {3, 0}},
        {"End Enter", 1, 1, {1, 3}},
        {"Home Enter Enter", 2, 0, {1, 1}},
        {"End Enter", 1, 0, {3, 0}},
        {"Up Enter Enter", 1, 0, {1, 1}},  // Up does not open a closed pull-down
        {"Enter", 0, 2, {1, 2}},           // menu 0 counts as 1
        {"x Tab F1 Enter", 1, 2, {1, 2}},  // keys without a meaning are ignored
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunMenu(c.script, c.menu, c.item), c.chosen)
            << c.script << " from " << c.menu << "," << c.item;
}

TEST(PullDownMenuDeathTest, ABadDefinitionEndsTheProgramWithCode12) {
    MenuSettings s;
    // EXPECT_EXIT matches its pattern against the standard error of the child process, so the
    // message is sent there, converted to UTF-8 to fit the pattern.
    s.StandardOutput = [](std::string_view cp437) {
        std::fputs(Cp437ToUtf8(cp437).c_str(), stderr);
    };
    // The exit ends the process, so the whole run, screen included, is wrapped for the child that
    // EXPECT_EXIT starts.
    auto run = [&s] {
        TuiPc pc("Enter");
        uint8_t m = 1, i = 0;
        PullDownMenu(pc.tui, Definition({"\\Nur einer", " item"}), s, m, i);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(MenuDefinitionExitCode),
                "\n.*Es müssen mindestens 2 Hauptmenüpunkte definiert sein");
}

TEST(PullDownMenu, RestoreDepthLimitsWhatAClosingPullDownGivesBack) {
    std::vector<std::string> lines = {"\\Lang"};
    // Twenty items reach down to row 24, well past what the smaller depths give back.
    for (int i = 1; i <= 20; ++i) lines.push_back(" Punkt " + std::to_string(i));
    lines.push_back("\\Kurz");
    struct Case {
        int depth;
        bool row20Restored;  // the bar at row 2: depth 13 gives back rows 4..19
    } cases[] = {{13, false}, {14, true}, {22, true}};
    for (const Case& c : cases) {
        TuiPc pc("Esc Esc");
        MenuSettings s;
        s.RestoreDepth = c.depth;
        uint8_t m = 1, i = 1;
        PullDownMenu(pc.tui, Definition(lines), s, m, i);
        // Column 2 holds the left frame line of the first pull-down, so a blank there shows that
        // the row was restored. One more in depth gives one more row: 13 ends at row 19, 14 at row
        // 20.
        EXPECT_EQ(pc.screen().CharAt(2, 19), ' ') << c.depth;
        EXPECT_EQ(pc.screen().CharAt(2, 20) == ' ', c.row20Restored) << c.depth;
    }
}

TEST(PullDownMenu, EscSettings) {
    MenuSettings atOnce;
    atOnce.EscLeavesAtOnce = true;
    // A single Esc leaves from the open pull-down, and the item number stays at 1. The parentheses
    // around Chosen keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(RunMenu("Esc", 1, 1, atOnce), (Chosen{0, 1}));
    MenuSettings stays;
    stays.EscLeaves = false;
    // Neither Esc nor the right button leaves the menu now, and Enter still chooses the remembered
    // item 2.
    EXPECT_EQ(RunMenu("Esc Esc MouseR Enter Enter", 1, 2, stays), (Chosen{1, 2}));
}

TEST(PullDownMenu, TheKeyHookSeesEveryKeyAndRedrawEndsTheMenu) {
    TuiPc pc("Down F2 Enter");
    bool redraw = false;
    std::vector<std::tuple<int, int, int>> seen;
    MenuSettings s;
    s.Redraw = &redraw;
    // Called before the menu acts on the key: Down is seen with item 0 and opens the pull-down, so
    // F2 is seen with item 1.
    s.KeyHook = [&](uint8_t& key, int menu, int item) {
        seen.emplace_back(key, menu, item);
        // The parameter hides the namespace of the same name, yet key::F1 still works because a
        // name before :: is looked up among namespaces and types only. F1 + 1 is the code of F2.
        if (key == key::F1 + 1)
            redraw = true;
    };
    uint8_t m = 2, i = 0;
    PullDownMenu(pc.tui, Sample(), s, m, i);
    EXPECT_EQ((Chosen{m, i}), (Chosen{2, 1}));  // the numbers as they stand
    // Enter is missing from the list because the redraw flag ended the menu right after F2.
    EXPECT_EQ(seen,
              (std::vector<std::tuple<int, int, int>>{{key::Down, 2, 0}, {key::F1 + 1, 2, 1}}));

    // The hook may change the key the menu sees.
    TuiPc pc2("x");
    MenuSettings s2;
    // The menu gets Esc in place of x, and with the pull-down closed one Esc leaves.
    s2.KeyHook = [](uint8_t& key, int, int) { key = key::Esc; };
    m = 1, i = 0;
    PullDownMenu(pc2.tui, Sample(), s2, m, i);
    EXPECT_EQ((Chosen{m, i}), (Chosen{0, 0}));
}

TEST(PullDownMenu, DrawsTheFramedBarWithJoinedPullDown) {
    TuiPc pc("Esc Esc");
    int closes = 0;
    MenuSettings s;
    s.CloseHook = [&closes] { ++closes; };
    int cursorColumn = 0, cursorRow = 0;
    s.KeyHook = [&](uint8_t&, int, int) {
        // Screen rows count from 1, so row 0 marks that no position has been taken yet; later keys
        // then leave the first one alone.
        if (!cursorRow)
            cursorColumn = pc.tk.CursorColumn(), cursorRow = pc.tk.CursorRow();
    };
    uint8_t m = 1, i = 2;
    // The screen before anything is drawn, kept for the comparison at the end.
    ScreenImage before = pc.screen().Image();
    PullDownMenu(pc.tui, Sample(), s, m, i);
    // Two Esc keys but one call: the first closes the pull-down, the second leaves the bar.
    EXPECT_EQ(closes, 1);
    Screen open = pc.FirstWait();
    // Bar: columns 1 .. 1 + 2 + (5+1) + (10+1) + (5+1) = 26, rows 2..4, titles on row 3.
    auto line = [](int n) {
        std::string s;
        // The line character takes several bytes in UTF-8, so std::string with a count and a char
        // cannot build the row.
        for (int i = 0; i < n; ++i) s += "─";
        return s;
    };
    EXPECT_EQ(open.Text(1, 2, 27), "┌" + line(24) + "┐ ");
    EXPECT_EQ(open.Text(1, 3, 27), "│ Datei bearbeiten Hilfe │ ");
    // The first pull-down's box: columns 2 .. 2 + 8 + 3 = 13, top line shared with the bar.
    EXPECT_EQ(open.Text(1, 4, 26), "└┬" + line(10) + "┬" + line(12) + "┘");
    EXPECT_EQ(open.Text(2, 5, 12), "│  Sichern │");
    EXPECT_EQ(open.Text(2, 6, 12), "│► Öffnen ◄│");
    EXPECT_EQ(open.Text(2, 8, 12), "└" + line(10) + "┘");
    // The box ends in column 13 and row 8, so its shadow is looked for one column to the right and
    // one row below.
    EXPECT_EQ(open.AttrAt(14, 6), ShadowAttr);
    EXPECT_EQ(open.AttrAt(3, 9), ShadowAttr);
    MenuColours colours;
    // The titles start in column 3: Datei takes 3 to 7, bearbeiten 9 to 18 and Hilfe starts at 20,
    // with a blank between them.
    EXPECT_EQ(open.AttrAt(3, 3), colours.TitleBar);
    EXPECT_EQ(open.AttrAt(9, 3), colours.Normal);  // 'b' of bearbeiten is no hot letter
    EXPECT_EQ(open.AttrAt(20, 3), colours.Hot);    // H of Hilfe
    EXPECT_EQ(open.AttrAt(5, 5), colours.Hot);     // S of Sichern
    EXPECT_EQ(open.AttrAt(5, 6), colours.ItemBar);
    EXPECT_EQ(cursorColumn, 3);  // on the highlighted item
    EXPECT_EQ(cursorRow, 6);

    // Closing gave back what lay beneath and redrew the bar's frame line.
    Screen after = pc.screen();
    // The joints where the box met the bar are gone from the shared row, and the bar itself is
    // still on the screen.
    EXPECT_EQ(after.Text(1, 4, 26), "└" + line(24) + "┘");
    Screen beneath;
    beneath.SetImage(before);
    // Starts at row 5 because rows 2 to 4 still show the bar. Attributes are compared too, since a
    // shadow left behind could change the colour alone.
    for (int row = 5; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(after.CharAt(col, row), beneath.CharAt(col, row)) << col << "," << row;
            ASSERT_EQ(after.AttrAt(col, row), beneath.AttrAt(col, row)) << col << "," << row;
        }
}

}  // namespace
}  // namespace kx
