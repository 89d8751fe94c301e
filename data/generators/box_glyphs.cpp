// Box-drawing, shade and block patterns, drawn from rules so that neighbouring cells join.
#include <array>

#include "data/generators/screen_font.h"

namespace kx {
namespace {

// Single lines run through column 3 and row 7; double lines through columns 2 and 4 and rows
// 6 and 8, so a single and a double line meet the same cell edge around the same centre.
constexpr int SingleX = 3;
constexpr int SingleY = 7;
constexpr int DoubleX0 = 2, DoubleX1 = 4;
constexpr int DoubleY0 = 6, DoubleY1 = 8;

struct BoxEntry {
    uint8_t code;
    BoxArms arms;  // up, down, left, right
};

constexpr std::array<BoxEntry, 40> BoxTable = {{
    {0xB3, {1, 1, 0, 0}}, {0xB4, {1, 1, 1, 0}}, {0xB5, {1, 1, 2, 0}}, {0xB6, {2, 2, 1, 0}},
    {0xB7, {0, 2, 1, 0}}, {0xB8, {0, 1, 2, 0}}, {0xB9, {2, 2, 2, 0}}, {0xBA, {2, 2, 0, 0}},
    {0xBB, {0, 2, 2, 0}}, {0xBC, {2, 0, 2, 0}}, {0xBD, {2, 0, 1, 0}}, {0xBE, {1, 0, 2, 0}},
    {0xBF, {0, 1, 1, 0}}, {0xC0, {1, 0, 0, 1}}, {0xC1, {1, 0, 1, 1}}, {0xC2, {0, 1, 1, 1}},
    {0xC3, {1, 1, 0, 1}}, {0xC4, {0, 0, 1, 1}}, {0xC5, {1, 1, 1, 1}}, {0xC6, {1, 1, 0, 2}},
    {0xC7, {2, 2, 0, 1}}, {0xC8, {2, 0, 0, 2}}, {0xC9, {0, 2, 0, 2}}, {0xCA, {2, 0, 2, 2}},
    {0xCB, {0, 2, 2, 2}}, {0xCC, {2, 2, 0, 2}}, {0xCD, {0, 0, 2, 2}}, {0xCE, {2, 2, 2, 2}},
    {0xCF, {1, 0, 2, 2}}, {0xD0, {2, 0, 1, 1}}, {0xD1, {0, 1, 2, 2}}, {0xD2, {0, 2, 1, 1}},
    {0xD3, {2, 0, 0, 1}}, {0xD4, {1, 0, 0, 2}}, {0xD5, {0, 1, 0, 2}}, {0xD6, {0, 2, 0, 1}},
    {0xD7, {2, 2, 1, 1}}, {0xD8, {1, 1, 2, 2}}, {0xD9, {1, 0, 1, 0}}, {0xDA, {0, 1, 0, 1}},
}};

void Set(Glyph& g, int x, int y) {
    if (x >= 0 && x < 8 && y >= 0 && y < GlyphRows)
        g[y] |= static_cast<uint8_t>(0x80 >> x);
}

// Double lines are drawn as the outline of a channel: the union of the double arms, each a
// three-pixel strip from beyond the cell edge to the centre. Outlining the union gives the
// inner and outer strokes of corners, tees and crosses without a case for each shape.
class Channel {
  public:
    explicit Channel(const BoxArms& a) {
        bool vDouble = a.up == 2 || a.down == 2;
        bool hDouble = a.left == 2 || a.right == 2;
        bool vSingle = !vDouble && (a.up == 1 || a.down == 1);
        bool hSingle = !hDouble && (a.left == 1 || a.right == 1);
        // Against a single crossing line the channel stops on that line; otherwise it reaches
        // across the centre so that the strokes close around it.
        int upEnd = hSingle ? SingleY : DoubleY1;
        int downStart = hSingle ? SingleY : DoubleY0;
        int leftEnd = vSingle ? SingleX : DoubleX1;
        int rightStart = vSingle ? SingleX : DoubleX0;
        if (a.up == 2)
            Fill(DoubleX0, -1, DoubleX1, upEnd);
        if (a.down == 2)
            Fill(DoubleX0, downStart, DoubleX1, GlyphRows);
        if (a.left == 2)
            Fill(-1, DoubleY0, leftEnd, DoubleY1);
        if (a.right == 2)
            Fill(rightStart, DoubleY0, 8, DoubleY1);
    }
    void Outline(Glyph& g) const {
        for (int y = 0; y < GlyphRows; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (!In(x, y))
                    continue;
                bool edge = false;
                for (int dy = -1; dy <= 1 && !edge; ++dy) {
                    for (int dx = -1; dx <= 1 && !edge; ++dx) edge = !In(x + dx, y + dy);
                }
                if (edge)
                    Set(g, x, y);
            }
        }
    }

  private:
    // Cells -1..8 by -1..16: one ring beyond the glyph, where an arm continues into the
    // neighbouring cell.
    std::array<std::array<bool, 10>, GlyphRows + 2> in_{};
    void Fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) in_[y + 1][x + 1] = true;
        }
    }
    bool In(int x, int y) const {
        if (x < -1 || x > 8 || y < -1 || y > GlyphRows)
            return false;
        return in_[y + 1][x + 1];
    }
};

void VerticalLine(Glyph& g, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) Set(g, SingleX, y);
}
void HorizontalLine(Glyph& g, int x0, int x1) {
    for (int x = x0; x <= x1; ++x) Set(g, x, SingleY);
}

// Ordered-dither thresholds (4x4 Bayer) give even shades with no stripes.
constexpr int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

Glyph Shade(int level) {
    Glyph g{};
    for (int y = 0; y < GlyphRows; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (Bayer[y % 4][x % 4] < level)
                Set(g, x, y);
        }
    }
    return g;
}

Glyph Block(int x0, int y0, int x1, int y1) {
    Glyph g{};
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) Set(g, x, y);
    }
    return g;
}

}  // namespace

std::optional<BoxArms> BoxArmsOf(uint8_t code) {
    for (const BoxEntry& e : BoxTable) {
        if (e.code == code)
            return e.arms;
    }
    return std::nullopt;
}

Glyph DrawBoxGlyph(const BoxArms& a) {
    Glyph g{};
    Channel(a).Outline(g);
    bool vDouble = a.up == 2 || a.down == 2;
    bool hDouble = a.left == 2 || a.right == 2;
    // A single line crossing straight through stays whole; one that ends at a double line
    // stops on its nearer stroke.
    if (a.up == 1 && a.down == 1) {
        VerticalLine(g, 0, GlyphRows - 1);
    } else {
        if (a.up == 1)
            VerticalLine(g, 0, hDouble ? DoubleY0 : SingleY);
        if (a.down == 1)
            VerticalLine(g, hDouble ? DoubleY1 : SingleY, GlyphRows - 1);
    }
    if (a.left == 1 && a.right == 1) {
        HorizontalLine(g, 0, 7);
    } else {
        if (a.left == 1)
            HorizontalLine(g, 0, vDouble ? DoubleX0 : SingleX);
        if (a.right == 1)
            HorizontalLine(g, vDouble ? DoubleX1 : SingleX, 7);
    }
    return g;
}

bool DrawGeneratedGlyphs(ScreenFont& font, std::string& error) {
    auto put = [&](uint8_t code, const Glyph& g) {
        if (font.byCode[code]) {
            error = "code 0x" + std::string(1, "0123456789ABCDEF"[code >> 4]) +
                    std::string(1, "0123456789ABCDEF"[code & 15]) +
                    " is drawn by rule and must not be given in a sheet";
            return false;
        }
        font.byCode[code] = g;
        return true;
    };
    for (const BoxEntry& e : BoxTable) {
        if (!put(e.code, DrawBoxGlyph(e.arms)))
            return false;
    }
    return put(0xB0, Shade(4)) && put(0xB1, Shade(8)) && put(0xB2, Shade(12)) &&
           put(0xDB, Block(0, 0, 7, 15)) && put(0xDC, Block(0, 8, 7, 15)) &&
           put(0xDD, Block(0, 0, 3, 15)) && put(0xDE, Block(4, 0, 7, 15)) &&
           put(0xDF, Block(0, 0, 7, 7)) && put(0xFE, Block(1, 5, 6, 10)) && put(0x00, Glyph{}) &&
           put(0xFF, Glyph{});
}

}  // namespace kx
