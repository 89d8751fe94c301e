// Entry name fields: CP437 legacy names and the compact UTF-16 encoding beside them.
#include "outside/rar/rar_names.h"

#include <algorithm>
#include <array>

#include "platform/text/cp437.h"

namespace kx::rar {

// Converts between paths and the header's name field, which holds either one run of bytes or a
// legacy name, a zero byte and a compact UTF-16 form. The encoders settle the separators, decide
// whether one form is enough and otherwise join both through Utf8ToUtf16 and EncodeUnicodeField.
// The decoders split the field at its first zero: DecodeDosName takes the front, DecodeEntryName
// prefers the part behind it. The `unicode` result must reach the header as FileFlag::Unicode,
// because DecodeEntryName reads the second part only with that flag set.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    while (!utf8.empty()) {
        char32_t u = NextUtf8(utf8);
        if (u >= 0x10000 && u <= 0x10FFFF) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits
            // 0x200 give DE00.
            u -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (u >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (u & 0x3FF)));
        } else {
            out.push_back(u > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(u));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        // The length test comes before the look ahead, so a high surrogate at the very end falls
        // through to the lone case.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra step of i then skips
            // the low half.
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        AppendUtf8(out, u);
    }
    return out;
}

// NextUtf8 answers U+FFFD for malformed bytes, but a text may also contain that character
// properly. Only the spelling EF BF BD tells the two apart. Empty text is valid.
bool IsValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        std::string_view before = bytes;
        char32_t u = NextUtf8(bytes);
        if (u == 0xFFFD && before.substr(0, 3) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

// U+0416 followed by '1' becomes 04 40 16 31: the high byte H, a flag byte with operation 1 in its
// top pair, then one low byte for each character.
Bytes EncodeUnicodeField(std::u16string_view name) {
    // The most frequent non-zero high byte becomes H, so those characters take one byte.
    std::array<unsigned, 256> highCount{};
    for (char16_t c : name) {
        if (c >> 8)
            ++highCount[c >> 8];
    }
    // When no character has a high byte, the first of the equal zero counts wins and H is 0. On a
    // tie the lowest high byte is taken.
    auto high = static_cast<uint8_t>(std::max_element(highCount.begin(), highCount.end()) -
                                     highCount.begin());
    Bytes out = {high};
    std::size_t flagPos = 0;
    int slot = 4;
    for (char16_t c : name) {
        // The flag byte is reserved ahead of its four characters and filled in as they arrive.
        // Slot starts at 4 so that the first character opens one; an empty name leaves H alone.
        if (slot == 4) {
            flagPos = out.size();
            out.push_back(0);
            slot = 0;
        }
        auto lo = static_cast<uint8_t>(c & 0xFF);
        auto hi = static_cast<uint8_t>(c >> 8);
        // Zero is tested first, so plain characters get operation 0 even when H is 0. Operation 3,
        // the run copied from the legacy name, is understood by the decoder but not written here.
        unsigned op = hi == 0 ? 0 : hi == high ? 1 : 2;
        out[flagPos] |= static_cast<uint8_t>(op << (6 - 2 * slot));
        out.push_back(lo);
        if (op == 2)
            out.push_back(hi);
        ++slot;
    }
    return out;
}

// A field that breaks off ends the name without an error: the characters decoded up to there are
// returned.
std::u16string DecodeUnicodeField(ByteView legacy, ByteView encoded) {
    std::u16string out;
    if (encoded.empty())
        return out;
    const std::size_t n = encoded.size();
    const char16_t high = static_cast<char16_t>(encoded[0] << 8);
    std::size_t pos = 1;
    unsigned flags = 0;
    int bits = 0;
    while (pos < n) {
        if (bits == 0) {
            flags = encoded[pos++];
            bits = 8;
            if (pos >= n)
                break;
        }
        unsigned op = (flags >> 6) & 3;
        flags <<= 2;
        bits -= 2;
        if (op == 0) {
            out.push_back(encoded[pos++]);
        } else if (op == 1) {
            out.push_back(static_cast<char16_t>(high | encoded[pos++]));
        } else if (op == 2) {
            // This operation takes two bytes, low byte first; a single one left over ends the
            // name.
            if (pos + 1 >= n)
                break;
            out.push_back(static_cast<char16_t>(encoded[pos] | (encoded[pos + 1] << 8)));
            pos += 2;
        } else {
            // A run copied from the same position of the legacy name. A count byte of 0x83 means 3
            // + 2 = 5 characters with a correction: for H = 04 and correction 0x10, the legacy
            // byte 0x61 becomes U+0471. Without the top bit the legacy bytes are taken as they
            // are.
            unsigned count = encoded[pos++];
            bool corrected = (count & 0x80) != 0;
            uint8_t correction = 0;
            if (corrected) {
                if (pos >= n)
                    break;
                correction = encoded[pos++];
            }
            count = (count & 0x7F) + 2;
            // The length of the output is also the index into the legacy name, so a run stops at
            // that name's end and adds nothing once the output has passed it.
            for (unsigned k = 0; k < count && out.size() < legacy.size(); ++k) {
                uint8_t b = legacy[out.size()];
                if (corrected) {
                    out.push_back(
                        static_cast<char16_t>(high | static_cast<uint8_t>(b + correction)));
                } else {
                    out.push_back(b);
                }
            }
        }
    }
    // A name ends at its first zero character whatever the field holds after it.
    auto zero = out.find(u'\0');
    if (zero != std::u16string::npos)
        out.resize(zero);
    return out;
}

EncodedName EncodeEntryName(std::string_view utf8Path) {
    std::string path(utf8Path);
    std::replace(path.begin(), path.end(), '/', '\\');
    bool ascii = std::all_of(path.begin(), path.end(), [](char ch) {
        auto b = static_cast<uint8_t>(ch);
        return b >= 0x20 && b < 0x7F;
    });
    EncodedName name;
    if (ascii) {
        name.raw.assign(path.begin(), path.end());
        return name;
    }
    // One character outside printable ASCII is enough to give the whole name both forms.
    std::string legacy = Utf8ToCp437(path, Cp437Mode::FileName, '_');
    name.raw.assign(legacy.begin(), legacy.end());
    name.raw.push_back(0);
    Bytes encoded = EncodeUnicodeField(Utf8ToUtf16(path));
    name.raw.insert(name.raw.end(), encoded.begin(), encoded.end());
    name.unicode = true;
    return name;
}

EncodedName EncodeEntryName(std::string_view utf8Path, std::string_view dosPath) {
    std::string path(utf8Path);
    std::replace(path.begin(), path.end(), '/', '\\');
    std::string dos(dosPath);
    std::replace(dos.begin(), dos.end(), '/', '\\');
    // The OEM part is CP437 text: control codes (and the zero that ends it) cannot stand there.
    const bool printable = std::all_of(dos.begin(), dos.end(),
                                       [](char ch) { return static_cast<uint8_t>(ch) >= 0x20; });
    // A DOS name that is missing, has control codes or equals the path leaves the decision to the
    // one-argument form. "Long name.txt" beside "LONGNA~1.TXT" goes on and gets both parts,
    // although it is pure ASCII.
    if (dos.empty() || !printable || dos == path)
        return EncodeEntryName(utf8Path);
    EncodedName name;
    name.raw.assign(dos.begin(), dos.end());
    name.raw.push_back(0);
    Bytes encoded = EncodeUnicodeField(Utf8ToUtf16(path));
    name.raw.insert(name.raw.end(), encoded.begin(), encoded.end());
    name.unicode = true;
    return name;
}

EncodedName EncodeUnixEntryName(std::string_view hostPath, std::string_view dosPath) {
    EncodedName name;
    std::string dos(dosPath);
    std::replace(dos.begin(), dos.end(), '/', '\\');
    std::string asDos(hostPath);
    std::replace(asDos.begin(), asDos.end(), '/', '\\');
    const bool ascii = std::all_of(hostPath.begin(), hostPath.end(), [](char ch) {
        auto b = static_cast<uint8_t>(ch);
        return b >= 0x20 && b < 0x7F;
    });
    // The DOS name is compared with the host path after its '/' became '\', so "SRC/A.C" matches
    // "SRC\A.C" and needs no second form.
    const bool standsAlone = ascii && hostPath.find('\\') == std::string_view::npos &&
                             (dos.empty() || dos == asDos);
    // Bytes that are not valid UTF-8 have no UTF-16 form, so they are stored alone and the DOS
    // name is dropped. `unicode` stays false, and DecodeEntryName returns the same bytes for a
    // Unix host.
    if (standsAlone || !IsValidUtf8(hostPath)) {
        name.raw.assign(hostPath.begin(), hostPath.end());
        return name;
    }
    const bool printable = !dos.empty() && std::all_of(dos.begin(), dos.end(), [](char ch) {
        return static_cast<uint8_t>(ch) >= 0x20;
    });
    const std::string legacy = printable ? dos : Utf8ToCp437(asDos, Cp437Mode::FileName, '_');
    name.raw.assign(legacy.begin(), legacy.end());
    name.raw.push_back(0);
    // The Unicode part is made from hostPath and keeps its '/', while the legacy part before the
    // zero has '\'.
    Bytes encoded = EncodeUnicodeField(Utf8ToUtf16(hostPath));
    name.raw.insert(name.raw.end(), encoded.begin(), encoded.end());
    name.unicode = true;
    return name;
}

std::string DecodeDosName(const FileHeader& header) {
    const Bytes& raw = header.rawName;
    auto zero = std::find(raw.begin(), raw.end(), uint8_t{0});
    std::string legacy(raw.begin(), zero);
    // A UTF-8 name (flagged, or from a Unix host) has no OEM part of its own.
    const bool utf8 =
        zero == raw.end() && ((header.flags & FileFlag::Unicode) || header.hostOs == HostUnix);
    // Bytes that fail the UTF-8 test are kept and taken as CP437 already.
    if (utf8 && IsValidUtf8(legacy))
        legacy = Utf8ToCp437(legacy, Cp437Mode::FileName, '_');
    std::replace(legacy.begin(), legacy.end(), '/', '\\');
    return legacy;
}

std::string DecodeEntryName(const FileHeader& header) {
    const Bytes& raw = header.rawName;
    auto zero = std::find(raw.begin(), raw.end(), uint8_t{0});
    std::string legacy(raw.begin(), zero);
    std::string name;
    // A flagged field without a zero byte is UTF-8 as a whole. If it is not valid, `name` stays
    // empty and the legacy bytes are used below.
    if ((header.flags & FileFlag::Unicode) && zero == raw.end() && IsValidUtf8(legacy)) {
        name = legacy;
    } else if ((header.flags & FileFlag::Unicode) && zero != raw.end()) {
        ByteView legacyBytes(raw.data(), static_cast<std::size_t>(zero - raw.begin()));
        // With the zero as the last byte this view is empty, the decoded name too, and the legacy
        // part takes over.
        ByteView encoded(&*zero + 1, static_cast<std::size_t>(raw.end() - zero - 1));
        name = Utf16ToUtf8(DecodeUnicodeField(legacyBytes, encoded));
    }
    // Unix names return before the separators are replaced, so a '\' in them survives.
    if (header.hostOs == HostUnix) {
        // Names of Unix systems: their own bytes, '/' between components.
        return name.empty() ? legacy : name;
    }
    if (name.empty())
        name = Cp437ToUtf8(legacy, Cp437Mode::FileName);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

}  // namespace kx::rar
