// ZOO directories: the archive header names the first directory entry; entries are chained by
// their next-entry offsets, and the last one is an end marker.
#include <algorithm>
#include <vector>

#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {
namespace {

constexpr uint8_t ZooMagic[4] = {0xDC, 0xA7, 0xC4, 0xFD};
constexpr int32_t ZooArchiveHeaderBytes = 34;
constexpr int32_t ZooEntryBytes = 56;
// System ids 0 to 2 (Unix, MS-DOS, portable) end a directory name with "/".
constexpr uint16_t ZooLastSlashSystem = 2;

bool HasMagic(const uint8_t* p) {
    return std::equal(ZooMagic, ZooMagic + 4, p);
}

// The variable part: long-name length L, directory length D (both counting a closing 00), the
// two texts, then a 16-bit system id when there is room for it.
bool ReadVariablePart(ArchiveReader& r, uint16_t length, std::string_view shortName,
                      ArchiveEntry& e) {
    // Room for the largest L and D behind the stored part, so hostile lengths read zeros.
    std::vector<uint8_t> v(size_t{length} + 2 * 256 + 4, 0);
    int32_t got = ReadSome(r, v.data(), length);
    if (got < 0)
        return false;
    if (got < length)
        return true;
    uint8_t longLength = v[0];
    uint8_t dirLength = v[1];
    uint16_t systemId = 0xFFF;
    if (longLength + dirLength + 2 < length)
        systemId = Le16(v.data() + 2 + longLength + dirLength);
    const char* texts = reinterpret_cast<const char*>(v.data() + 2);
    if (longLength > 0) {
        e.Name = UpperAscii(std::string_view(texts, longLength - 1u));
    } else {
        e.Name = UpperAscii(shortName);
    }
    e.Path.clear();
    if (dirLength > 0) {
        std::string path(texts + longLength, dirLength - 1u);
        if (systemId <= ZooLastSlashSystem && !path.empty() && path.back() != '/')
            path += '/';
        e.Path = UpperAscii(path);
    }
    return true;
}

}  // namespace

bool ReadZooEntry(ArchiveReader& r, ArchiveEntry& e) {
    if (r.ReadPosition == 0) {
        uint8_t a[ZooArchiveHeaderBytes] = {};
        if (!r.File->Seek(0) || ReadSome(r, a, ZooArchiveHeaderBytes) < ZooArchiveHeaderBytes ||
            !HasMagic(a + 20)) {
            return false;
        }
        r.ReadPosition = Le32(a + 24);
    }
    uint8_t d[ZooEntryBytes] = {};
    if (!r.File->Seek(r.ReadPosition) || ReadSome(r, d, ZooEntryBytes) < ZooEntryBytes ||
        !HasMagic(d)) {
        return false;
    }
    uint32_t next = Le32(d + 6);
    e.HeaderPos = r.ReadPosition;
    e.HeaderLen = next - r.ReadPosition;
    if (next == 0)
        return false;  // the end marker
    // Directory entries are chained forward; a pointer back would cycle.
    if (next <= r.ReadPosition) {
        r.WalkEnded = true;
    } else {
        r.ReadPosition = next;
    }

    e.Method = static_cast<uint8_t>(d[5] + (d[30] == 1 ? 150 : 100));
    std::string_view shortName = ZeroTerminated(d + 38, 13);
    e.Name = UpperAscii(shortName);
    e.DateTime = static_cast<uint32_t>(Le16(d + 14)) << 16 | Le16(d + 16);
    e.OrigSize = Le32Signed(d + 20);
    e.PackedSize = Le32Signed(d + 24);

    std::string shortCopy(shortName);
    uint16_t variableLength = Le16(d + 51);
    if (variableLength > 0 && !ReadVariablePart(r, variableLength, shortCopy, e))
        return false;

    uint32_t commentAt = Le32(d + 32);
    if (commentAt != 0) {
        uint16_t commentLength = std::min<uint16_t>(Le16(d + 36), 255);
        if (!r.File->Seek(commentAt))
            return false;
        std::string comment;
        for (uint16_t i = 0; i < commentLength; ++i) {
            char c = 0;
            int32_t n = ReadSome(r, &c, 1);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            comment.push_back(c);
        }
        e.Comment = comment;
    }
    AddTotals(r, e);
    return true;
}

}  // namespace kx
