// SUCHE: every file of the drives that matches the masks, listed with its size, counted,
// totalled and on request deleted; the total also in GROESSE.DAT and in the exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/virtual_pc.h"

namespace kx::suche {

struct SucheSwitches {
    bool Quiet = false;     // /#
    bool SizeFile = false;  // /G
    bool Delete = false;    // /D
};

// The switches anywhere in the upper-cased tail (its first 127 characters).
SucheSwitches ReadSwitches(std::string_view tail);

// " NAME.EXT     1234 Bytes.": the name right-aligned in 13, the size in 8 (wider when it
// needs more).
std::string FileLine(std::string_view name, uint64_t sizeBytes);
// The closing line with count, verb and total (CP437).
std::string TotalLine(uint32_t count, uint64_t totalBytes, bool deleted);
// The total in MiB modulo 256; 255 when that is 0 but something was found.
int ExitCodeFor(uint64_t totalBytes);
// The four bytes of GROESSE.DAT: the total as a 32-bit signed number. A total beyond its
// range is written as the largest number it holds.
std::string SizeFileBytes(uint64_t totalBytes);

int SucheMain(VirtualPc& pc);

}  // namespace kx::suche
