// The text of the l and v listings: heading, one fixed-column line per entry, totals.
#pragma once

#include <string>
#include <vector>

#include "outside/rar/rar_format.h"
#include "outside/rar/rar_reader.h"

namespace kx::rar {

enum class ListStyle {
    Brief,    // l: the entry's own name
    Verbose,  // v: the path, the host system and file comments
};

// One entry as listed. Texts are UTF-8; the program turns them into CP437 when it writes.
struct ListEntry {
    std::string name;  // Brief: the last component; Verbose: the path with '\'
    uint64_t unpSize = 0;
    uint64_t packSize = 0;
    uint32_t dosTime = 0;
    uint32_t dosAttr = 0;
    uint8_t method = MethodStored;  // 0x30..0x35
    uint8_t unpVer = UnpVerStored;
    uint8_t hostOs = HostDos;
    uint32_t crc = 0;
    bool encrypted = false;
    std::string comment;  // shown by Verbose only
};

// A name as it may reach a terminal: control characters (C0, DEL, C1) become '?', so that no
// name can move the cursor, ring or fake a line.
std::string Printable(std::string_view utf8);

ListEntry MakeListEntry(const ArchiveItem& item, ListStyle style);
// DOS attributes of an entry whatever system made it (Unix modes are mapped).
uint32_t DosAttributesOf(const FileHeader& header);

// Lines without line ends. Column layout per entry line (0-based):
//   0 "*" when encrypted, else blank;  1 name, padded to 12, then a blank;
//   size in 10, blank, packed size in 9, blank, ratio in 4 ("45%"), 3 blanks,
//   DD-MM-YY HH:MM, blank, attributes in 5 ("DRHSA", "." where clear), 2 blanks,
//   CRC32 in 8 hex digits, blank, "m" and the method digit 0..5, blank, version;
//   Verbose adds two blanks and the host system.
// A name longer than its column moves the rest of the line to the right.
std::vector<std::string> FormatList(const std::vector<ListEntry>& entries, ListStyle style);
// The same in pieces, for a listing written while the archive is walked.
std::vector<std::string> FormatListHead(ListStyle style);
std::vector<std::string> FormatListEntry(const ListEntry& entry, ListStyle style);
std::vector<std::string> FormatListTotals(uint64_t count, uint64_t totalUnp, uint64_t totalPack,
                                          ListStyle style);

std::string FormatAttributes(uint32_t dosAttr);

}  // namespace kx::rar
