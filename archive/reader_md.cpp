// MD directories: one 122-byte header in front of each member.
#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {
namespace {

constexpr int32_t MdHeaderBytes = 122;

// A length-prefixed text of at most maxLength characters, cut where a longer length is stored.
std::string_view ShortString(const uint8_t* field, size_t maxLength) {
    return {reinterpret_cast<const char*>(field + 1), std::min<size_t>(field[0], maxLength)};
}

}  // namespace

bool ReadMdEntry(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t h[MdHeaderBytes] = {};
    if (!SeekToReadPosition(r) || !ReadExact(r, h, MdHeaderBytes) ||
        std::string_view(reinterpret_cast<const char*>(h), 4) != "MDmd") {
        return false;
    }
    e.HeaderPos = r.ReadPosition;
    e.Name = ShortString(h + 41, 12);
    e.Path = ShortString(h + 54, 67);
    e.Method = h[24] == 0 ? 170 : h[24] == 1 ? 171 : 179;
    e.OrigSize = Le32Signed(h + 25);
    e.PackedSize = Le32Signed(h + 29);
    e.Attr = h[33];
    e.DateTime = Le32(h + 35);
    AddTotals(r, e);
    int64_t length = int64_t{Le16(h + 6)} + e.PackedSize;
    e.HeaderLen = static_cast<uint32_t>(length);
    AdvanceBy(r, length);
    return true;
}

}  // namespace kx
