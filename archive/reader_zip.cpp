// ZIP directories: local headers, then central directory headers and the end record; sizes
// from the ZIP64 extra field, and from the central directory where a local header written as
// a stream leaves them to a data descriptor.
#include <algorithm>

#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {
namespace {

constexpr int64_t ZipDescriptorBytes = 16;
constexpr int64_t Zip64LocatorBytes = 20;
constexpr uint32_t Zip64Marker = 0xFFFFFFFF;
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint16_t DeferredSizesFlag = 0x0008;
constexpr uint32_t EndRecordBytes = 22;
constexpr uint32_t EndSearchBytes = EndRecordBytes + 0xFFFF;  // the record and its comment
// A central directory beyond this is not read into memory; the walk then goes without it.
constexpr uint64_t MaxCentralBytes = 256u << 20;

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

// The 64-bit values of the ZIP64 extra field (tag 0001): one for each header field that holds
// FFFFFFFF, in the order unpacked size, packed size, local header offset. A field whose value
// the extra data does not hold keeps its 32-bit value.
struct WideFields {
    uint64_t* orig = nullptr;
    uint64_t* packed = nullptr;
    uint64_t* offset = nullptr;
};
void ApplyZip64(std::string_view extra, WideFields wide) {
    auto bytes = reinterpret_cast<const uint8_t*>(extra.data());
    std::size_t at = 0;
    while (at + 4 <= extra.size()) {
        uint16_t id = Le16(bytes + at);
        std::size_t size = Le16(bytes + at + 2);
        std::size_t data = at + 4;
        std::size_t end = std::min(extra.size(), data + size);
        if (id == Zip64ExtraId) {
            for (uint64_t* field : {wide.orig, wide.packed, wide.offset}) {
                if (!field)
                    continue;
                if (data + 8 > end)
                    return;
                *field = Le64(bytes + data);
                data += 8;
            }
            return;
        }
        at = data + size;
    }
}

uint64_t* IfMarked(uint64_t& value) {
    return value == Zip64Marker ? &value : nullptr;
}

int64_t Signed(uint64_t value) {
    return static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX));
}

// A header's length in the file: a size claimed beyond what a file can hold only needs to
// point past 4 GiB, where the walk ends.
int64_t HeaderSpan(int64_t fixedBytes, int64_t sizeBytes) {
    return fixedBytes + std::min<int64_t>(sizeBytes, int64_t{1} << 40);
}

// Reads count bytes at offset into out; false when they are not all there.
bool ReadAt(ArchiveFile& file, uint64_t offset, std::size_t count, std::vector<uint8_t>& out) {
    out.assign(count, 0);
    return file.Seek(static_cast<int64_t>(offset)) &&
           file.Read(out.data(), static_cast<int32_t>(count)) == static_cast<int32_t>(count);
}

// The central directory of the whole file, found through the end record (and the ZIP64 end
// record it points to). Local offsets are made file offsets: a self-extractor's program in
// front of the archive moves them all by the same amount, which the directory's real place
// tells. Nothing is kept when any part does not read.
void ReadCentralIndex(ArchiveReader& r) {
    r.ZipCentralRead = true;
    ArchiveFile& file = *r.File;
    uint32_t fileSize = file.Size();
    if (fileSize < EndRecordBytes)
        return;
    uint32_t from = fileSize > EndSearchBytes ? fileSize - EndSearchBytes : 0;
    std::vector<uint8_t> tail;
    if (!ReadAt(file, from, fileSize - from, tail))
        return;
    std::size_t end = tail.size() - EndRecordBytes + 1;
    while (end > 0 && !(tail[end - 1] == 'P' && tail[end] == 'K' && tail[end + 1] == 5 &&
                        tail[end + 2] == 6)) {
        --end;
    }
    if (end == 0)
        return;
    const uint8_t* record = tail.data() + end - 1;
    uint64_t endPos = from + end - 1;
    uint64_t dirSize = Le32(record + 12);
    uint64_t dirOffset = Le32(record + 16);
    uint64_t dirEnd = endPos;
    if (dirSize == Zip64Marker || dirOffset == Zip64Marker || Le16(record + 10) == 0xFFFF) {
        // The locator stands right before the end record and names the ZIP64 end record.
        std::vector<uint8_t> locator, zip64End;
        if (endPos < Zip64LocatorBytes ||
            !ReadAt(file, endPos - Zip64LocatorBytes, Zip64LocatorBytes, locator) ||
            Le32(locator.data()) != 0x07064B50) {
            return;
        }
        // Its stored offset is moved by a program in front like every other; the record
        // itself ends where the locator begins.
        uint64_t zip64Pos = Le64(locator.data() + 8);
        if (!ReadAt(file, zip64Pos, 56, zip64End) || Le32(zip64End.data()) != 0x06064B50) {
            if (endPos < Zip64LocatorBytes + 56)
                return;
            zip64Pos = endPos - Zip64LocatorBytes - 56;
            if (!ReadAt(file, zip64Pos, 56, zip64End) || Le32(zip64End.data()) != 0x06064B50)
                return;
        }
        dirSize = Le64(zip64End.data() + 40);
        dirOffset = Le64(zip64End.data() + 48);
        dirEnd = zip64Pos;
    }
    if (dirSize > dirEnd || dirSize > MaxCentralBytes)
        return;
    uint64_t dirStart = dirEnd - dirSize;
    int64_t shift = static_cast<int64_t>(dirStart) - static_cast<int64_t>(dirOffset);
    std::vector<uint8_t> dir;
    if (!ReadAt(file, dirStart, static_cast<std::size_t>(dirSize), dir))
        return;

    std::vector<ZipCentralRecord> records;
    for (std::size_t at = 0; at + 46 <= dir.size() && Le32(dir.data() + at) == 0x02014B50;) {
        const uint8_t* h = dir.data() + at;
        uint64_t packed = Le32(h + 20), orig = Le32(h + 24), offset = Le32(h + 42);
        std::size_t nameLength = Le16(h + 28), extraLength = Le16(h + 30);
        std::size_t next = at + 46 + nameLength + extraLength + Le16(h + 32);
        if (next > dir.size())
            break;
        std::string_view extra(reinterpret_cast<const char*>(h) + 46 + nameLength, extraLength);
        ApplyZip64(extra, {IfMarked(orig), IfMarked(packed), IfMarked(offset)});
        int64_t local = static_cast<int64_t>(offset) + shift;
        if (local >= 0 && local <= 0xFFFFFFFFLL)
            records.push_back({static_cast<uint32_t>(local), Signed(packed), Signed(orig)});
        at = next;
    }
    std::sort(records.begin(), records.end(),
              [](const ZipCentralRecord& a, const ZipCentralRecord& b) {
                  return a.LocalOffset < b.LocalOffset;
              });
    r.ZipCentral = std::move(records);
    r.ZipCentralEnd = static_cast<uint32_t>(std::min<uint64_t>(dirStart, 0xFFFFFFFF));
}

// The central record of the local header at offset, and where the next header begins.
const ZipCentralRecord* CentralRecordOf(ArchiveReader& r, uint32_t offset, uint32_t& next) {
    if (!r.ZipCentralRead)
        ReadCentralIndex(r);
    auto it =
        std::lower_bound(r.ZipCentral.begin(), r.ZipCentral.end(), offset,
                         [](const ZipCentralRecord& c, uint32_t o) { return c.LocalOffset < o; });
    if (it == r.ZipCentral.end() || it->LocalOffset != offset)
        return nullptr;
    next = it + 1 != r.ZipCentral.end() ? (it + 1)->LocalOffset : r.ZipCentralEnd;
    return &*it;
}

bool ReadLocal(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t h[30] = {};
    if (!ReadExact(r, h + 4, 26))
        return false;
    uint16_t flags = Le16(h + 6);
    r.EntryEncrypted = (flags & 1) != 0;
    e.Method = static_cast<uint8_t>(50 + Le16(h + 8));
    e.DateTime = static_cast<uint32_t>(Le16(h + 12)) << 16 | Le16(h + 10);
    uint64_t packed = Le32(h + 18);
    uint64_t orig = Le32(h + 22);
    uint16_t nameLength = Le16(h + 26);
    uint16_t extraLength = Le16(h + 28);
    if (!ReadZipName(r, nameLength, e) || !ReadZipText(r, extraLength, e.Extra))
        return false;
    // A local ZIP64 field holds both sizes as soon as either header field is marked.
    if (packed == Zip64Marker || orig == Zip64Marker)
        ApplyZip64(e.Extra.view(), {&orig, &packed, nullptr});
    e.PackedSize = Signed(packed);
    e.OrigSize = Signed(orig);
    int64_t length = HeaderSpan(30 + int64_t{nameLength} + extraLength, e.PackedSize);
    // Written as a stream, the header says 0 and the sizes follow the data; the central
    // directory has them, and where the next header begins.
    uint32_t next = 0;
    if (flags & DeferredSizesFlag) {
        if (const ZipCentralRecord* c = CentralRecordOf(r, r.ReadPosition, next)) {
            e.PackedSize = c->PackedSize;
            e.OrigSize = c->OrigSize;
            length = int64_t{next} - r.ReadPosition;
        }
    }
    e.HeaderLen = static_cast<uint32_t>(std::clamp<int64_t>(length, 0, 0xFFFFFFFF));
    AddTotals(r, e);
    AdvanceBy(r, length);
    return true;
}

bool ReadCentral(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t h[46] = {};
    if (!ReadExact(r, h + 4, 42))
        return false;
    e.Central = true;
    r.EntryEncrypted = (Le16(h + 8) & 1) != 0;
    uint32_t external = Le32(h + 38);
    // Bit 3 of the DOS attributes marks the volume label.
    e.Method = (external & 0x08) != 0 ? 98 : static_cast<uint8_t>(80 + Le16(h + 10));
    e.DateTime = static_cast<uint32_t>(Le16(h + 14)) << 16 | Le16(h + 12);
    uint64_t packed = Le32(h + 20);
    uint64_t orig = Le32(h + 24);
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
    ApplyZip64(e.Extra.view(), {IfMarked(orig), IfMarked(packed), nullptr});
    e.PackedSize = Signed(packed);
    e.OrigSize = Signed(orig);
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

// Records between the entries that are no entries: a data descriptor after the data of an
// entry written with flag bit 3 (signature, CRC, both sizes), and the ZIP64 end record and
// its locator in front of the end record. The length to step over, 0 for any other type.
int64_t RecordToStepOver(ArchiveReader& r, uint16_t type) {
    if (type == 0x0807)
        return ZipDescriptorBytes;
    if (type == 0x0706)
        return Zip64LocatorBytes;
    if (type == 0x0606) {
        uint8_t size[8] = {};
        return ReadExact(r, size, 8) ? HeaderSpan(12, Signed(Le64(size))) : 0;
    }
    return 0;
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
        int64_t skip = RecordToStepOver(r, type);
        if (skip == 0)
            break;
        AdvanceBy(r, skip);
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
