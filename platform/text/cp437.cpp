// Conversions between CP437 bytes and UTF-8 in the three modes the programs need.
#include "platform/text/cp437.h"

#include <array>

namespace kx {
namespace {

// Reverse table, built once: Unicode code point -> CP437 byte for 80h-FFh and the glyphs.
struct ReverseEntry {
    char32_t u;
    uint8_t c;
};

// The entries stand in byte order, not sorted by code point, so UnicodeToCp437 searches them one
// by one and the lowest matching byte wins.
const std::array<ReverseEntry, 256>& Reverse() {
    static const std::array<ReverseEntry, 256> table = [] {
        std::array<ReverseEntry, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = {Cp437Glyphs[i], static_cast<uint8_t>(i)};
        return t;
    }();
    return table;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t c, Cp437Mode mode) {
    // Text and FileName pass control codes through as they are: 01h gives U+0001 there, but the
    // picture from the glyph table in Screen mode.
    if (mode != Cp437Mode::Screen && (c < 0x20 || c == 0x7F)) return c;
    return Cp437Glyphs[c];
}

std::optional<uint8_t> UnicodeToCp437(char32_t u, Cp437Mode mode) {
    // Plain ASCII needs no search: 'A' is 41h in each mode. In Screen mode, control codes fall
    // through to the glyph table instead.
    if (u < 0x80 && (mode != Cp437Mode::Screen || (u >= 0x20 && u != 0x7F))) {
        if (mode == Cp437Mode::FileName && (u < 0x20 || u == 0x7F)) return std::nullopt;
        return static_cast<uint8_t>(u);
    }
    for (const ReverseEntry& e : Reverse()) {
        if (e.u != u) continue;
        // Outside Screen mode a picture such as ☺ must not turn into the control code 01h. It
        // finds no byte, and Utf8ToCp437 puts the replacement there.
        if (mode != Cp437Mode::Screen && (e.c < 0x20 || e.c == 0x7F)) continue;
        if (e.c == 0x00 || e.c == 0x20) continue;  // blank is already mapped above
        return e.c;
    }
    // The no-break space gets FFh even if the table search did not find it.
    if (u == 0x00A0) return 0xFF;
    return std::nullopt;
}

// The value decides between one and four bytes, with six bits in each byte after the first: U+00FC
// becomes C3h BCh.
void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (u >> 6)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (u >> 18)));
        out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

// The text must not be empty, as the first byte is read unchecked. Each call removes at least one
// byte, which lets loops such as the one in Utf8ToCp437 end.
char32_t NextUtf8(std::string_view& s) {
    auto b0 = static_cast<uint8_t>(s[0]);
    // The top bits of the first byte give the length. Length 0 marks a byte that cannot start a
    // character, such as a stray 80h.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || static_cast<int>(s.size()) < len) {
        s.remove_prefix(1);
        return 0xFFFD;
    }
    char32_t u = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int i = 1; i < len; ++i) {
        auto b = static_cast<uint8_t>(s[i]);
        if ((b & 0xC0) != 0x80) {
            // Only the first byte is dropped, so that the byte which broke the sequence is decoded
            // afresh: C3h 41h gives U+FFFD and then 'A'.
            s.remove_prefix(1);
            return 0xFFFD;
        }
        u = (u << 6) | (b & 0x3F);
    }
    s.remove_prefix(len);
    return u;
}

std::string Cp437ToUtf8(std::string_view cp437, Cp437Mode mode) {
    std::string out;
    out.reserve(cp437.size());
    for (char ch : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(ch), mode));
    return out;
}

std::string Utf8ToCp437(std::string_view utf8, Cp437Mode mode, char replacement, bool* lossless) {
    std::string out;
    // Each code point gives exactly one byte, so the result is never longer than the input.
    out.reserve(utf8.size());
    bool ok = true;
    while (!utf8.empty()) {
        char32_t u = NextUtf8(utf8);
        if (auto c = UnicodeToCp437(u, mode)) {
            out.push_back(static_cast<char>(*c));
        } else {
            ok = false;
            out.push_back(replacement);
        }
    }
    if (lossless) *lossless = ok;
    return out;
}

}  // namespace kx
