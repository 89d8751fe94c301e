// The help-screen source language: style sheets and page sources turned into 4000-byte images.
#include "data/generators/help_page.h"

#include <optional>
#include <vector>

#include "data/generators/gen_io.h"
#include "platform/text/cp437.h"

namespace kx {
namespace {

// Turns help-page sources into screen images of 25 by 80 cells, each a character byte followed by
// an attribute byte. A style sheet is parsed first and maps one-letter styles to attributes. A
// page is then checked line by line against that sheet and gathered into rows, and the image is
// filled once all 25 rows are there. Both parsers stop at the first error and return its text in
// the result, with ok left false.
constexpr std::array<std::string_view, 16> ColourNames = {
    "black",    "blue",         "green",    "cyan",      "red",        "magenta",
    "brown",    "lightgrey",    "darkgrey", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",   "white"};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    while (true) {
        s = Trim(s);
        if (s.empty())
            break;
        std::size_t end = s.find_first_of(" \t");
        words.push_back(s.substr(0, end));
        if (end == std::string_view::npos)
            break;
        s.remove_prefix(end);
    }
    return words;
}

// A colour is its index in ColourNames or a number of one or two digits. A value above maxValue
// gives -1, so "yellow" (14) works as a foreground but not as a background, where the limit is 7.
int ParseColour(std::string_view word, int maxValue) {
    for (std::size_t i = 0; i < ColourNames.size(); ++i) {
        if (word == ColourNames[i])
            return static_cast<int>(i) <= maxValue ? static_cast<int>(i) : -1;
    }
    if (word.empty() || word.size() > 2)
        return -1;
    int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value <= maxValue ? value : -1;
}

std::string Where(std::string_view sourceName, std::size_t lineNo) {
    return std::string(sourceName) + ":" + std::to_string(lineNo) + ": ";
}

bool IsStyleLetter(std::string_view word) {
    if (word.size() != 1)
        return false;
    char c = word[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Box drawing (U+2500-U+257F) is what the frame style exists for.
bool IsBoxDrawing(char32_t u) {
    return u >= 0x2500 && u <= 0x257F;
}

// One text line of the page with the style line that may follow it. lineNo lets the parser check
// that the style line comes directly after, and styled stops a second one.
struct PageRow {
    std::size_t lineNo = 0;
    std::vector<char32_t> text;
    std::string styles;            // per column, blank = fall back
    std::optional<char> rowStyle;  // "=X"
    bool styled = false;
};

}  // namespace

int ParseColourPair(std::string_view text) {
    std::vector<std::string_view> w = Words(text);
    if (w.size() < 3 || w.size() > 4 || w[1] != "on")
        return -1;
    // The background stops at 7 because bit 7 of the attribute is the blink bit. "yellow on blue"
    // gives 1 * 16 + 14 = 30 (0x1E), and with "blink" 0x9E.
    int fg = ParseColour(w[0], 15);
    int bg = ParseColour(w[2], 7);
    if (fg < 0 || bg < 0)
        return -1;
    int attr = bg * 16 + fg;
    if (w.size() == 4) {
        if (w[3] != "blink")
            return -1;
        attr |= 0x80;
    }
    return attr;
}

StyleSheetResult ParseStyleSheet(std::string_view text, std::string_view sourceName) {
    StyleSheetResult result;
    std::size_t lineNo = 0;
    for (std::string_view raw : SplitLines(text)) {
        ++lineNo;
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string_view> w = Words(line);
        if (w.size() == 2 && (w[0] == "default" || w[0] == "frame")) {
            if (!IsStyleLetter(w[1])) {
                result.error =
                    Where(sourceName, lineNo) + "not a style letter: " + std::string(w[1]);
                return result;
            }
            (w[0] == "default" ? result.sheet.defaultStyle : result.sheet.frameStyle) = w[1][0];
            continue;
        }
        // Splitting at the first '=' rather than by words lets "Y=14 on 1" work without blanks
        // around the sign.
        std::size_t eq = line.find('=');
        std::string_view name = eq == std::string_view::npos ? line : Trim(line.substr(0, eq));
        if (eq == std::string_view::npos || !IsStyleLetter(name)) {
            result.error = Where(sourceName, lineNo) + "expected \"X = colour on colour\"";
            return result;
        }
        int attr = ParseColourPair(line.substr(eq + 1));
        if (attr < 0) {
            result.error = Where(sourceName, lineNo) +
                           "bad colour pair: " + std::string(Trim(line.substr(eq + 1)));
            return result;
        }
        auto letter = static_cast<unsigned char>(name[0]);
        // Entries start at -1, so a value of 0 or more means an earlier line already defined this
        // letter.
        if (result.sheet.attrByLetter[letter] >= 0) {
            result.error =
                Where(sourceName, lineNo) + "style " + std::string(name) + " given twice";
            return result;
        }
        result.sheet.attrByLetter[letter] = static_cast<int16_t>(attr);
    }
    // Checked after the last line, so "default X" and "frame X" may stand before the styles they
    // name. A letter still 0 was never given.
    for (char letter : {result.sheet.defaultStyle, result.sheet.frameStyle}) {
        if (letter == 0) {
            result.error = std::string(sourceName) + ": needs \"default X\" and \"frame X\"";
            return result;
        }
        if (!result.sheet.Has(letter)) {
            result.error =
                std::string(sourceName) + ": style " + std::string(1, letter) + " is not defined";
            return result;
        }
    }
    result.ok = true;
    return result;
}

HelpPageResult BuildHelpPage(std::string_view text, const StyleSheet& sheet,
                             std::string_view sourceName) {
    HelpPageResult result;
    // The page's own "default" and "frame" lines change this copy, so they don't carry over to the
    // next page built from the same sheet.
    StyleSheet page = sheet;
    std::vector<PageRow> rows;
    std::size_t lineNo = 0;
    // Returns the result with its message set and ok still false; the image in it is not filled
    // yet.
    auto fail = [&](std::size_t at, const std::string& message) {
        result.error = Where(sourceName, at) + message;
        return result;
    };
    for (std::string_view line : SplitLines(text)) {
        ++lineNo;
        // Lines are not trimmed here: the kind character must stand in the first column. Skipped
        // lines still count in lineNo, so a comment between a text line and its style line breaks
        // the pair.
        if (line.empty() || line.front() == '#')
            continue;
        char kind = line.front();
        std::string_view body = line.substr(1);
        if (kind == '|') {
            if (rows.size() == ScreenRows)
                return fail(lineNo, "more than 25 text lines");
            PageRow row;
            row.lineNo = lineNo;
            while (!body.empty()) {
                char32_t u = NextUtf8(body);
                if (u == '\t')
                    return fail(lineNo, "tab character (use blanks)");
                // Each character is tested here so that the image loop below can dereference its
                // conversion without checking again.
                if (u == 0xFFFD || !UnicodeToCp437(u, Cp437Mode::Screen)) {
                    std::string shown;
                    AppendUtf8(shown, u);
                    return fail(lineNo, "character without a CP437 form: " + shown);
                }
                row.text.push_back(u);
            }
            // The text holds decoded characters, so the limit counts columns and not UTF-8 bytes.
            if (row.text.size() > ScreenColumns) {
                return fail(lineNo,
                            "text wider than 80 columns (" + std::to_string(row.text.size()) + ")");
            }
            rows.push_back(std::move(row));
        } else if (kind == ':' || kind == '=') {
            // A style line needs a row to belong to, not yet styled, and exactly one line above.
            // This also refuses ":" and "=" together for one row.
            if (rows.empty() || rows.back().styled || rows.back().lineNo != lineNo - 1) {
                return fail(lineNo, "a style line must follow its text line directly");
            }
            PageRow& row = rows.back();
            row.styled = true;
            if (kind == '=') {
                // IsStyleLetter comes first because it refuses an empty body, which the [0] after
                // it could not take.
                if (!IsStyleLetter(Trim(body)) || !page.Has(Trim(body)[0])) {
                    return fail(lineNo, "unknown style: " + std::string(Trim(body)));
                }
                row.rowStyle = Trim(body)[0];
                continue;
            }
            if (body.size() > ScreenColumns)
                return fail(lineNo, "style line wider than 80 columns");
            // Each byte stands for one column. Has refuses bytes of 128 and above, so a non-ASCII
            // character in a style line ends as an unknown style.
            for (char c : body) {
                if (c != ' ' && !page.Has(c)) {
                    return fail(lineNo, "unknown style: " + std::string(1, c));
                }
            }
            row.styles = std::string(body);
        } else {
            std::vector<std::string_view> w = Words(line);
            // The overrides are accepted only while no text line has been read; a later one is
            // reported like any other unexpected line.
            if (!rows.empty() || w.size() != 2 || (w[0] != "default" && w[0] != "frame")) {
                return fail(lineNo, "expected \"|text\", \":styles\", \"=X\" or a comment");
            }
            if (!IsStyleLetter(w[1]) || !page.Has(w[1][0])) {
                return fail(lineNo, "unknown style: " + std::string(w[1]));
            }
            (w[0] == "default" ? page.defaultStyle : page.frameStyle) = w[1][0];
        }
    }
    // More than 25 rows were refused during reading, so this catches pages that are too short. An
    // empty source ends here as well.
    if (rows.size() != ScreenRows) {
        return fail(lineNo, "a page has 25 text lines, found " + std::to_string(rows.size()));
    }
    // The cast turns the stored value into the attribute byte, 0x80 and above for blinking styles.
    // Letters from the page were checked with Has, but the sheet's own default and frame letters
    // are not checked here, so the sheet must come from a successful ParseStyleSheet.
    auto attrOf = [&](char letter) {
        return static_cast<uint8_t>(page.attrByLetter[static_cast<unsigned char>(letter)]);
    };
    for (int r = 0; r < ScreenRows; ++r) {
        const PageRow& row = rows[r];
        for (int c = 0; c < ScreenColumns; ++c) {
            // Short lines are filled with blanks up to column 80; these take the row style, a
            // style letter or the default like typed characters.
            char32_t u = c < static_cast<int>(row.text.size()) ? row.text[c] : U' ';
            char letter = page.defaultStyle;
            // The row style wins over all else, then the letter in this column, then the frame
            // style for box drawing, and last the page default. A blank in a style line therefore
            // leaves a box character in the frame style.
            if (row.rowStyle) {
                letter = *row.rowStyle;
            } else if (c < static_cast<int>(row.styles.size()) && row.styles[c] != ' ') {
                letter = row.styles[c];
            } else if (IsBoxDrawing(u)) {
                letter = page.frameStyle;
            }
            // Two bytes per cell, row by row: row 1, column 2 starts at (80 + 2) * 2 = 164.
            std::size_t at = (static_cast<std::size_t>(r) * ScreenColumns + c) * 2;
            result.image[at] = *UnicodeToCp437(u, Cp437Mode::Screen);
            result.image[at + 1] = attrOf(letter);
        }
    }
    result.ok = true;
    return result;
}

}  // namespace kx
