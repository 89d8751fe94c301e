// ARJ.EXE's list command: the archive walked with the suite's own ARJ reader, written in the
// column layout the entry-list operation parses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_file.h"
#include "archive/dos_time.h"

namespace kx::arj {

// The exit codes ARJ programs end with.
constexpr int ExitOk = 0;
constexpr int ExitFatal = 2;
constexpr int ExitCannotOpen = 6;
constexpr int ExitUserError = 7;
constexpr int ExitNotArj = 9;

// Fields of an ARJ file header that the directory reader does not keep.
struct HeaderDetails {
    uint8_t hostOs = 0;
    uint8_t flags = 0;
    uint8_t method = 0;
    uint8_t fileType = 0;
    uint32_t crc = 0;
    uint16_t accessMode = 0;
};

// Reads the first 34 bytes of the header at headerPos; nothing when they are not there.
std::optional<HeaderDetails> ReadHeaderDetails(ArchiveFile& file, uint32_t headerPos);

// DOS attributes of an entry: hosts with Unix modes map them (no owner write = read-only,
// directories 10h, files carry the archive bit); the others store DOS attributes.
uint8_t DosAttributesOf(const HeaderDetails& details);

struct ListItem {
    std::string name;  // the file part, CP437
    uint32_t origSize = 0;
    uint32_t packedSize = 0;
    uint32_t dosDateTime = 0;  // date in the high word
    uint32_t crc = 0;
    uint8_t dosAttr = 0;
    uint8_t method = 0;    // 0..4
    uint8_t fileType = 0;  // 0 binary, 1 text, 3 directory, 4 volume label
    bool hasPath = false;
    bool garbled = false;
};

// One entry line: name, sizes, ratio, "YY-MM-DD HH:MM:SS", CRC, the attributes as "ASHR",
// then the B, T, P, M, G, V and X columns.
std::string FormatListLine(const ListItem& item);

// The whole listing, without line ends: title, archive line, heading, separator, entries,
// closing separator and totals.
std::vector<std::string> FormatListing(std::string_view archiveName,
                                       const std::vector<ListItem>& items);

struct ListResult {
    int exitCode = ExitOk;
    std::vector<std::string> lines;  // the listing, or the message of the failure
};

// Lists the archive (a name the file system resolves) with the zone for Unix-host times.
ListResult ListArchive(ArchiveFileSystem& fs, std::string_view archiveName,
                       const ZoneSettings& zone);

// The command tail ARJ.EXE accepts: "l", the switches -i -jyyr -ja1 -hs in any order ("/"
// may stand for "-"), and one archive name. Nothing when the tail is anything else.
std::optional<std::string> ArchiveOfListTail(std::string_view tail);

}  // namespace kx::arj
