// LZH/LZS directories: header levels 0 and 1 (name in the basic header) and level 2 (names in
// extended headers, Unix time).
#include <vector>

#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {
namespace {

constexpr int32_t LzhBasicBytes = 22;
constexpr uint8_t ExtFileName = 0x01;
constexpr uint8_t ExtDirectory = 0x02;

uint8_t LzhMethodCode(char family, char digit) {
    if (family == 'h') {
        switch (digit) {
            case '0':
                return 200;
            case '1':
                return 201;
            case '2':
                return 204;
            case '3':
                return 205;
            case '4':
                return 206;
            case '5':
                return 207;
            default:
                return 249;
        }
    }
    switch (digit) {
        case '0':
            return 230;
        case '1':
            return 231;
        case '2':
            return 232;
        case '3':
            return 233;
        case '4':
            return 202;
        case '5':
            return 203;
        default:
            return 249;
    }
}

bool ReadLevel01(ArchiveReader& r, const uint8_t* h, ArchiveEntry& e) {
    uint8_t nameLength = h[21];
    uint8_t buf[257] = {};
    int32_t got = ReadSome(r, buf, nameLength + 2);
    if (got < 3)
        return false;
    std::string text(reinterpret_cast<const char*>(buf), std::min(got - 2, 79));
    // Everything up to the last "\" is the directory, closing backslash included.
    size_t sep = text.rfind('\\');
    std::string path = sep == std::string::npos ? std::string() : text.substr(0, sep + 1);
    e.Name = UpperAscii(text.substr(path.size()));
    e.Path = UpperAscii(path);
    e.DateTime = Le32(h + 15);
    e.Attr = h[19];
    int64_t length = int64_t{h[0]} + Le32(h + 7) + 2;
    e.HeaderLen = static_cast<uint32_t>(length);
    AddTotals(r, e);
    AdvanceBy(r, length);
    return true;
}

// Level 2: the 16-bit total header size T at 0, then from offset 24 a chain of extended
// headers, each announced by the 2-byte size field before it; a header of size S holds its
// type byte, S - 3 data bytes and the size of the next one. Archivers put the header-CRC
// record (type 0, size 5) first, so the name and directory are found by type, not by place.
// T is taken whole: a header longer than 255 bytes is walked past correctly.
bool ReadLevel2(ArchiveReader& r, const uint8_t* h, ArchiveEntry& e) {
    uint16_t total = Le16(h);
    std::vector<uint8_t> header(h, h + LzhBasicBytes);
    header.resize(std::max<size_t>(total, LzhBasicBytes + 4), 0);
    auto want = static_cast<int32_t>(header.size() - LzhBasicBytes);
    if (ReadSome(r, header.data() + LzhBasicBytes, want) < 0)
        return false;

    bool haveName = false;
    bool havePath = false;
    size_t at = 24;
    for (;;) {
        uint16_t size = Le16(header.data() + at);
        if (size < 3 || at + size + 2 > header.size())
            break;
        uint8_t type = header[at + 2];
        std::string text(reinterpret_cast<const char*>(header.data() + at + 3), size - 3u);
        if (type == ExtFileName && !haveName) {
            e.Name = text;
            haveName = true;
        } else if (type == ExtDirectory && !havePath) {
            for (char& c : text) {
                if (static_cast<uint8_t>(c) == 0xFF)
                    c = '\\';
            }
            e.Path = text;
            havePath = true;
        }
        at += size;
    }
    e.DateTime = DosTimeFromUnix(Le32(h + 15), r.Zone);
    e.Attr = h[19];
    int64_t length = int64_t{total} + Le32(h + 7);
    e.HeaderLen = static_cast<uint32_t>(length);
    AddTotals(r, e);
    AdvanceBy(r, length);
    return true;
}

}  // namespace

bool ReadLzhEntry(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t h[LzhBasicBytes] = {};
    if (!SeekToReadPosition(r) || !ReadExact(r, h, LzhBasicBytes))
        return false;
    e.HeaderPos = r.ReadPosition;
    const char* m = reinterpret_cast<const char*>(h + 2);
    bool methodShape = (m[0] == '-' && m[1] == 'l') || m[4] == '-';
    if (!methodShape || (m[2] != 'h' && m[2] != 'z'))
        return false;
    e.Method = LzhMethodCode(m[2], m[3]);
    e.PackedSize = Le32Signed(h + 7);
    e.OrigSize = Le32Signed(h + 11);
    return h[20] == 2 ? ReadLevel2(r, h, e) : ReadLevel01(r, h, e);
}

}  // namespace kx
