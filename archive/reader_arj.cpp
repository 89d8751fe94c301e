// ARJ directories: the main header first, then one header per file, each followed by its data.
#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {
namespace {

constexpr int32_t ArjFixedBytes = 34;  // id, basic size and the 30-byte first header
constexpr uint8_t ArjFlagGarbled = 0x01;
constexpr uint8_t ArjFlagNoSizes = 0x02;
constexpr uint8_t ArjFlagExtPosition = 0x04;
constexpr uint8_t ArjTypeMain = 2;
constexpr uint8_t ArjTypeVolumeLabel = 4;
constexpr uint8_t ArjHostUnix = 2;
constexpr size_t ArjTextMax = 255;

// A 00-terminated text read byte by byte; the first 255 characters are kept.
bool ReadArjText(ArchiveReader& r, std::string& out) {
    out.clear();
    for (;;) {
        char c = 0;
        if (ReadSome(r, &c, 1) != 1)
            return false;
        if (c == 0)
            return true;
        if (out.size() < ArjTextMax)
            out.push_back(c);
    }
}

}  // namespace

bool ReadArjEntry(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t h[ArjFixedBytes] = {};
    if (!SeekToReadPosition(r) || ReadSome(r, h, ArjFixedBytes) < ArjFixedBytes || h[0] != 0x60 ||
        h[1] != 0xEA) {
        return false;
    }
    uint16_t basicSize = Le16(h + 2);
    if (basicSize == 0)
        return false;  // the end-of-archive header
    uint8_t firstSize = h[4];
    uint8_t flags = h[8];
    int32_t consumed = ArjFixedBytes - 4;
    if (flags & ArjFlagExtPosition) {
        uint8_t skip[4];
        if (!ReadExact(r, skip, 4))
            return false;
        consumed += 4;
    }
    // Later ARJ versions grow the first header (34 and 46 bytes) with fields the list does not
    // need; the name always begins right behind it.
    if (firstSize > consumed && !SkipBytes(r, static_cast<uint32_t>(firstSize - consumed))) {
        return false;
    }

    std::string name;
    std::string comment;
    if (!ReadArjText(r, name) || !ReadArjText(r, comment))
        return false;
    uint8_t tail[6];
    if (!ReadExact(r, tail, 4) || !ReadExact(r, tail + 4, 2))
        return false;
    uint16_t extendedSize = Le16(tail + 4);

    name = SlashesToBackslashes(UpperAscii(name));
    e.Name = FilePart(name);
    e.Path = DirectoryPart(name);
    e.Comment = comment;
    bool noSizes = (flags & ArjFlagNoSizes) != 0;
    e.PackedSize = noSizes ? 0 : Le32Signed(h + 16);
    e.OrigSize = noSizes ? 0 : Le32Signed(h + 20);
    uint8_t fileType = h[10];
    e.Method = fileType == ArjTypeMain          ? 169
               : fileType == ArjTypeVolumeLabel ? 168
                                                : static_cast<uint8_t>(160 + h[9]);
    // ARJ on Unix hosts stores Unix times where DOS hosts store packed DOS times.
    uint32_t stamp = Le32(h + 12);
    e.DateTime = h[7] == ArjHostUnix ? DosTimeFromUnix(stamp, r.Zone) : stamp;
    e.Attr = h[30];
    r.EntryEncrypted = (flags & ArjFlagGarbled) != 0;
    AddTotals(r, e);

    // A main header is followed by no data: its size fields hold archive dates in later
    // versions and must not move the walk.
    int64_t data = noSizes || fileType == ArjTypeMain ? 0 : Le32(h + 16);
    int64_t length = int64_t{basicSize} + 4 + 4 + 2 + extendedSize + data;
    e.HeaderPos = r.ReadPosition;
    e.HeaderLen = static_cast<uint32_t>(length);
    AdvanceBy(r, length);
    return true;
}

}  // namespace kx
