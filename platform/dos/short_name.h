// 8.3 names: validity, the hashed aliases of long host names, DOS wildcard matching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// Whether a CP437 byte may stand in a DOS file name (wildcards are not name characters).
bool IsDosNameChar(uint8_t c);
// NUL, CON, PRN, AUX, CLOCK$, COM1-4, LPT1-3: the base name (before a dot) is what counts.
bool IsDeviceName(std::string_view cp437);

// The 8.3 name a host name has as it stands (CP437, upper-cased), or nothing when it needs an
// alias: too long, more than one dot, a leading or trailing dot, a character outside CP437 or
// not allowed in DOS names, or a device name.
std::optional<std::string> PlainShortName(std::string_view hostUtf8);

// The parts an alias is made of: basis of at most 8 characters and extension of at most 3
// (CP437, upper-cased, blanks and leading dots dropped, other bad characters as '_').
struct AliasBasis {
    std::string base;
    std::string ext;
};
AliasBasis MakeAliasBasis(std::string_view hostUtf8);
// The alias of a host name: two letters of its basis, "~", five characters of a hash of the
// whole host name, and the basis's extension ("Long Name One.txt" -> "LO~3K9QZ.TXT"). It
// follows from the name alone, so it is the same in every process and whatever else the
// folder holds; `round` 0 is the alias itself, higher rounds are the way out of the rare
// collision, each with another hash.
std::string AliasName(std::string_view hostUtf8, int round = 0);
// The round in which `upperAlias` is the alias of the host name (below `rounds`), else -1.
int AliasRoundOf(std::string_view upperAlias, std::string_view hostUtf8, int rounds);
// The number of hash characters in an alias, and the letters before the "~".
inline constexpr std::size_t AliasHashChars = 5;
inline constexpr std::size_t AliasLetters = 8 - 1 - AliasHashChars;

// A DOS name as the program gave it, upper-cased and cut to 8.3 as DOS does ("LONGFILENAME.TXT"
// opens LONGFILE.TXT); nothing when it cannot be a name (bad characters, a second dot).
// Wildcards pass when allowed.
std::optional<std::string> NormalizeDosName(std::string_view cp437, bool allowWildcards);
// The same, keeping the program's case (the name a new file gets).
std::optional<std::string> CutDosName(std::string_view cp437, bool allowWildcards);

// The 11-character directory form "NAME    EXT" ("." and ".." keep their dots).
std::string ToFcbName(std::string_view name);
// A search pattern in the same form: '*' fills its part with '?', no dot means no extension.
std::string ToFcbPattern(std::string_view pattern);
// DOS matching: '?' takes any character, including the blank padding of a shorter name.
bool FcbMatch(std::string_view fcbPattern, std::string_view fcbName);
bool WildcardMatch(std::string_view pattern, std::string_view name);
bool HasWildcards(std::string_view name);

}  // namespace kx
