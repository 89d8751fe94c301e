// HYP directories: 21-byte headers with a length-prefixed name, each followed by its data.
#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {

// Checks the marker byte and the HP or ST tag, fills the entry from the fixed fields and the name
// behind them, then moves ReadPosition to the next header, so each successful call yields one
// entry.
bool ReadHypEntry(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t h[21] = {};
    if (!SeekToReadPosition(r) || ReadSome(r, h, 21) < 21 || h[0] != 0x1A)
        return false;
    bool packed = h[1] == 'H' && h[2] == 'P';
    bool stored = h[1] == 'S' && h[2] == 'T';
    if (!packed && !stored)
        return false;
    e.PackedSize = Le32Signed(h + 4);
    e.OrigSize = Le32Signed(h + 8);
    if (e.PackedSize > e.OrigSize)
        return false;

    uint8_t name[256] = {};
    int32_t got = ReadSome(r, name, 255);
    if (got < 3)
        return false;
    uint8_t nameLength = name[0];
    e.Name = std::string_view(reinterpret_cast<const char*>(name + 1),
                              std::min<int32_t>(nameLength, got - 1));
    e.Method = packed ? 191 : 190;
    e.DateTime = Le32(h + 12);
    e.Attr = h[20];
    AddTotals(r, e);
    // Counts the stored name length even where the name was cut: name length 8 and packed size
    // 1000 give 21 + 8 + 1 + 1000 = 1030.
    int64_t length = 21 + int64_t{nameLength} + 1 + e.PackedSize;
    e.HeaderPos = r.ReadPosition;
    e.HeaderLen = static_cast<uint32_t>(length);
    AdvanceBy(r, length);
    return true;
}

}  // namespace kx
