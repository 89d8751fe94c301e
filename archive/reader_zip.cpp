// ZIP directories: local headers, then central directory headers and the end record.
#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {
namespace {

constexpr int64_t ZipDescriptorBytes = 16;

// Name as stored, then split into an upper-cased file part and directory part.
bool ReadZipName(ArchiveReader& r, uint32_t length, ArchiveEntry& e) {
    std::string stored;
    if (!ReadCutText(r, length, stored))
        return false;
    stored = SlashesToBackslashes(stored);
    e.Name = UpperAscii(FilePart(stored));
    e.Path = UpperAscii(DirectoryPart(stored));
    return true;
}

bool ReadZipText(ArchiveReader& r, uint32_t length, Text<255>& field) {
    std::string text;
    if (!ReadCutText(r, length, text))
        return false;
    field = text;
    return true;
}

bool ReadLocal(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t h[30] = {};
    if (!ReadExact(r, h + 4, 26))
        return false;
    r.EntryEncrypted = (Le16(h + 6) & 1) != 0;
    e.Method = static_cast<uint8_t>(50 + Le16(h + 8));
    e.DateTime = static_cast<uint32_t>(Le16(h + 12)) << 16 | Le16(h + 10);
    e.PackedSize = Le32Signed(h + 18);
    e.OrigSize = Le32Signed(h + 22);
    uint16_t nameLength = Le16(h + 26);
    uint16_t extraLength = Le16(h + 28);
    int64_t length = 30 + int64_t{nameLength} + extraLength + Le32(h + 18);
    e.HeaderLen = static_cast<uint32_t>(length);
    if (!ReadZipName(r, nameLength, e) || !ReadZipText(r, extraLength, e.Extra))
        return false;
    AddTotals(r, e);
    AdvanceBy(r, length);
    return true;
}

bool ReadCentral(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t h[46] = {};
    if (!ReadExact(r, h + 4, 42))
        return false;
    r.EntryEncrypted = (Le16(h + 8) & 1) != 0;
    uint32_t external = Le32(h + 38);
    // Bit 3 of the DOS attributes marks the volume label.
    e.Method = (external & 0x08) != 0 ? 98 : static_cast<uint8_t>(80 + Le16(h + 10));
    e.DateTime = static_cast<uint32_t>(Le16(h + 14)) << 16 | Le16(h + 12);
    e.PackedSize = Le32Signed(h + 20);
    e.OrigSize = Le32Signed(h + 24);
    e.Attr = static_cast<uint8_t>(external & 0xFF);
    uint16_t nameLength = Le16(h + 28);
    uint16_t extraLength = Le16(h + 30);
    uint16_t commentLength = Le16(h + 32);
    int64_t length = 46 + int64_t{nameLength} + extraLength + commentLength;
    e.HeaderLen = static_cast<uint32_t>(length);
    if (!ReadZipName(r, nameLength, e) || !ReadZipText(r, extraLength, e.Extra) ||
        !ReadZipText(r, commentLength, e.Comment)) {
        return false;
    }
    AdvanceBy(r, length);
    return true;
}

bool ReadEnd(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t h[22] = {};
    if (!ReadExact(r, h + 4, 18))
        return false;
    uint16_t commentLength = Le16(h + 20);
    e.Method = 99;
    e.HeaderLen = 22 + uint32_t{commentLength};
    if (!ReadZipText(r, commentLength, e.Comment))
        return false;
    AdvanceBy(r, e.HeaderLen);
    return true;
}

}  // namespace

bool ReadZipEntry(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t sig[4] = {};
    uint16_t type = 0;
    for (;;) {
        if (!SeekToReadPosition(r) || ReadSome(r, sig, 4) < 4 || sig[0] != 'P' || sig[1] != 'K') {
            return false;
        }
        type = Le16(sig + 2);
        // Entries written with flag bit 3 (zip's encrypted ones among them) are followed by a
        // data descriptor: signature, CRC and both sizes. It is no entry; the walk steps over.
        if (type != 0x0807)
            break;
        AdvanceBy(r, ZipDescriptorBytes);
        if (r.WalkEnded)
            return false;
    }
    e.HeaderPos = r.ReadPosition;
    if (type == 0x0403)
        return ReadLocal(r, e);
    if (!r.Options.ReadZipCentral)
        return false;
    if (type == 0x0201)
        return ReadCentral(r, e);
    if (type == 0x0605)
        return ReadEnd(r, e);
    return false;
}

}  // namespace kx
