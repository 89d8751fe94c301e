// ALV's listing lines: one entry with its aligned name, date, sizes, rate and method, and the
// totals of an archive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_reader.h"

namespace kx::alv {

constexpr std::size_t NameColumnWidth = 13;
// Columns of the entry area; a line that filled it would wrap.
constexpr std::size_t EntryAreaWidth = 72;
constexpr std::size_t TotalsWidth = 75;

// A dot within the first eight characters is moved to the ninth by blanks in front of it;
// then the name is padded or cut to 13 characters.
std::string AlignedName(std::string_view name);

// 100 - packed * 100 / unpacked, truncated toward zero; 0 for the ZIP end record (method 99)
// and empty entries. Negative when the entry grew.
int64_t EntryRate(const ArchiveEntry& entry);

// The line of an entry with a name, without line end (CP437).
std::string FormatEntryLine(const ArchiveEntry& entry);
// An entry that carries only a directory shows the directory.
std::string FormatPathLine(const ArchiveEntry& entry);

// 100 - file size * 100 / total unpacked, or 0 when nothing was unpacked.
int64_t ArchiveRate(int64_t totalOrig, uint32_t fileSizeBytes);
// The totals text, centred in 75 characters (CP437).
std::string FormatTotals(int64_t totalOrig, uint32_t fileSizeBytes);

}  // namespace kx::alv
