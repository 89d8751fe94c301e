// Parsers for the list output of ARJ.EXE and RAR.EXE: one text line in, one entry out.
#pragma once

#include <string_view>

#include "archive/archive_reader.h"

namespace kx {

struct ListLine {
    ArchiveEntry Entry;
    bool Encrypted = false;
};

// The column heading after which the entry lines begin.
bool IsArjListHeading(std::string_view line);  // "Filename" or "Dateiname"
bool IsRarListHeading(std::string_view line);  // " Name"
// Twelve dashes close the entry lines.
bool IsListEndLine(std::string_view line);

// Fields that do not read take their defaults (numbers 0, year 1980, month and day 1). The
// caller adds OrigSize and PackedSize to the totals.
ListLine ParseArjListLine(std::string_view line);
ListLine ParseRarListLine(std::string_view line);

}  // namespace kx
