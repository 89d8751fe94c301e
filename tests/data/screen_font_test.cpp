// The built screen font SCRNFONT.VGA: size, letters that can be told apart, box drawing that
// joins from cell to cell, blocks and shades, and accents over unchanged base letters.
#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/text/cp437.h"
#include "tests/data/data_file.h"

namespace kx {
namespace {

using Pattern = std::array<uint8_t, 16>;

class ScreenFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        font_ = test::ReadWholeFile(test::ProgramDirFile("SCRNFONT.VGA"));
        ASSERT_EQ(font_.size(), 4096u) << "256 patterns of 16 rows, one byte a row";
    }
    Pattern Of(char32_t u) const {
        auto code = UnicodeToCp437(u, Cp437Mode::Screen);
        EXPECT_TRUE(code.has_value()) << static_cast<uint32_t>(u);
        Pattern p{};
        for (int y = 0; y < 16; ++y) p[y] = static_cast<uint8_t>(font_[code.value_or(0) * 16 + y]);
        return p;
    }
    std::string font_;
};

int Ink(const Pattern& p) {
    int n = 0;
    for (uint8_t row : p) n += static_cast<int>(std::bitset<8>(row).count());
    return n;
}

std::u32string Utf32(std::string_view utf8) {
    std::u32string out;
    while (!utf8.empty()) out.push_back(NextUtf8(utf8));
    return out;
}

TEST_F(ScreenFontTest, LettersDigitsAndUmlautsAreInkedAndDistinct) {
    std::set<Pattern> seen;
    std::u32string chars =
        Utf32("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789äöüÄÖÜß");
    for (char32_t u : chars) {
        Pattern p = Of(u);
        EXPECT_GT(Ink(p), 8) << static_cast<uint32_t>(u);
        EXPECT_TRUE(seen.insert(p).second) << "same pattern twice at " << static_cast<uint32_t>(u);
    }
    EXPECT_EQ(Ink(Of(U' ')), 0);
}

// Cells join when a line that leaves one cell enters the next at the same pixels: every
// character with an upward single line has the same top row, which is also the bottom row of
// every character with a downward single line, and so on for double lines and sideways.
TEST_F(ScreenFontTest, BoxDrawingLinesMeetAtTheCellEdges) {
    struct Arm {
        const char* name;
        std::string_view single, doubled;  // characters with this arm, single or double
    };
    const Arm up{"up", "│┤╡╛└┴├┼╞╧╘╪┘", "╢╣║╝╜╟╚╩╠╬╨╙╫"};
    const Arm down{"down", "│┤╡╕┐┬├┼╞╤╒╪┌", "╢╖╣║╗╟╔╦╠╬╥╓╫"};
    const Arm left{"left", "┤╢╖╜┐┴┬─┼╨╥╫┘", "╡╕╣╗╝╛╩╦═╬╧╤╪"};
    const Arm right{"right", "└┴┬├─┼╟╨╥╙╓╫┌", "╞╚╔╩╦╠═╬╧╤╘╒╪"};
    const std::u32string all = Utf32("│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌");
    ASSERT_EQ(all.size(), 40u);

    // Edge pixels of a pattern, as a byte: top row, bottom row, left column, right column.
    auto edge = [](const Pattern& p, const char* side) -> uint16_t {
        std::string_view s = side;
        if (s == "up")
            return p[0];
        if (s == "down")
            return p[15];
        uint16_t bits = 0;
        int x = s == "left" ? 0 : 7;
        for (int y = 0; y < 16; ++y)
            bits = static_cast<uint16_t>(bits << 1 | ((p[y] >> (7 - x)) & 1));
        return bits;
    };
    auto check = [&](const Arm& arm, const Arm& opposite) {
        for (int weight = 1; weight <= 2; ++weight) {
            std::u32string with = Utf32(weight == 1 ? arm.single : arm.doubled);
            std::u32string facing = Utf32(weight == 1 ? opposite.single : opposite.doubled);
            uint16_t expected = edge(Of(with[0]), arm.name);
            EXPECT_EQ(static_cast<int>(std::bitset<16>(expected).count()), weight) << arm.name;
            EXPECT_EQ(expected & (expected >> 1), 0) << "double strokes need a gap";
            for (char32_t u : with) {
                EXPECT_EQ(edge(Of(u), arm.name), expected) << arm.name << " " << int(u);
            }
            for (char32_t u : facing) {
                EXPECT_EQ(edge(Of(u), opposite.name), expected) << opposite.name << " " << int(u);
            }
        }
        for (char32_t u : all) {
            bool hasArm = Utf32(arm.single).find(u) != std::u32string::npos ||
                          Utf32(arm.doubled).find(u) != std::u32string::npos;
            if (!hasArm) {
                EXPECT_EQ(edge(Of(u), arm.name), 0) << arm.name << " " << int(u);
            }
        }
    };
    check(up, down);
    check(left, right);
}

TEST_F(ScreenFontTest, BlocksFillTheirPartAndShadesDarkenInOrder) {
    for (uint8_t row : Of(U'█')) EXPECT_EQ(row, 0xFF);
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(Of(U'▀')[y], y < 8 ? 0xFF : 0x00) << y;
        EXPECT_EQ(Of(U'▄')[y], y < 8 ? 0x00 : 0xFF) << y;
        EXPECT_EQ(Of(U'▌')[y], 0xF0) << y;
        EXPECT_EQ(Of(U'▐')[y], 0x0F) << y;
    }
    int light = Ink(Of(U'░')), medium = Ink(Of(U'▒')), dark = Ink(Of(U'▓'));
    EXPECT_GT(light, 0);
    EXPECT_LT(light, medium);
    EXPECT_LT(medium, dark);
    EXPECT_LT(dark, 128);
}

// An accented letter is its base letter untouched plus a mark in rows the letter leaves free.
TEST_F(ScreenFontTest, AccentsSitBesideAnUnchangedBaseLetter) {
    const std::u32string pairs = Utf32("äaöoüuÄAÖOÜUéeâaàaåaçcêeëeèeÅAÉEôoòoûuùuÿyáaóoúuñnÑNÇC");
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        Pattern accented = Of(pairs[i]), base = Of(pairs[i + 1]);
        SCOPED_TRACE(static_cast<uint32_t>(pairs[i]));
        EXPECT_NE(accented, base);
        for (int y = 0; y < 16; ++y) {
            if (base[y] != 0) {
                EXPECT_EQ(accented[y], base[y]) << "row " << y;
            }
        }
    }
    // The i-family carries its accents instead of the dot.
    Pattern i = Of(U'i'), iUmlaut = Of(U'ï');
    EXPECT_NE(iUmlaut, i);
    for (int y = 6; y < 16; ++y) EXPECT_EQ(iUmlaut[y], i[y]) << y;
}

}  // namespace
}  // namespace kx
