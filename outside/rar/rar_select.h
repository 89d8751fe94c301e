// Which archive entries a command's names select, and what a/u/f/m do with each file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "outside/rar/rar_cli.h"
#include "outside/rar/rar_paths.h"

namespace kx::rar {

// '*' takes any run of characters, '?' one; letters compare as UpperCaseGerman does. "*" and
// "*.*" take every name, and "NAME.*" also takes "NAME" without extension, as on DOS.
bool MatchEntryName(std::string_view pattern, std::string_view name);

// Whether `names` (none: every entry) select an entry. `entryPath` is CP437 with '\' between
// components. A name without a directory is matched against the entry's own name in every
// directory, because listings show entries without their paths and the front end passes those
// names back; a name with a directory, or with a leading '\', is matched against the whole
// path.
bool SelectsEntry(const std::vector<DosPath>& names, std::string_view entryPath);

// The path below the target an entry is extracted to: x keeps the (made safe) path, e and
// -ep keep only the entry's own name. Empty: the entry has no name that may be created.
std::vector<std::string> ExtractComponents(RarCommand command, const RarSwitches& switches,
                                           std::string_view entryName, bool unixName = false);

struct StoredEntry {
    DosPath path;  // CP437, '\' between components
    uint32_t dosTime = 0;
    // Where the exact time is known (a host file, an entry with EXT_TIME): its place inside
    // the two seconds of the DOS time, in 100 ns units; -1 where only the DOS time is known.
    int32_t withinDosTime = -1;
};

inline constexpr std::size_t NoCandidate = static_cast<std::size_t>(-1);

struct UpdateChoice {
    std::vector<bool> replace;           // per stored entry: a candidate takes its place
    std::vector<std::size_t> replacedBy;  // per stored entry: that candidate, or NoCandidate
    std::vector<bool> add;               // per candidate: it goes into the archive
};

// a (and m): every candidate, replacing a stored entry of the same name. u or -u: new files,
// and stored entries only by newer files. f or -f: only stored entries, only by newer files.
// "The same name": the exact name where one is stored; otherwise the name with its case
// folded, when that stored entry is not taken by its exact twin. So an archive of upper-case
// DOS names takes the files of the same names in lower case, and files whose names differ
// only in case are each stored.
UpdateChoice ChooseUpdates(RarCommand command, const RarSwitches& switches,
                           const std::vector<StoredEntry>& stored,
                           const std::vector<StoredEntry>& candidates);

}  // namespace kx::rar
