// 8.3 name rules, alias bases and the FCB-style wildcard comparison DOS uses for searches.
#include "platform/dos/short_name.h"

#include <cstdint>
#include <cstring>

#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// Turns host names into 8.3 names or hashed aliases, cuts names given by programs to DOS form, and
// compares names with wildcard patterns. PlainShortName answers for host names that fit as they
// stand, while AliasName joins a readable part from MakeAliasBasis with a hash of the full host
// name. AliasRoundOf goes the other way by computing the hashes again and comparing. Searches
// bring pattern and name into a blank-padded 11-character form first, so that FcbMatch can compare
// them position by position. The code keeps no state between calls.
bool IsWild(char c) {
    return c == '*' || c == '?';
}

// Splits at the one allowed dot; false for a second dot or a name that is no 8.3 name.
bool SplitName(std::string_view s, std::string_view& base, std::string_view& ext) {
    // Without a dot, find gives npos and the base becomes the whole name. Both parts are views
    // into `s` and live no longer than its characters.
    std::size_t dot = s.find('.');
    base = s.substr(0, dot);
    ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    return ext.find('.') == std::string_view::npos;
}

std::string FcbPart(std::string_view part, std::size_t width) {
    std::string out;
    for (char c : part) {
        if (out.size() == width)
            break;
        if (c == '*') {
            out.resize(width, '?');
            break;
        }
        out.push_back(c);
    }
    out.resize(width, ' ');
    return out;
}

}  // namespace

bool IsDosNameChar(uint8_t c) {
    if (c >= 0x80)
        return true;
    if (c <= 0x20 || c == 0x7F)
        return false;
    // strchr also finds the terminating zero of its list, so byte 0 has to be turned away by the
    // control character test before this.
    return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

bool IsDeviceName(std::string_view cp437) {
    // Every device name starts with one of these; most names are turned away here.
    if (cp437.empty() || std::strchr("ACLNPacnlp", cp437[0]) == nullptr)
        return false;
    std::string base = UpperCaseGerman(cp437.substr(0, cp437.find('.')));
    // A device added here with a new first letter must also go into the letter list above, in both
    // cases, since that test runs before upper-casing.
    static const char* const devices[] = {"NUL",  "CON",  "PRN",  "AUX",  "CLOCK$", "COM1",
                                          "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
    for (const char* d : devices) {
        if (base == d)
            return true;
    }
    return false;
}

std::optional<std::string> PlainShortName(std::string_view hostUtf8) {
    bool lossless = false;
    std::string cp = Utf8ToCp437(hostUtf8, Cp437Mode::FileName, '_', &lossless);
    // A name that lost a character in conversion cannot stand for itself, so it is left to the
    // alias.
    if (!lossless || cp.empty())
        return std::nullopt;
    std::string_view base, ext;
    if (!SplitName(cp, base, ext))
        return std::nullopt;
    // SplitName gives an empty extension for both "README" and "README."; only this flag tells the
    // valid first from the second, which needs an alias.
    bool hasDot = cp.find('.') != std::string::npos;
    if (base.empty() || base.size() > 8 || ext.size() > 3 || (hasDot && ext.empty())) {
        return std::nullopt;
    }
    for (char c : cp) {
        if (c != '.' && !IsDosNameChar(static_cast<uint8_t>(c)))
            return std::nullopt;
    }
    if (IsDeviceName(cp))
        return std::nullopt;
    return UpperCaseGerman(cp);
}

// For example, ".my long.file.html" is cleaned to "MYLONG.FILE.HTML", which gives the base
// "MYLONGFI" and the extension "HTM".
AliasBasis MakeAliasBasis(std::string_view hostUtf8) {
    std::string cp = UpperCaseGerman(Utf8ToCp437(hostUtf8, Cp437Mode::FileName, '_'));
    std::string clean;
    for (char c : cp) {
        if (c == ' ')
            continue;  // blanks are dropped, not replaced
        if (c == '.' && clean.empty())
            continue;  // as are leading dots
        clean.push_back(c == '.' || IsDosNameChar(static_cast<uint8_t>(c)) ? c : '_');
    }
    AliasBasis basis;
    std::size_t lastDot = clean.rfind('.');
    // Dots before the last one are skipped, not replaced. With no dot at all lastDot is npos, so
    // the loop runs over the whole name.
    for (std::size_t i = 0; i < clean.size() && i < lastDot; ++i) {
        if (clean[i] != '.' && basis.base.size() < 8)
            basis.base.push_back(clean[i]);
    }
    if (lastDot != std::string::npos)
        basis.ext = clean.substr(lastDot + 1, 3);
    // Reached when nothing is left after cleaning, as with a name of blanks and dots only; an
    // alias needs at least one character before its "~".
    if (basis.base.empty())
        basis.base = "_";
    return basis;
}

namespace {

// Changing a constant, the mixing order or the digit table gives existing files other aliases.
std::string AliasHash(std::string_view hostUtf8, int round) {
    // FNV-1a over the host's own bytes, so names that differ only in case differ here too;
    // the round is mixed in first, so every round is a fresh hash.
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](uint8_t byte) {
        h ^= byte;
        h *= 1099511628211ull;
    };
    // Taking the round apart by shifts, low byte first, makes the result independent of the
    // machine's byte order.
    for (int i = 0; i < 4; ++i) mix(static_cast<uint8_t>(round >> (8 * i)));
    for (char c : hostUtf8) mix(static_cast<uint8_t>(c));
    // The high bits of FNV are the well-mixed ones.
    h ^= h >> 29;
    // These steps can be undone one by one, so they merge no two hashes; values first coincide
    // when cut to five base-36 digits, which leaves 60,466,176 possibilities.
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    static constexpr char Digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string out;
    for (std::size_t i = 0; i < AliasHashChars; ++i) {
        out += Digits[h % 36];
        h /= 36;
    }
    return out;
}

}  // namespace

std::string AliasName(std::string_view hostUtf8, int round) {
    AliasBasis basis = MakeAliasBasis(hostUtf8);
    // At most 2 + 1 + 5 = 8 characters, so the base always fits; a one-letter basis just gives a
    // shorter name.
    std::string name = basis.base.substr(0, AliasLetters) + "~" + AliasHash(hostUtf8, round);
    if (!basis.ext.empty())
        name += "." + basis.ext;
    return name;
}

int AliasRoundOf(std::string_view upperAlias, std::string_view hostUtf8, int rounds) {
    std::size_t tilde = upperAlias.find('~');
    if (tilde == std::string_view::npos)
        return -1;
    AliasBasis basis = MakeAliasBasis(hostUtf8);
    std::string ext = basis.ext.empty() ? "" : "." + basis.ext;
    // Letters, length and extension are compared before any hash is computed. The length test must
    // precede the last substr, which would throw if the alias ended before its hash did.
    if (upperAlias.substr(0, tilde) != std::string_view(basis.base).substr(0, AliasLetters) ||
        upperAlias.size() != tilde + 1 + AliasHashChars + ext.size() ||
        upperAlias.substr(tilde + 1 + AliasHashChars) != ext) {
        return -1;
    }
    std::string_view hash = upperAlias.substr(tilde + 1, AliasHashChars);
    // Lower rounds are tried first, so the lowest matching one is returned; a miss costs one hash
    // per round.
    for (int round = 0; round < rounds; ++round) {
        if (AliasHash(hostUtf8, round) == hash)
            return round;
    }
    return -1;
}

std::optional<std::string> CutDosName(std::string_view cp437, bool allowWildcards) {
    while (!cp437.empty() && cp437.back() == ' ') cp437.remove_suffix(1);
    // These would fail the split or the empty base test below, so they are passed through first.
    if (cp437 == "." || cp437 == "..")
        return std::string(cp437);
    std::string_view base, ext;
    if (cp437.empty() || !SplitName(cp437, base, ext) || base.empty())
        return std::nullopt;
    // The whole name is checked, not just the part that survives the cut: "LONGFILE+1.TXT" is
    // refused although the '+' lies past the eighth character.
    for (char c : cp437) {
        if (c == '.' || (allowWildcards && IsWild(c)))
            continue;
        if (!IsDosNameChar(static_cast<uint8_t>(c)))
            return std::nullopt;
    }
    std::string out(base.substr(0, 8));
    // A trailing dot is dropped here, so "README." comes out as "README".
    if (!ext.empty())
        out += "." + std::string(ext.substr(0, 3));
    return out;
}

std::optional<std::string> NormalizeDosName(std::string_view cp437, bool allowWildcards) {
    // Upper-case 8.3 names, as paths built by programs mostly are, come out as they went in.
    std::size_t dot = cp437.find('.');
    std::size_t baseLength = std::min(dot, cp437.size());
    // This shortcut may accept only names that the slow path would return unchanged. Lower-case
    // letters, wildcards and bytes from 0x80 up therefore take the long way.
    bool plain = baseLength >= 1 && baseLength <= 8 &&
                 (dot == std::string_view::npos ||
                  (cp437.size() - dot - 1 <= 3 && cp437.size() - dot - 1 >= 1 &&
                   cp437.find('.', dot + 1) == std::string_view::npos));
    for (std::size_t i = 0; plain && i < cp437.size(); ++i) {
        char c = cp437[i];
        plain = i == dot || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                c == '-' || c == '~' || c == '$';
    }
    if (plain)
        return std::string(cp437);
    auto cut = CutDosName(cp437, allowWildcards);
    if (!cut)
        return std::nullopt;
    return UpperCaseGerman(*cut);
}

std::string ToFcbName(std::string_view name) {
    // Splitting at the dot would turn both into an empty base, so they are padded whole.
    if (name == "." || name == "..") {
        std::string out(name);
        out.resize(11, ' ');
        return out;
    }
    std::size_t dot = name.find('.');
    std::string out = FcbPart(name.substr(0, dot), 8);
    out += FcbPart(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1), 3);
    return out;
}

// "*.*" becomes eleven '?' and matches every name, while "*" becomes eight '?' and three blanks
// and so matches only names without an extension.
std::string ToFcbPattern(std::string_view pattern) {
    std::string upper = UpperCaseGerman(pattern);
    return ToFcbName(upper);
}

// Only the pattern's '?' is special. "A?.TXT" matches "A.TXT", whose second position is a blank,
// and "AB.TXT", but not "ABC.TXT". Arguments not in the 11-character form never match.
bool FcbMatch(std::string_view fcbPattern, std::string_view fcbName) {
    if (fcbPattern.size() != 11 || fcbName.size() != 11)
        return false;
    for (std::size_t i = 0; i < 11; ++i) {
        if (fcbPattern[i] != '?' && fcbPattern[i] != fcbName[i])
            return false;
    }
    return true;
}

// Both sides are upper-cased here; callers of FcbMatch itself must see to that, as it compares
// bytes exactly.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    return FcbMatch(ToFcbPattern(pattern), ToFcbName(UpperCaseGerman(name)));
}

bool HasWildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace kx
