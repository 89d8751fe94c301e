// The routine file KOLLIX.ROU: its slots, reader, writer and editor, the routine menu and the
// unattended run of all sixteen routines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/routine_records.h"
#include "core/kollix.h"

namespace kx {

// "F2=<" .. "F9=<", "^F2=<" .. "^F9=<" for slots 1..16.
std::string_view RoutinePrefix(int slot);

// A slot as the editor sees it: in use when not empty and its first '>' stands at position 6
// or later; the name is cut to 8 characters, the specification begins behind "> ".
struct RoutineEntry {
    std::string Name;
    std::string Spec;
};
RoutineEntry ParseRoutineSlot(std::string_view slot);

// Every line whose upper-cased start is a key prefix replaces that slot, blank-stripped and in
// its own letter case; the last of two lines for one key wins, missing keys keep their slot.
void ParseRoutineLines(const std::vector<std::string>& lines, RoutineRecord& routines);

// The 25 lines of the file (CP437, CR LF), each slot as prefix + name + "> " + specification.
std::string RoutineFileText(const std::array<RoutineEntry, RoutineSlotCount>& entries);

// The routine menu's label of a slot: its first word without the first '<' and '>', with a
// blank either side of the first '=' ("F2=<NAME>" gives "F2 = NAME"); two blanks when empty.
std::string RoutineLabel(std::string_view slot);

void ReadRoutines(Kollix& kx, bool offerChoice);
void EditRoutines(Kollix& kx);
void RoutineMenu(Kollix& kx);
void RunAllRoutines(Kollix& kx);

}  // namespace kx
