// Small archives built byte by byte from the published layouts, for the formats no Debian
// tool writes (ZOO, DWC, MD, LBR, HYP, PAK) and for headers the tools never produce.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::fixtures {

using Bytes = std::vector<uint8_t>;

// Little-endian appending and patching.
class ByteWriter {
  public:
    ByteWriter& U8(uint32_t v);
    ByteWriter& U16(uint32_t v);
    ByteWriter& U32(uint32_t v);
    ByteWriter& Text(std::string_view s);
    // s, cut or padded with pad to exactly n bytes
    ByteWriter& Field(std::string_view s, size_t n, char pad = '\0');
    ByteWriter& Zeros(size_t n);
    ByteWriter& Append(const Bytes& more);
    void PatchU32(size_t at, uint32_t v);
    void PatchU16(size_t at, uint32_t v);
    size_t size() const { return b_.size(); }
    const Bytes& bytes() const { return b_; }

  private:
    Bytes b_;
};

struct Member {
    std::string name;
    std::string data;           // stored as it is; packed size = data size unless overridden
    uint32_t dosDate = 0x5A21;  // 1 January 2025
    uint32_t dosTime = 0x6000;  // 12:00:00
    int32_t origSize = -1;      // -1: data size
};

// ARC (method per member, 29-byte headers; method 1 writes the old 27-byte form), ended by
// 1A 00. With pakRecords, PAK extension records follow: each {kind, number, text}.
struct PakRecord {
    uint8_t kind;
    uint16_t number;
    std::string text;
};
Bytes MakeArc(const std::vector<Member>& members, const std::vector<uint8_t>& methods,
              const std::vector<PakRecord>& pakRecords = {});

// ZOO 2.x: archive header, chained type-2 directory entries with long names and directories,
// data, and the closing null entry.
struct ZooMember {
    Member file;
    std::string longName;   // empty: none
    std::string directory;  // empty: none
    uint16_t systemId = 0;  // 0 Unix, 1 DOS
    bool deleted = false;
    std::string comment;
    uint8_t method = 0;
};
Bytes MakeZoo(const std::vector<ZooMember>& members);

// LZH header of level 0, 1 or 2 with the given 5-character method; the data is stored as it
// is. Level 2 writes the header-CRC record first, then name and directory records, as
// archivers do. unixTime is used for level 2.
struct LzhMember {
    Member file;
    std::string method = "-lh0-";
    int level = 0;
    std::string directory;  // level 2: components separated by "\"; level 0: part of the name
    uint32_t unixTime = 1735732800;  // 2025-01-01 12:00:00 UTC
    uint8_t attr = 0x20;
};
Bytes MakeLzh(const std::vector<LzhMember>& members);

// ARJ with a 30-byte first header (the old layout), a main header and one header per member.
struct ArjMember {
    Member file;
    uint8_t flags = 0;
    uint8_t method = 0;
    uint8_t fileType = 0;
    uint8_t hostOs = 0;
    std::string comment;
};
Bytes MakeArj(const std::vector<ArjMember>& members, std::string_view archiveName = "T.ARJ",
              std::string_view archiveComment = "", uint32_t mainPacked = 0, uint32_t mainOrig = 0);

// HYP: 21-byte headers, "HP" when packed is true else "ST".
struct HypMember {
    Member file;
    bool packed = false;
    uint8_t attr = 0;
};
Bytes MakeHyp(const std::vector<HypMember>& members);

// DWC: members' data, the directory of 34-byte entries, then the 27-byte trailer. trailing
// bytes are appended behind the trailer.
struct DwcMember {
    Member file;
    uint32_t unixTime = 1735732800;
    uint8_t flags = 0x02;  // stored
};
Bytes MakeDwc(const std::vector<DwcMember>& members, size_t trailingBytes = 0,
              uint32_t countOverride = 0xFFFFFFFF);

// MD: one 122-byte header per member.
struct MdMember {
    Member file;
    std::string directory;
    uint8_t method = 0;
    uint8_t attr = 0;
};
Bytes MakeMd(const std::vector<MdMember>& members);

// LBR: directorySectors 128-byte sectors of 32-byte slots; the first describes the directory.
// A member with an empty name leaves a deleted slot (status FE).
struct LbrMember {
    std::string name8;
    std::string ext3;
    std::string data;
    uint16_t createDate = 0;
    uint16_t changeDate = 0;
    uint16_t createTime = 0;
    uint16_t changeTime = 0;
    bool deleted = false;
};
Bytes MakeLbr(const std::vector<LbrMember>& members, uint16_t directorySectors);

// A minimal MZ program of the given image size (header words at 2 and 4 set accordingly).
Bytes MakeMzStub(uint32_t imageBytes);

// Writes every synthetic fixture under dir (for lsar and the fuzz seeds); returns the names.
std::vector<std::string> WriteAllFixtures(const std::string& dir);

}  // namespace kx::fixtures
