// The entry record, the reader state and the operations that walk an archive's directory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/archive_file.h"
#include "archive/dos_time.h"
#include "platform/text/text.h"

namespace kx {

// One archive entry as every reader (and the ARJ/RAR list parsers) fills it.
struct ArchiveEntry {
    uint8_t Method = 0;      // MethodName turns it into text
    Text<12> Name;           // file name without directory
    Text<80> Path;           // directory part of the stored name
    Text<255> Extra;         // ZIP only: the extra field bytes
    Text<255> Comment;       // where a format carries one
    // 64 bits: a ZIP64 member of 4 GiB and more keeps its real size.
    int64_t OrigSize = 0;    // unpacked size
    int64_t PackedSize = 0;  // packed size
    uint32_t DateTime = 0;   // packed DOS date (high word) and time (low word)
    uint8_t Attr = 0;        // DOS attributes, 0 where a format has none
    uint32_t HeaderPos = 0;  // file offset of this entry's header
    uint32_t HeaderLen = 0;  // distance from this header to the next one
    bool Central = false;    // ZIP only: a central directory header, not a local one
};

// What the ZIP reader takes from the central directory for local headers that leave their
// sizes to a data descriptor (archives written as a stream).
struct ZipCentralRecord {
    uint32_t LocalOffset = 0;  // file offset of the local header
    int64_t PackedSize = 0;
    int64_t OrigSize = 0;
};

// The directory format of the open archive; equal to the ArchiveKind codes of the same formats.
enum class ReaderKind : uint8_t {
    None = 0,
    Arc = 1,
    Zip = 2,
    Zoo = 3,
    Lzh = 4,
    Dwc = 5,
    Md = 6,
    Lbr = 7,
    Arj = 8,
    Hyp = 9,
    Rar = 15,  // listed through RAR.EXE, never read here
};

struct ReaderOptions {
    bool DeepScan = false;       // five scan windows, and EXE/COM files are accepted
    bool AnyExtension = false;   // scan whatever the extension
    bool RefuseLbr = false;      // refuse files with extension LBR
    bool ReadZipCentral = true;  // deliver ZIP central entries and the end record too
};

constexpr int32_t WindowBytes = 4096;
constexpr int32_t WindowOverlapBytes = 50;

// The state one program keeps for the one archive it has open. The program sets Options and
// Zone before the first opening; the listing layer reads Kind, the totals and EntryEncrypted.
struct ArchiveReader {
    explicit ArchiveReader(ArchiveFileSystem& fs) : FileSystem(&fs) {}

    ArchiveFileSystem* FileSystem;
    ReaderOptions Options;
    ZoneSettings Zone = HostZoneSettings;

    std::unique_ptr<ArchiveFile> File;
    ReaderKind Kind = ReaderKind::None;
    uint32_t ReadPosition = 0;  // next header; 0 = first call where a format must look first
    int64_t TotalOrig = 0;
    int64_t TotalPacked = 0;
    bool EntryEncrypted = false;

    uint32_t DwcIndex = 0;
    uint32_t DwcCount = 0;
    bool DwcTrailerRead = false;
    int32_t LbrSlotsLeft = 0;
    // The central directory, read the first time a local header defers its sizes; sorted by
    // local offset. ZipCentralEnd is where the local headers end (the directory's start).
    bool ZipCentralRead = false;
    std::vector<ZipCentralRecord> ZipCentral;
    uint32_t ZipCentralEnd = 0;
    // Set when a header pointed backwards or nowhere: the entry was delivered, the walk ends.
    bool WalkEnded = false;

    std::array<uint8_t, WindowBytes + WindowOverlapBytes> Window{};
};

// Finds the directory format and the first header. Clears totals, position and counters first.
bool OpenArchive(ArchiveReader& reader, std::string_view name);
// Fills the next entry; false at the end of the archive or on any read error.
bool ReadEntry(ArchiveReader& reader, ArchiveEntry& entry);
void CloseArchive(ArchiveReader& reader);
// Adds the entry's sizes to the totals: 64-bit sums, since archives of today hold more than a
// 32-bit total counts; sizes a hostile header claims stop at the largest sum instead of
// wrapping.
void AddToTotals(ArchiveReader& reader, const ArchiveEntry& entry);
// Reads and drops count bytes in window-sized chunks; false on a read error or a short read.
bool SkipBytes(ArchiveReader& reader, uint32_t count);

// Text of a method code, at most 17 characters.
std::string_view MethodName(uint8_t method);

}  // namespace kx
