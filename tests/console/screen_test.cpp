// Screen memory: layout, clipping, regions, scrolling and the dump format.
#include "platform/console/screen.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"

namespace kx {
namespace {

// Checks the text screen through its calls, which count columns and rows from 1, and through its
// raw image. The image holds 25 rows of 80 cells, each a character byte followed by an attribute
// byte, so a cell starts at ((row - 1) * 80 + column - 1) * 2. The tests write known cells, then
// clip, save, scroll or dump them and look at the result both inside and outside the area
// concerned.
TEST(Screen, CellsLieAsInVideoMemory) {
    Screen s;
    s.Put(1, 1, 'A', 0x1E);
    s.Put(80, 1, 'B', 0x70);
    s.Put(1, 2, 'C', 0x07);
    s.Put(80, 25, 'D', 0x4F);
    const ScreenImage& m = s.Image();
    EXPECT_EQ(m[0], 'A');
    EXPECT_EQ(m[1], 0x1E);
    // Column 80 of row 1: 79 * 2 = 158. Row 2 follows without a gap at 160.
    EXPECT_EQ(m[158], 'B');
    EXPECT_EQ(m[160], 'C');
    EXPECT_EQ(m[3998], 'D');
    EXPECT_EQ(m[3999], 0x4F);
}

TEST(Screen, ClipsWritesAndReadsOutside) {
    Screen s;
    ScreenImage before = s.Image();
    s.Put(0, 1, 'X', 1);
    s.Put(81, 1, 'X', 1);
    s.Put(1, 26, 'X', 1);
    // The right edge, column 0, is left of the screen, so nothing remains to be filled.
    s.Fill(-5, -5, 0, 30, 'X', 1);
    EXPECT_EQ(s.Image(), before);
    // Columns 78 to 80 take "abc"; "def" must not run on into row 4.
    s.Write(78, 3, "abcdef", 0x07);  // cut at the end of the row
    EXPECT_EQ(s.Text(78, 3, 3), "abc");
    EXPECT_EQ(s.CharAt(1, 4), ' ');
    // Reading outside gives 0 and not a blank, unlike an empty cell.
    EXPECT_EQ(s.CharAt(0, 0), 0);
    // The cursor is moved to the nearest cell on the screen, whereas writes outside are dropped.
    s.SetCursor(100, 0);
    EXPECT_EQ(s.CursorColumn(), 80);
    EXPECT_EQ(s.CursorRow(), 1);
}

TEST(Screen, RegionComesBackExactly) {
    Screen s;
    for (int r = 1; r <= 25; ++r) {
        // Neighbouring cells get different characters, so a region restored one cell off would
        // show.
        for (int c = 1; c <= 80; ++c) s.Put(c, r, uint8_t(c + r), uint8_t(c * r));
    }
    ScreenImage before = s.Image();
    ScreenRegion saved = s.SaveRegion(70, 20, 90, 30);  // clipped to 70..80 x 20..25
    EXPECT_EQ(saved.cells.size(), 11u * 6u * 2u);
    // Wipes everything, so that matching cells can only come from the saved region.
    s.Clear();
    s.RestoreRegion(saved);
    for (int r = 20; r <= 25; ++r) {
        for (int c = 70; c <= 80; ++c) {
            EXPECT_EQ(s.CharAt(c, r), before[((r - 1) * 80 + c - 1) * 2]);
            EXPECT_EQ(s.AttrAt(c, r), before[((r - 1) * 80 + c - 1) * 2 + 1]);
        }
    }
    EXPECT_EQ(s.CharAt(69, 20), ' ');
}

TEST(Screen, ScrollsInsideARectangle) {
    Screen s;
    for (int r = 1; r <= 5; ++r) s.Put(1, r, uint8_t('0' + r), 0x07);
    s.Put(2, 1, 'x', 0x07);
    // The column reads 1 2 3 4 5 before. Row 2 takes the 3, row 3 the 4, row 4 becomes a blank in
    // the new attribute, and rows 1 and 5 stay.
    s.Scroll(1, 2, 1, 4, 1, 0x1F);  // rows 2..4 of column 1 up by one
    EXPECT_EQ(
        s.Text(1, 1, 1) + s.Text(1, 2, 1) + s.Text(1, 3, 1) + s.Text(1, 4, 1) + s.Text(1, 5, 1),
        "134 5");
    EXPECT_EQ(s.AttrAt(1, 4), 0x1F);
    EXPECT_EQ(s.CharAt(2, 1), 'x');
    // A negative count moves down: the 1 goes from row 1 to row 3.
    s.Scroll(1, 1, 1, 5, -2, 0x07);
    EXPECT_EQ(s.Text(1, 3, 1), "1");
}

TEST(Screen, DumpIs25LinesOf80Glyphs) {
    Screen s;
    s.Put(1, 1, 0x01, 0x07);   // ☺
    s.Put(80, 1, 0xC9, 0x07);  // ╔
    s.Write(2, 25, Cp("Bitte Taste drücken"), 0x07);
    std::string dump = FormatScreenDump(s, 3);
    std::string_view rest = dump;
    auto line = [&] {
        std::size_t nl = rest.find('\n');
        std::string out(rest.substr(0, nl));
        rest.remove_prefix(nl + 1);
        return out;
    };
    EXPECT_EQ(line(), "=== screen 3");
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(line());
    EXPECT_TRUE(rest.empty());
    for (const std::string& row : rows) {
        // Counts characters, not bytes, since ☺, ╔ and ü take several bytes each.
        std::string_view v = row;
        int chars = 0;
        while (!v.empty()) {
            NextUtf8(v);
            ++chars;
        }
        EXPECT_EQ(chars, 80) << row;
    }
    EXPECT_EQ(rows[0].substr(0, 3), "☺");
    EXPECT_EQ(rows[0].substr(rows[0].size() - 3), "╔");
    // 21 bytes for 20 characters: the blank of column 1, then the text, in which ü takes two.
    EXPECT_EQ(rows[24].substr(0, 21), " Bitte Taste drücken");
}

}  // namespace
}  // namespace kx
