// DWC directories: a trailer at the very end names the directory, which lies in front of it.
#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {
namespace {

constexpr int32_t DwcTrailerBytes = 27;
constexpr int32_t DwcEntryBytes = 34;
constexpr uint32_t DwcMaxEntries = 1800;
constexpr int DwcSearchBlocks = 10;
constexpr int32_t DwcBlockBytes = 256;

// Backward search for "DWC" in blocks of 256 bytes that overlap by 5, over the last 2515
// bytes; the file offset just behind the signature, or -1.
int64_t FindTrailerEnd(ArchiveReader& r) {
    int64_t fileSize = r.File->Size();
    uint8_t block[DwcBlockBytes];
    for (int i = 1; i <= DwcSearchBlocks; ++i) {
        int64_t start = std::max<int64_t>(0, fileSize - (251 * i + 5));
        if (!r.File->Seek(start))
            return -1;
        int32_t got = ReadSome(r, block, DwcBlockBytes);
        if (got < 0)
            return -1;
        for (int32_t k = got - 2; k >= 1; --k) {
            if (block[k - 1] == 'D' && block[k] == 'W' && block[k + 1] == 'C') {
                return start + k - 1 + 3;
            }
        }
    }
    return -1;
}

bool FindDirectory(ArchiveReader& r) {
    int64_t end = FindTrailerEnd(r);
    if (end < 0)
        return false;
    uint8_t t[DwcTrailerBytes] = {};
    if (!r.File->Seek(end - DwcTrailerBytes) || !ReadExact(r, t, DwcTrailerBytes))
        return false;
    uint32_t count = Le32(t + 20);
    if (count > DwcMaxEntries)
        return false;
    uint32_t entryBytes = (uint32_t{t[2]} * count) % 65536;
    int64_t start = end - (int64_t{entryBytes} + Le16(t));
    if (!r.File->Seek(start))
        return false;
    r.DwcCount = count;
    r.DwcIndex = 1;
    r.ReadPosition = static_cast<uint32_t>(start);
    r.DwcTrailerRead = true;
    return true;
}

}  // namespace

bool ReadDwcEntry(ArchiveReader& r, ArchiveEntry& e) {
    // A directory at offset 0 leaves ReadPosition 0, so the search is remembered on its own.
    if (!r.DwcTrailerRead && !FindDirectory(r))
        return false;
    if (r.DwcIndex > r.DwcCount)
        return false;
    uint8_t d[DwcEntryBytes] = {};
    if (!ReadExact(r, d, DwcEntryBytes))
        return false;
    e.Method = (d[29] & 0x02) != 0 ? 250 : 251;
    r.EntryEncrypted = (d[29] & 0x40) != 0;
    e.Name = UpperAscii(ZeroTerminated(d, 13));
    e.OrigSize = Le32Signed(d + 13);
    e.DateTime = DosTimeFromUnix(Le32(d + 17), r.Zone);
    e.PackedSize = Le32Signed(d + 21);
    AddTotals(r, e);
    ++r.DwcIndex;
    return true;
}

}  // namespace kx
