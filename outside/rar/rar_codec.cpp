// Encoding and bounds-checked decoding of the container's headers.
#include "outside/rar/rar_codec.h"

#include <algorithm>

#include <zlib.h>

namespace kx::rar {

namespace detail {

// Translates between the container's header bytes and plain structs, and computes the checksums
// that guard them. Decoding starts with DecodeBlock, which checks a header's size and CRC and
// works out how much data follows it; the decoder for the block's type then reads the fields.
// Encoding goes the other way: StartHeader leaves room for size and CRC, the encoder appends its
// fields, and Seal fills in both at the end. Optional fields must be written in the order in which
// the decoders read them, and all numbers are little-endian.
const std::array<uint8_t, 7>& MarkerBytes() {
    // Volatile, so that no compiler folds the bytes back into one constant.
    static volatile uint8_t masked[7] = {0x52 ^ 0x5A, 0x61 ^ 0x5A, 0x72 ^ 0x5A, 0x21 ^ 0x5A,
                                         0x1A ^ 0x5A, 0x07 ^ 0x5A, 0x00 ^ 0x5A};
    static const std::array<uint8_t, 7> bytes = [] {
        std::array<uint8_t, 7> b{};
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(masked[i] ^ 0x5A);
        return b;
    }();
    return bytes;
}

}  // namespace detail

// The crc argument is the result so far, so a long stream can be summed over several calls by
// passing each result to the next.
uint32_t Crc32(ByteView bytes, uint32_t crc) {
    // zlib takes a uInt length: feed large spans in pieces.
    const uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    uLong value = crc;
    while (left > 0) {
        // A piece is at most 1 GiB: 2.5 GiB goes in as 1, 1 and 0.5. Empty input skips the loop
        // and returns crc unchanged.
        uInt piece = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
        value = crc32(value, p, piece);
        p += piece;
        left -= piece;
    }
    return static_cast<uint32_t>(value);
}

// The low 16 bits of the CRC-32 over everything after the first two bytes; those hold the CRC
// itself and cannot be part of it.
uint16_t HeaderCrc(ByteView header) {
    if (header.size() < 2)
        return 0;
    return static_cast<uint16_t>(Crc32(header.subspan(2)) & 0xFFFF);
}

// Bytes 34 12 give 0x1234. Neither this nor Get32 checks bounds, so callers must have tested the
// header size first.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Needs seven readable bytes: CRC at 0, type at 2, flags at 3 and head size at 5. It checks
// nothing, which is left to DecodeBlock.
BlockHead DecodeBlockHead(const uint8_t* seven) {
    BlockHead h;
    h.crc = Get16(seven);
    h.type = seven[2];
    h.flags = Get16(seven + 3);
    h.headSize = Get16(seven + 5);
    return h;
}

namespace {

bool IsFileLike(uint8_t type) {
    return type == BlockFile || type == BlockNewSub;
}

// The smallest size at which the fixed fields of this type can be read. DecodeBlock relies on it
// for its reads at offsets 7 and 32, and CrcMatches for the one at 26.
std::size_t MinimumHeadSize(const BlockHead& h) {
    switch (h.type) {
        case BlockMain:
            return MainHeadSize;
        case BlockFile:
        case BlockNewSub:
            return FileHeadFixedSize + ((h.flags & FileFlag::Large) ? 8 : 0);
        default:
            // A block of another type with data carries a four-byte data size right after the base
            // head.
            return (h.flags & BlockFlag::HasData) ? BaseHeadSize + 4 : BaseHeadSize;
    }
}

// Readers disagree on what the CRC of a header with an embedded old comment covers: some
// count the whole header, others only the fixed part (and the name) they parse themselves.
bool CrcMatches(ByteView header, const BlockHead& h) {
    if (HeaderCrc(header) == h.crc)
        return true;
    // Zero means that this header has no second way to be counted, so only the full CRC could have
    // matched.
    std::size_t parsed = 0;
    if (h.type == BlockMain && (h.flags & (MainFlag::OldComment | MainFlag::EncryptVersion))) {
        parsed = MainHeadSize;
    } else if (h.type == BlockFile && (h.flags & FileFlag::OldComment)) {
        std::size_t fixed = FileHeadFixedSize + ((h.flags & FileFlag::Large) ? 8 : 0);
        // The name length stands at offset 26. With 32 fixed bytes and a name of 12, the CRC is
        // tried over the first 44 bytes; with the Large fields, over 52.
        parsed = fixed + Get16(header.data() + 26);
    }
    // The size test also keeps first() within the header when the name length is wrong.
    return parsed > 0 && parsed < header.size() && HeaderCrc(header.first(parsed)) == h.crc;
}

}  // namespace

// Expects exactly one whole header. The size floor comes first, since the later steps read fixed
// offsets; the CRC comes before the data size, so a damaged size is not passed on. On failure
// out.head may already be set, but dataSize is not.
RarStatus DecodeBlock(ByteView header, Block& out) {
    if (header.size() < BaseHeadSize)
        return RarStatus::Truncated;
    out.head = DecodeBlockHead(header.data());
    const BlockHead& h = out.head;
    if (h.headSize < MinimumHeadSize(h))
        return RarStatus::BadHeader;
    if (header.size() != h.headSize)
        return RarStatus::Truncated;
    if (!CrcMatches(header, h))
        return RarStatus::BadHeaderCrc;
    out.dataSize = 0;
    if (IsFileLike(h.type)) {
        out.dataSize = Get32(header.data() + 7);
        // The high half lies behind the fixed part: low 0x10 and high 1 make 0x100000010.
        if (h.flags & FileFlag::Large) {
            out.dataSize |= static_cast<uint64_t>(Get32(header.data() + 32)) << 32;
        }
    } else if (h.flags & BlockFlag::HasData) {
        out.dataSize = Get32(header.data() + 7);
    }
    return RarStatus::Ok;
}

RarStatus DecodeMainHeader(ByteView header, MainHeader& out) {
    if (header.size() < MainHeadSize)
        return RarStatus::BadHeader;
    const uint8_t* p = header.data();
    out.flags = Get16(p + 3);
    out.reserved1 = Get16(p + 7);
    out.reserved2 = Get32(p + 9);
    out.oldComment.clear();
    // An embedded old comment block (0x75): size 13 + data, stored ones only.
    std::size_t left = header.size() - MainHeadSize;
    if ((out.flags & MainFlag::OldComment) && left >= 13) {
        const uint8_t* c = p + MainHeadSize;
        std::size_t commentHead = Get16(c + 5);
        std::size_t unpSize = Get16(c + 7);
        uint8_t method = c[10];
        uint16_t crc = Get16(c + 11);
        // These tests chain: 13 + unpSize is at most commentHead, which is at most left, so the
        // text lies inside the header. A comment that is packed, misplaced or fails its CRC is
        // dropped, and the main header still decodes as Ok.
        if (c[2] == BlockOldComment && commentHead >= 13 && commentHead <= left &&
            method == MethodStored && unpSize <= commentHead - 13) {
            ByteView text(c + 13, unpSize);
            if ((Crc32(text) & 0xFFFF) == crc)
                out.oldComment.assign(text.begin(), text.end());
        }
    }
    return RarStatus::Ok;
}

namespace {

// EXT_TIME: a word of four 4-bit groups (mtime first), then per present time a DOS time
// (not for mtime) and up to three bytes of sub-second precision.
std::size_t ExtTimeLength(ByteView rest) {
    // Returns the length of the whole field, or 0 if it is cut off; a valid field has at least the
    // two bytes of its word.
    if (rest.size() < 2)
        return 0;
    uint16_t word = Get16(rest.data());
    std::size_t length = 2;
    for (int i = 0; i < 4; ++i) {
        unsigned group = (word >> (12 - 4 * i)) & 0xF;
        if (!(group & 8))
            continue;
        // The low two bits count the precision bytes. The word 0xB900 has groups B and 9: 2 + 3
        // for mtime, then 4 + 1 for the second time, 10 bytes in all.
        length += (i == 0 ? 0 : 4) + (group & 3);
    }
    return length <= rest.size() ? length : 0;
}

}  // namespace

// Reads the fixed part, the Large halves, the name, sub data, salt and extended time in that
// order. Each variable part is checked against what is left before it is copied. The CRC is not
// looked at here.
RarStatus DecodeFileHeader(ByteView header, FileHeader& out) {
    if (header.size() < FileHeadFixedSize)
        return RarStatus::BadHeader;
    const uint8_t* p = header.data();
    out.type = p[2];
    out.flags = Get16(p + 3);
    out.packSize = Get32(p + 7);
    out.unpSize = Get32(p + 11);
    out.hostOs = p[15];
    out.fileCrc = Get32(p + 16);
    out.dosTime = Get32(p + 20);
    out.unpVer = p[24];
    out.method = p[25];
    std::size_t nameSize = Get16(p + 26);
    out.attr = Get32(p + 28);
    std::size_t pos = FileHeadFixedSize;
    if (out.flags & FileFlag::Large) {
        if (header.size() < pos + 8)
            return RarStatus::BadHeader;
        out.packSize |= static_cast<uint64_t>(Get32(p + 32)) << 32;
        out.unpSize |= static_cast<uint64_t>(Get32(p + 36)) << 32;
        pos += 8;
    }
    // Written as a subtraction on the checked side: pos is never beyond the header here, so the
    // difference cannot wrap.
    if (nameSize > header.size() - pos)
        return RarStatus::BadHeader;
    out.rawName.assign(p + pos, p + pos + nameSize);
    pos += nameSize;
    // Cleared first, because out may be reused from another header and the parts below are filled
    // only when present.
    out.subData.clear();
    out.extTime.clear();
    out.salt.fill(0);
    std::size_t saltSize = (out.flags & FileFlag::Salt) ? out.salt.size() : 0;
    if (out.type == BlockNewSub) {
        if (header.size() - pos < saltSize)
            return RarStatus::BadHeader;
        // Sub data has no length of its own: it is what lies between the name and the salt. A
        // 60-byte header with a 3-byte name and an 8-byte salt leaves 60 - 35 - 8 = 17 bytes.
        std::size_t subSize = header.size() - pos - saltSize;
        out.subData.assign(p + pos, p + pos + subSize);
        pos += subSize;
    }
    // Bytes after an embedded old file comment are not ours to interpret.
    if (out.type == BlockFile && (out.flags & FileFlag::OldComment))
        return RarStatus::Ok;
    if (saltSize) {
        if (header.size() - pos < saltSize)
            return RarStatus::BadHeader;
        std::copy(p + pos, p + pos + saltSize, out.salt.begin());
        pos += saltSize;
    }
    if (out.type == BlockFile && (out.flags & FileFlag::ExtTime)) {
        std::size_t length = ExtTimeLength(header.subspan(pos));
        if (length == 0)
            return RarStatus::BadHeader;
        out.extTime.assign(p + pos, p + pos + length);
    }
    return RarStatus::Ok;
}

Bytes EncodeExtMtime(bool extraSecond, uint32_t hundredNs) {
    // Group of the modification time: present (8), one second more (4), three bytes (3).
    Bytes out;
    Put16(out, static_cast<uint16_t>((extraSecond ? 0xF000 : 0xB000)));
    // Low byte first. The largest fraction below a second, 9999999 units of 100 ns, fits in these
    // 24 bits.
    out.push_back(static_cast<uint8_t>(hundredNs));
    out.push_back(static_cast<uint8_t>(hundredNs >> 8));
    out.push_back(static_cast<uint8_t>(hundredNs >> 16));
    return out;
}

// Reads the modification time's group only. Without it, present stays false; if the precision
// bytes are cut off, present and extraSecond are still set.
ExtMtime DecodeExtMtime(ByteView extTime) {
    ExtMtime m;
    if (extTime.size() < 2)
        return m;
    const unsigned group = Get16(extTime.data()) >> 12;
    if (!(group & 8))
        return m;
    m.present = true;
    m.extraSecond = (group & 4) != 0;
    const std::size_t k = group & 3;
    if (extTime.size() < 2 + k)
        return m;
    uint32_t value = 0;
    for (std::size_t i = 0; i < k; ++i) value |= static_cast<uint32_t>(extTime[2 + i]) << (8 * i);
    // Fewer than three bytes are the high ones, so they are shifted up: a single byte 0x10 gives
    // 0x100000, or 1048576 units. The cap keeps the fraction below one second.
    m.hundredNs = std::min<uint32_t>(value << (8 * (3 - k)), 9999999);
    return m;
}

RarStatus DecodeEndHeader(ByteView header, EndHeader& out) {
    if (header.size() < EndHeadSize)
        return RarStatus::BadHeader;
    const uint8_t* p = header.data();
    out.flags = Get16(p + 3);
    std::size_t pos = EndHeadSize;
    // Set to zero so that an absent field does not keep a value from an earlier header.
    out.dataCrc = 0;
    out.volumeNumber = 0;
    if (out.flags & EndFlag::DataCrc) {
        if (header.size() < pos + 4)
            return RarStatus::BadHeader;
        out.dataCrc = Get32(p + pos);
        pos += 4;
    }
    // The position depends on the CRC field: the volume number moves four bytes back when that one
    // is present.
    if (out.flags & EndFlag::VolumeNumber) {
        if (header.size() < pos + 2)
            return RarStatus::BadHeader;
        out.volumeNumber = Get16(p + pos);
    }
    return RarStatus::Ok;
}

namespace {

// Fills in HEAD_SIZE and HEAD_CRC once the header's bytes are complete.
Bytes Seal(Bytes header) {
    // The size must be in place before the CRC is taken, which covers it. Only 16 bits are stored,
    // so a header must stay below 65536 bytes.
    header[5] = static_cast<uint8_t>(header.size());
    header[6] = static_cast<uint8_t>(header.size() >> 8);
    uint16_t crc = HeaderCrc(header);
    header[0] = static_cast<uint8_t>(crc);
    header[1] = static_cast<uint8_t>(crc >> 8);
    return header;
}

// The zeros for CRC and size are placeholders; every header begun here has to end in Seal.
Bytes StartHeader(uint8_t type, uint16_t flags) {
    Bytes h = {0, 0, type};
    Put16(h, flags);
    Put16(h, 0);
    return h;
}

}  // namespace

Bytes EncodeMainHeader(const MainHeader& main) {
    Bytes h = StartHeader(BlockMain, main.flags);
    Put16(h, main.reserved1);
    Put32(h, main.reserved2);
    return Seal(std::move(h));
}

Bytes EncodeFileHeader(const FileHeader& file) {
    uint16_t flags = static_cast<uint16_t>(file.flags | FileFlag::Always);
    // Sizes that need it switch on the 64-bit fields. If the caller has set the flag already, the
    // high halves are written even when they are zero.
    if (NeedsLarge(file.packSize, file.unpSize))
        flags |= FileFlag::Large;
    Bytes h = StartHeader(file.type, flags);
    Put32(h, static_cast<uint32_t>(file.packSize));
    Put32(h, static_cast<uint32_t>(file.unpSize));
    h.push_back(file.hostOs);
    Put32(h, file.fileCrc);
    Put32(h, file.dosTime);
    h.push_back(file.unpVer);
    h.push_back(file.method);
    Put16(h, static_cast<uint16_t>(file.rawName.size()));
    Put32(h, file.attr);
    if (flags & FileFlag::Large) {
        Put32(h, static_cast<uint32_t>(file.packSize >> 32));
        Put32(h, static_cast<uint32_t>(file.unpSize >> 32));
    }
    // From here the order mirrors DecodeFileHeader: name, sub data, salt, extended time. The salt
    // must follow the sub data directly, as the decoder finds the end of one by the size of the
    // other.
    h.insert(h.end(), file.rawName.begin(), file.rawName.end());
    if (file.type == BlockNewSub)
        h.insert(h.end(), file.subData.begin(), file.subData.end());
    if (flags & FileFlag::Salt)
        h.insert(h.end(), file.salt.begin(), file.salt.end());
    if (flags & FileFlag::ExtTime)
        h.insert(h.end(), file.extTime.begin(), file.extTime.end());
    return Seal(std::move(h));
}

Bytes EncodeEndHeader(const EndHeader& end) {
    Bytes h = StartHeader(BlockEnd, end.flags);
    if (end.flags & EndFlag::DataCrc)
        Put32(h, end.dataCrc);
    if (end.flags & EndFlag::VolumeNumber)
        Put16(h, end.volumeNumber);
    // Seven zero bytes at the very end; DecodeEndHeader does not read them, and the head size
    // still includes them.
    if (end.flags & EndFlag::RevSpace)
        h.insert(h.end(), 7, 0);
    return Seal(std::move(h));
}

}  // namespace kx::rar
