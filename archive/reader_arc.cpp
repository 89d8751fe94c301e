// ARC and PAK directories: 29-byte entry headers, then PAK's extension records behind the
// end marker.
#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {
namespace {

constexpr int32_t ArcHeaderBytes = 29;
constexpr int32_t ArcOldHeaderBytes = 25;
constexpr uint8_t ArcMarker = 0x1A;
constexpr uint8_t PakMarker = 0xFE;
// Extension records of kinds PAK never defined show as an unknown method.
constexpr uint8_t PakUnknownRecord = 44;

bool ReadPakRecord(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t rec[8] = {};
    if (!r.File->Seek(r.ReadPosition) || ReadSome(r, rec, 8) < 8)
        return false;
    if (rec[0] != PakMarker || rec[1] == 0)
        return false;
    uint16_t number = Le16(rec + 2);
    uint32_t length = Le32(rec + 4);
    switch (rec[1]) {
        case 1:
            e.Method = number == 0 ? 45 : 46;
            break;
        case 2:
            e.Method = 47;
            break;
        case 3:
            e.Method = 48;
            break;
        case 4:
            e.Method = 49;
            break;
        default:
            e.Method = PakUnknownRecord;
            break;
    }
    e.HeaderPos = r.ReadPosition;
    e.HeaderLen = length + 8;
    if (length > 0) {
        std::string text;
        if (!ReadCutText(r, length, text))
            return false;
        e.Comment = text;
    }
    if (rec[1] == 3)
        e.Comment = std::string_view("PAK security enveloppe");
    if (rec[1] == 4)
        e.Comment = std::string_view("PAK error correction codes");
    AdvanceBy(r, static_cast<int64_t>(length) + 8);
    return true;
}

}  // namespace

bool ReadArcEntry(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t h[ArcHeaderBytes] = {};
    if (!SeekToReadPosition(r))
        return false;
    int32_t got = ReadSome(r, h, ArcHeaderBytes);
    if (got <= 0 || (h[0] != ArcMarker && h[0] != PakMarker))
        return false;
    e.HeaderPos = r.ReadPosition;

    if (h[0] == ArcMarker && h[1] != 0) {
        if (got < ArcHeaderBytes)
            return false;
        int32_t packed = Le32Signed(h + 15);
        int64_t length = static_cast<int64_t>(packed) + ArcHeaderBytes;
        e.Method = h[1];
        e.PackedSize = packed;
        e.OrigSize = Le32Signed(h + 25);
        if (h[1] == 1) {
            // The first ARC version wrote no unpacked size: its headers are 25 bytes long,
            // which is where arc itself and other readers look for the next one.
            e.OrigSize = packed;
            e.Method = 2;
            length -= ArcHeaderBytes - ArcOldHeaderBytes;
        }
        e.HeaderLen = static_cast<uint32_t>(length);
        e.Name = UpperAscii(ZeroTerminated(h + 2, 13));
        e.DateTime = static_cast<uint32_t>(Le16(h + 19)) << 16 | Le16(h + 21);
        AddTotals(r, e);
        AdvanceBy(r, length);
        return true;
    }
    if (h[0] == ArcMarker)
        r.ReadPosition += 2;  // the end marker 1A 00
    return ReadPakRecord(r, e);
}

}  // namespace kx
