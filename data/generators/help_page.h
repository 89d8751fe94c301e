// The help-screen source language: style sheets and page sources turned into 4000-byte images.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/screen.h"

namespace kx {

// Named attributes, one letter each, plus the two letters a page falls back to.
struct StyleSheet {
    std::array<int16_t, 128> attrByLetter;  // -1 where the letter names no style
    char defaultStyle = 0;                  // cells a style line leaves blank
    char frameStyle = 0;                    // box-drawing characters a style line leaves blank
    StyleSheet() { attrByLetter.fill(-1); }
    bool Has(char letter) const {
        auto u = static_cast<unsigned char>(letter);
        return u < 128 && attrByLetter[u] >= 0;
    }
};

struct StyleSheetResult {
    bool ok = false;
    std::string error;  // "name:line: message"
    StyleSheet sheet;
};

struct HelpPageResult {
    bool ok = false;
    std::string error;  // "name:line: message"
    ScreenImage image{};
};

// "yellow on blue", "14 on 1", "white on red blink" -> attribute byte; -1 when malformed.
int ParseColourPair(std::string_view text);

// Lines "X = fg on bg [blink]", "default X", "frame X"; '#' starts a comment line.
StyleSheetResult ParseStyleSheet(std::string_view text, std::string_view sourceName);

// A page: exactly 25 text lines "|..." (up to 80 characters, CP437-representable), each
// optionally followed by one style line ":..." (a letter per column) or "=X" (whole row);
// "default X" and "frame X" before the first text line override the sheet for this page.
HelpPageResult BuildHelpPage(std::string_view text, const StyleSheet& sheet,
                             std::string_view sourceName);

}  // namespace kx
