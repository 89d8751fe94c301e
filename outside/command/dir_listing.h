// The DIR listing in the DOS layout: header, one line per entry with its 8.3 name, the totals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_types.h"

namespace kx {

struct DirListingEntry {
    std::string name;  // 8.3, CP437 ("." and ".." as such)
    uint8_t attributes = 0;
    uint64_t sizeBytes = 0;
    uint16_t date = 0;
    uint16_t time = 0;
};

struct DirListing {
    char drive = 'C';
    std::string label;      // CP437; empty: the volume has no label
    std::string directory;  // "C:\DIR"
    std::vector<DirListingEntry> entries;
    uint64_t freeBytes = 0;
};

// "1234567" -> "1.234.567".
std::string GroupThousands(uint64_t n);
// One entry line: name and extension in their columns, the size or <DIR>, date and time.
std::string DirLine(const DirListingEntry& e);
// The whole listing, CP437 with CR LF line ends; "Datei nicht gefunden" when it is empty.
std::string FormatDirListing(const DirListing& listing);
// Only the names, one a line (DIR /B).
std::string FormatBareListing(const DirListing& listing);

}  // namespace kx
