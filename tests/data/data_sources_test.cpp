// The source languages of the data files: style sheets, page sources, glyph sheets and the
// accent table, with the mistakes an author makes reported at their line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/generators/help_page.h"
#include "data/generators/screen_font.h"

namespace kx {
namespace {

// Feeds small source texts to the parsers for style sheets, help pages, glyph sheets and accent
// tables and checks the bytes or the error they yield. This sheet serves the page tests, which get
// it parsed through Sheet(). The mistake tests share one pattern: a table of broken texts, each
// with a part of the message it must cause, where the short name passed along ("s", "p", "g", "c")
// stands before the line number.
constexpr const char* Styles =
    "N = lightgrey on blue\n"
    "F = white on blue\n"
    "H = 14 on 1\n"
    "B = blue on lightgrey\n"
    "default N\n"
    "frame F\n";

StyleSheet Sheet() {
    StyleSheetResult r = ParseStyleSheet(Styles, "styles.txt");
    // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(r.ok) << r.error;
    return r.sheet;
}

// Text lines for a page: `rows` lines "|", the first one replaced by `first`.
std::string Page(int rows, const std::string& first = "|", const std::string& after = "") {
    // The text in `after` goes directly below the first line, where a style line belongs, and does
    // not count as one of the rows.
    std::string text = first + "\n" + after;
    for (int i = 1; i < rows; ++i) text += "|\n";
    return text;
}

TEST(ColourPair, NamesNumbersAndBlink) {
    struct Case {
        const char* text;
        int attr;
    };
    // Background times 16 plus foreground, and 0x80 for blink: white on red blink is 0x80 + 0x40 +
    // 0x0F = 0xCF. The background has only three bits, so yellow (14) is refused there, and 16 is
    // too large even for a foreground. A refused pair gives -1.
    const std::vector<Case> cases = {
        {"yellow on blue", 0x1E}, {"14 on 1", 0x1E},       {"white on red blink", 0xCF},
        {"black on green", 0x20}, {"white on yellow", -1}, {"purple on blue", -1},
        {"yellow blue", -1},      {"16 on 1", -1},         {"white on red fast", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColourPair(c.text), c.attr) << c.text;
}

TEST(StyleSheetSource, MistakesAreReportedAtTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The last two mistakes concern the sheet as a whole, so no line number is expected for them.
    const std::vector<Case> cases = {
        {"N = lightgrey on blue\nN = white on blue\ndefault N\nframe N\n", "s:2: style N given"},
        {"N = lightgrey on navy\n", "s:1: bad colour pair"},
        {"lightgrey on blue\n", "s:1: expected"},
        {"N = lightgrey on blue\nframe N\n", "needs \"default X\""},
        {"N = lightgrey on blue\ndefault N\nframe F\n", "style F is not defined"},
    };
    for (const Case& c : cases) {
        StyleSheetResult r = ParseStyleSheet(c.text, "s");
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

TEST(HelpPageSource, StylesComeFromTheLineTheFrameRuleOrTheDefault) {
    // Two text lines plus the 23 from Page make up the 25 of a page; the comment and the style
    // lines do not count. In ":  HH" the two blanks leave columns 1 and 2 unnamed, while the H
    // signs stand for columns 3 and 4.
    std::string text =
        "# a comment\n"
        "|╔═ab\n"
        ":  HH\n"
        "|x\n"
        "=B\n" +
        Page(23);
    HelpPageResult r = BuildHelpPage(text, Sheet(), "p");
    ASSERT_TRUE(r.ok) << r.error;
    auto cell = [&](int col, int row) {
        // A cell is two bytes, character then attribute, in rows of 80. Column 3 of row 1 starts
        // at byte 4, column 80 of row 25 at 3998.
        std::size_t at = ((row - 1) * 80 + col - 1) * 2;
        return std::pair<int, int>(r.image[at], r.image[at + 1]);
    };
    EXPECT_EQ(cell(1, 1), std::make_pair(0xC9, 0x1F));  // ╔ takes the frame style
    EXPECT_EQ(cell(2, 1), std::make_pair(0xCD, 0x1F));
    EXPECT_EQ(cell(3, 1), std::make_pair(int('a'), 0x1E));  // named on the style line
    EXPECT_EQ(cell(5, 1), std::make_pair(int(' '), 0x17));  // padding in the default
    EXPECT_EQ(cell(1, 2), std::make_pair(int('x'), 0x71));  // whole row
    // A style given with "=" also covers the padding up to column 80.
    EXPECT_EQ(cell(80, 2), std::make_pair(int(' '), 0x71));
    EXPECT_EQ(cell(80, 25), std::make_pair(int(' '), 0x17));
}

TEST(HelpPageSource, MistakesAreReportedAtTheirLine) {
    struct Case {
        std::string text;
        const char* error;
    };
    // A page that is too short is reported at its last line, one that is too long at the first
    // line too many. In the case with two style lines the second is at fault, since it follows a
    // style line and not a text line.
    const std::vector<Case> cases = {
        {Page(24), "p:24: a page has 25 text lines, found 24"},
        {Page(26), "p:26: more than 25 text lines"},
        {Page(25, "|" + std::string(81, 'x')), "p:1: text wider than 80 columns (81)"},
        {Page(25, "|Preis 5 €"), "p:1: character without a CP437 form: €"},
        {Page(25, "|a\tb"), "p:1: tab character"},
        {Page(25, "|abc", ":  Q\n"), "p:2: unknown style: Q"},
        {Page(25, "|abc", "=Q\n"), "p:2: unknown style: Q"},
        {Page(25, "|abc", ":H\n:H\n"), "p:3: a style line must follow its text line"},
        {":H\n" + Page(25), "p:1: a style line must follow"},
        {Page(25, "|abc", "frame H\n"), "p:2: expected"},
        {"colour N\n" + Page(25), "p:1: expected"},
    };
    for (const Case& c : cases) {
        HelpPageResult r = BuildHelpPage(c.text, Sheet(), "p");
        EXPECT_FALSE(r.ok) << c.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

std::string Rows(int count, const std::string& row) {
    std::string text;
    for (int i = 0; i < count; ++i) text += row + "\n";
    return text;
}

TEST(GlyphSheetSource, MistakesAreReportedAtTheirLine) {
    struct Case {
        std::string text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"glyphs A\n" + Rows(15, "........"), "g:1: a glyph has 16 rows"},
        {"glyphs A B\n" + Rows(16, "........"), "g:2: expected 2 patterns, found 1"},
        {"glyphs A\n" + Rows(3, "........") + ".......\n" + Rows(12, "........"),
         "g:5: a pattern row is 8"},
        {"glyphs A\n" + Rows(16, "....o...."), "g:2: a pattern row"},
        {"glyphs A 0x41\n" + Rows(16, "........ ........"), "g:1: 0x41 is given twice"},
        {"glyphs €\n" + Rows(16, "........"), "g:1: not a character, 0xNN or name: €"},
        {"glyph A\n", "g:1: expected \"glyphs"},
    };
    for (const Case& c : cases) {
        // A new font for each case, so that an A read earlier cannot count as given already.
        ScreenFont font;
        std::string error;
        EXPECT_FALSE(ReadGlyphSheet(c.text, "g", font, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// A capital (ink from row 3) gets its mark in rows 0-1, a small letter (ink from row 6) in
// rows 3-4 with a blank row between; a mark below hangs right under the lowest ink.
TEST(ComposeSource, MarksSitAboveWithOneBlankRowOrDirectlyBelow) {
    ScreenFont font;
    std::string error;
    // The blocks add up to 3 + 3 + 6 + 4 = 16 rows. The capital has ink in rows 3 to 11, the small
    // letter in rows 6 to 11, and rows 12 to 15 are free for the hook.
    std::string sheet = "glyphs A a\n" + Rows(3, "........ ........") +
                        Rows(3, "##...... ........") + Rows(6, "##...... ##......") +
                        Rows(4, "........ ........");
    ASSERT_TRUE(ReadGlyphSheet(sheet, "g", font, error)) << error;
    std::string table =
        "mark dots above 2\n.#.#....\n.#.#....\n"
        "mark hook below 1\n..##....\n"
        "compose Ä A dots\ncompose ä a dots\ncompose ç a hook\n";
    ASSERT_TRUE(ReadComposeTable(table, "c", font, error)) << error;
    // The codes are the CP437 places of Ä, ä and ç.
    const Glyph& capital = *font.byCode[0x8E];
    const Glyph& small = *font.byCode[0x84];
    const Glyph& hooked = *font.byCode[0x87];
    // The leftmost sign is the highest bit, so ".#.#...." is 0x50. The top mark row is first ink
    // minus blank row minus mark height: 3 - 1 - 2 = 0 here and 6 - 1 - 2 = 3 for the small
    // letter.
    EXPECT_EQ(capital[0], 0x50);
    EXPECT_EQ(capital[1], 0x50);
    EXPECT_EQ(capital[2], 0x00);
    EXPECT_EQ(small[3], 0x50);
    EXPECT_EQ(small[4], 0x50);
    EXPECT_EQ(small[5], 0x00);
    EXPECT_EQ(hooked[12], 0x30);
    // The lowest row of the letter keeps its own ink; the hook starts one row below it.
    EXPECT_EQ(hooked[11], 0xC0);
}

TEST(ComposeSource, MistakesAreReportedAtTheirLine) {
    ScreenFont font;
    std::string error;
    // This A has ink in all 16 rows, which leaves no room for a mark above it.
    ASSERT_TRUE(ReadGlyphSheet("glyphs A\n" + Rows(16, "########"), "g", font, error)) << error;
    struct Case {
        std::string text;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"compose Ä A dots\n", "c:1: unknown mark: dots"},
        {"mark dots above 1\n.#.#....\ncompose Ä B dots\n", "c:3: base B is not drawn"},
        {"mark dots above 1\n.#.#....\ncompose Ä A dots\n", "c:3: no room above A"},
        {"mark dots above 9\n", "c:1: a mark is 1 to 4 rows high"},
        {"mark dots above 1\n.#.#...\n", "c:2: a mark row is 8"},
        {"put Ä A dots\n", "c:1: expected"},
    };
    for (const Case& c : cases) {
        // Each case works on a copy, so marks and letters from one table cannot reach the next.
        ScreenFont copy = font;
        EXPECT_FALSE(ReadComposeTable(c.text, "c", copy, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(ScreenFontSource, EveryCodeNeedsAPatternAndRuleDrawnCodesStayFree) {
    ScreenFont font;
    std::string error, bytes;
    // The generated glyphs alone do not fill the font, so writing it out must fail and list the
    // codes without a pattern, beginning with 0x01.
    ASSERT_TRUE(DrawGeneratedGlyphs(font, error)) << error;
    EXPECT_FALSE(SerializeScreenFont(font, bytes, error));
    EXPECT_NE(error.find("no pattern for 0x01 0x02"), std::string::npos) << error;

    ScreenFont clash;
    // The sheet claims the line character before the rules run. Even a blank pattern counts as
    // given, so drawing must refuse it and not overwrite it.
    ASSERT_TRUE(ReadGlyphSheet("glyphs ─\n" + Rows(16, "........"), "g", clash, error));
    EXPECT_FALSE(DrawGeneratedGlyphs(clash, error));
    EXPECT_NE(error.find("0xC4 is drawn by rule"), std::string::npos) << error;
}

}  // namespace
}  // namespace kx
