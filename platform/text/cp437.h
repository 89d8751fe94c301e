// Code page 437 <-> Unicode: the one place where CP437 bytes and UTF-8 text meet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

extern const char32_t Cp437Glyphs[256];

enum class Cp437Mode {
    Screen,    // 00h-1Fh and 7Fh are the pictures the adapter draws (☺, ♥, ⌂ ...)
    Text,      // control codes stay control codes (CR, LF, TAB, BEL ...)
    FileName,  // like Text, but a file name never holds control codes: they map to nothing
};

char32_t Cp437ToUnicode(uint8_t c, Cp437Mode mode = Cp437Mode::Screen);
// The CP437 byte for a code point; control characters map to themselves in Text mode and to
// their glyph positions in Screen mode (so ☺ gives 01h).
std::optional<uint8_t> UnicodeToCp437(char32_t u, Cp437Mode mode = Cp437Mode::Text);

std::string Cp437ToUtf8(std::string_view cp437, Cp437Mode mode = Cp437Mode::Text);
// Characters without a CP437 form become `replacement`; `lossless` (when given) tells whether
// none was replaced.
std::string Utf8ToCp437(std::string_view utf8, Cp437Mode mode = Cp437Mode::Text,
                        char replacement = '?', bool* lossless = nullptr);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t u);
// Decodes one code point from the front of `utf8`, advancing it; invalid bytes yield U+FFFD.
char32_t NextUtf8(std::string_view& utf8);

// Program texts are written in UTF-8 in the sources and converted here, once.
inline std::string Cp(std::string_view utf8) { return Utf8ToCp437(utf8, Cp437Mode::Text); }

}  // namespace kx
