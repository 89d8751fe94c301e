// The screen font source: glyph sheets, accent composition and the 4096-byte font file.
#include "data/generators/screen_font.h"

#include <vector>

#include "data/generators/gen_io.h"
#include "platform/text/cp437.h"

namespace kx {
namespace {

// Turns the text sources into glyphs and the finished glyphs into the bytes of the font file. Both
// readers go line by line, resolve tokens to a code or a helper name, and store through one
// function that refuses to replace a glyph. A composition copies a base already in the font, so
// bases have to be stored before the accents that use them. The readers report errors with source
// and line, and glyphs stored before an error stay in the font.
std::string Hex2(int code) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[(code >> 4) & 15] + digits[code & 15];
}

std::string Where(std::string_view sourceName, std::size_t lineNo) {
    return std::string(sourceName) + ":" + std::to_string(lineNo) + ": ";
}

// Only blanks separate words, so a tab stays part of one. The results are views into the text
// passed in and must not outlive it.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        std::size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        if (i > start)
            words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Needs two characters, because a lone letter or dot stands for its own code.
bool IsHelperName(std::string_view token) {
    if (token.size() < 2)
        return false;
    for (char c : token) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.'))
            return false;
    }
    return true;
}

// A token names a code (one character or 0xNN) or a helper glyph.
struct GlyphKey {
    // -1 marks a helper glyph, which goes by its name; other values index byCode.
    int code = -1;
    std::string name;
};

// Tries 0xNN first, then a single character, then a helper name. Exactly two hex digits keep the
// value within 0 to 255: "0x8E" gives 8 * 16 + 14 = 142.
std::optional<GlyphKey> ParseToken(std::string_view token) {
    if (token.size() == 4 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        int value = 0;
        for (char c : token.substr(2)) {
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                             : -1;
            if (d < 0)
                return std::nullopt;
            value = value * 16 + d;
        }
        return GlyphKey{value, {}};
    }
    std::string_view rest = token;
    char32_t u = NextUtf8(rest);
    // An empty rest means that the token was one character. A longer one such as "i.dotless"
    // leaves a rest and goes on to the helper names.
    if (rest.empty() && u != 0xFFFD) {
        auto code = UnicodeToCp437(u, Cp437Mode::Screen);
        if (!code)
            return std::nullopt;
        return GlyphKey{*code, {}};
    }
    if (IsHelperName(token))
        return GlyphKey{-1, std::string(token)};
    return std::nullopt;
}

bool ParsePatternRow(std::string_view cells, uint8_t& bits) {
    if (cells.size() != 8)
        return false;
    bits = 0;
    for (int x = 0; x < 8; ++x) {
        if (cells[x] == '#') {
            // The leftmost cell is the highest bit, so "#......#" gives 0x80 | 0x01 = 0x81.
            bits |= static_cast<uint8_t>(0x80 >> x);
        } else if (cells[x] != '.') {
            return false;
        }
    }
    return true;
}

std::string KeyText(const GlyphKey& key) {
    return key.code >= 0 ? Hex2(key.code) : key.name;
}

// The pointer leads into the font itself, so callers that want to change the glyph have to copy
// it; null means nothing is stored under the key.
const Glyph* Find(const ScreenFont& font, const GlyphKey& key) {
    if (key.code >= 0)
        return font.byCode[key.code] ? &*font.byCode[key.code] : nullptr;
    auto it = font.byName.find(key.name);
    return it == font.byName.end() ? nullptr : &it->second;
}

// False when the key is taken; the glyph stored first then stays as it was.
bool Store(ScreenFont& font, const GlyphKey& key, const Glyph& g) {
    if (key.code >= 0) {
        if (font.byCode[key.code])
            return false;
        font.byCode[key.code] = g;
        return true;
    }
    return font.byName.emplace(key.name, g).second;
}

// -1 for a glyph without ink, which the room check for marks above relies on.
int TopInk(const Glyph& g) {
    for (int y = 0; y < GlyphRows; ++y) {
        if (g[y])
            return y;
    }
    return -1;
}
int BottomInk(const Glyph& g) {
    for (int y = GlyphRows - 1; y >= 0; --y) {
        if (g[y])
            return y;
    }
    return -1;
}

// The rows run from top to bottom, and their count is the height of the mark.
struct Mark {
    bool above = true;
    std::vector<uint8_t> rows;
};

}  // namespace

bool ReadGlyphSheet(std::string_view text, std::string_view sourceName, ScreenFont& font,
                    std::string& error) {
    std::vector<std::string_view> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string_view> w = Words(line);
        if (w.empty())
            continue;
        if (w[0] != "glyphs" || w.size() < 2) {
            error = Where(sourceName, i + 1) + "expected \"glyphs TOKEN ...\"";
            return false;
        }
        std::vector<GlyphKey> keys;
        for (std::size_t t = 1; t < w.size(); ++t) {
            auto key = ParseToken(w[t]);
            if (!key) {
                error = Where(sourceName, i + 1) +
                        "not a character, 0xNN or name: " + std::string(w[t]);
                return false;
            }
            keys.push_back(*key);
        }
        // The block is collected here first, so a bad row further down leaves none of its glyphs
        // in the font.
        std::vector<Glyph> glyphs(keys.size(), Glyph{});
        for (int y = 0; y < GlyphRows; ++y) {
            // The rows follow the header directly. They are not tested for comments, since a
            // pattern may itself begin with '#'; a blank line among them fails the count below.
            std::size_t at = i + 1 + y;
            if (at >= lines.size()) {
                error = Where(sourceName, i + 1) + "a glyph has 16 rows; the file ends early";
                return false;
            }
            std::vector<std::string_view> cells = Words(lines[at]);
            if (cells.size() != keys.size()) {
                error = Where(sourceName, at + 1) + "expected " + std::to_string(keys.size()) +
                        " patterns, found " + std::to_string(cells.size());
                return false;
            }
            for (std::size_t k = 0; k < keys.size(); ++k) {
                if (!ParsePatternRow(cells[k], glyphs[k][y])) {
                    error = Where(sourceName, at + 1) +
                            "a pattern row is 8 of '#' and '.': " + std::string(cells[k]);
                    return false;
                }
            }
        }
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (!Store(font, keys[k], glyphs[k])) {
                error = Where(sourceName, i + 1) + KeyText(keys[k]) + " is given twice";
                return false;
            }
        }
        // Together with the loop's own step this passes the header and its 16 rows: from a header
        // at index 0, i becomes 16 and then 17.
        i += GlyphRows;
    }
    return true;
}

bool ReadComposeTable(std::string_view text, std::string_view sourceName, ScreenFont& font,
                      std::string& error) {
    // Lives for this call only, so a mark has to stand above the first composition that uses it.
    std::map<std::string, Mark, std::less<>> marks;
    std::vector<std::string_view> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string_view> w = Words(line);
        if (w.empty())
            continue;
        if (w[0] == "mark" && w.size() == 4 && (w[2] == "above" || w[2] == "below")) {
            int height = w[3].size() == 1 && w[3][0] >= '1' && w[3][0] <= '4' ? w[3][0] - '0' : 0;
            if (height == 0) {
                error = Where(sourceName, i + 1) + "a mark is 1 to 4 rows high";
                return false;
            }
            Mark mark;
            mark.above = w[2] == "above";
            for (int y = 0; y < height; ++y) {
                uint8_t bits = 0;
                // Here the whole line is the pattern, without splitting into words, so a blank
                // before or after it is an error.
                if (i + 1 + y >= lines.size() || !ParsePatternRow(lines[i + 1 + y], bits)) {
                    error = Where(sourceName, i + 2 + y) + "a mark row is 8 of '#' and '.'";
                    return false;
                }
                mark.rows.push_back(bits);
            }
            if (!marks.emplace(std::string(w[1]), mark).second) {
                error = Where(sourceName, i + 1) + "mark " + std::string(w[1]) + " given twice";
                return false;
            }
            // Skips the mark's rows, which could otherwise be taken for comments or unknown lines.
            i += height;
            continue;
        }
        if (w[0] != "compose" || w.size() != 4) {
            error = Where(sourceName, i + 1) +
                    "expected \"mark NAME above|below HEIGHT\" or \"compose CODE BASE MARK\"";
            return false;
        }
        auto target = ParseToken(w[1]);
        auto baseKey = ParseToken(w[2]);
        // The result needs a code of its own, but the base may be a helper, so a dotless letter
        // can carry an accent.
        if (!target || target->code < 0 || !baseKey) {
            error = Where(sourceName, i + 1) + "bad character in: " + std::string(line);
            return false;
        }
        const Glyph* base = Find(font, *baseKey);
        if (!base) {
            error = Where(sourceName, i + 1) + "base " + std::string(w[2]) + " is not drawn";
            return false;
        }
        auto mark = marks.find(w[3]);
        if (mark == marks.end()) {
            error = Where(sourceName, i + 1) + "unknown mark: " + std::string(w[3]);
            return false;
        }
        const auto height = static_cast<int>(mark->second.rows.size());
        // Works on a copy, so the base stays unaccented for further compositions.
        Glyph g = *base;
        int start;
        if (mark->second.above) {
            int top = TopInk(g);
            // Also catches a base without ink, whose top is -1. With top 4 and height 2 the mark
            // starts at row 1 and row 3 stays blank; with top 2 it starts at row 0 and touches the
            // letter.
            if (top < height) {
                error = Where(sourceName, i + 1) + "no room above " + std::string(w[2]);
                return false;
            }
            // One blank row between mark and letter where the cell allows it.
            start = top - 1 - height < 0 ? 0 : top - 1 - height;
        } else {
            // With the lowest ink in row 11, a mark of 2 rows fills rows 12 and 13. With it in row
            // 14 the end would be 15 + 2 = 17, past the 16 rows.
            start = BottomInk(g) + 1;
            if (start + height > GlyphRows) {
                error = Where(sourceName, i + 1) + "no room below " + std::string(w[2]);
                return false;
            }
        }
        // The checks above keep start + y inside the cell and off the letter's inked rows.
        for (int y = 0; y < height; ++y) g[start + y] |= mark->second.rows[y];
        if (!Store(font, *target, g)) {
            error = Where(sourceName, i + 1) + KeyText(*target) + " is given twice";
            return false;
        }
    }
    return true;
}

bool SerializeScreenFont(const ScreenFont& font, std::string& bytes, std::string& error) {
    std::string missing;
    bytes.clear();
    // Goes on after a gap so that one message names every missing code. On failure bytes holds
    // only a partial font; on success the glyph of a code starts at code * 16.
    for (int code = 0; code < 256; ++code) {
        if (!font.byCode[code]) {
            missing += (missing.empty() ? "" : " ") + Hex2(code);
            continue;
        }
        for (uint8_t row : *font.byCode[code]) bytes.push_back(static_cast<char>(row));
    }
    if (!missing.empty()) {
        error = "no pattern for " + missing;
        return false;
    }
    return true;
}

}  // namespace kx
