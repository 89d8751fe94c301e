// The RAR 1.5-4.x container: block types, flag bits, header records and status codes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx::rar {

// Raw bytes as they stand in the archive (names, comments, header fields).
using Bytes = std::vector<uint8_t>;

namespace detail {
// The marker's bytes, kept apart in the program file: a program of ours holding the seven
// bytes in one piece (the self-extracting module above all) would itself look like the start
// of an archive to readers that take the first marker they find.
const std::array<uint8_t, 7>& MarkerBytes();
}  // namespace detail

// "Rar!" 1A 07 00: the marker block, always the first block after an optional sfx stub.
inline const std::array<uint8_t, 7>& Signature = detail::MarkerBytes();

// Every block begins with CRC16 (2), type (1), flags (2), header size (2).
inline constexpr std::size_t BaseHeadSize = 7;
inline constexpr std::size_t MainHeadSize = 13;
inline constexpr std::size_t FileHeadFixedSize = 32;
inline constexpr std::size_t EndHeadSize = 7;

enum BlockType : uint8_t {
    BlockMarker = 0x72,
    BlockMain = 0x73,
    BlockFile = 0x74,
    BlockOldComment = 0x75,
    BlockOldAuth = 0x76,
    BlockOldSub = 0x77,
    BlockOldRecovery = 0x78,
    BlockAuth = 0x79,
    BlockNewSub = 0x7A,
    BlockEnd = 0x7B,
};

// Bits 14 and 15 mean the same in every block.
namespace BlockFlag {
inline constexpr uint16_t SkipIfUnknown = 0x4000;
inline constexpr uint16_t HasData = 0x8000;  // ADD_SIZE (PACK_SIZE in file headers) follows
}  // namespace BlockFlag

namespace MainFlag {
inline constexpr uint16_t Volume = 0x0001;
inline constexpr uint16_t OldComment = 0x0002;  // embedded comment; read only
inline constexpr uint16_t Lock = 0x0004;
inline constexpr uint16_t Solid = 0x0008;
inline constexpr uint16_t NewNumbering = 0x0010;  // name.partN.rar volumes
inline constexpr uint16_t Authenticity = 0x0020;
inline constexpr uint16_t Recovery = 0x0040;
inline constexpr uint16_t EncryptedHeaders = 0x0080;
inline constexpr uint16_t FirstVolume = 0x0100;
inline constexpr uint16_t EncryptVersion = 0x0200;  // a 14th byte follows; never written
// What this writer may set: the others are either read-only or break some reader.
inline constexpr uint16_t Writable = Volume | Lock | Solid | NewNumbering | Recovery | FirstVolume;
}  // namespace MainFlag

namespace FileFlag {
inline constexpr uint16_t SplitBefore = 0x0001;
inline constexpr uint16_t SplitAfter = 0x0002;
inline constexpr uint16_t Password = 0x0004;
inline constexpr uint16_t OldComment = 0x0008;
inline constexpr uint16_t Solid = 0x0010;
inline constexpr uint16_t DictionaryMask = 0x00E0;
inline constexpr uint16_t Directory = 0x00E0;  // dictionary field 7
inline constexpr uint16_t Large = 0x0100;      // HIGH_PACK_SIZE and HIGH_UNP_SIZE present
inline constexpr uint16_t Unicode = 0x0200;
inline constexpr uint16_t Salt = 0x0400;
inline constexpr uint16_t Version = 0x0800;
inline constexpr uint16_t ExtTime = 0x1000;
inline constexpr uint16_t Always = 0x8000;
}  // namespace FileFlag

namespace EndFlag {
inline constexpr uint16_t NextVolume = 0x0001;
inline constexpr uint16_t DataCrc = 0x0002;
inline constexpr uint16_t RevSpace = 0x0004;
inline constexpr uint16_t VolumeNumber = 0x0008;
}  // namespace EndFlag

enum HostOs : uint8_t {
    HostDos = 0,
    HostOs2 = 1,
    HostWin32 = 2,
    HostUnix = 3,
    HostMac = 4,
    HostBeOs = 5,
};

namespace DosAttr {
inline constexpr uint32_t ReadOnly = 0x01;
inline constexpr uint32_t Hidden = 0x02;
inline constexpr uint32_t System = 0x04;
inline constexpr uint32_t VolumeLabel = 0x08;
inline constexpr uint32_t Directory = 0x10;
inline constexpr uint32_t Archive = 0x20;
}  // namespace DosAttr

inline constexpr uint8_t MethodStored = 0x30;
inline constexpr uint8_t MethodBest = 0x35;
inline constexpr uint8_t UnpVerStored = 29;
inline constexpr uint8_t UnpVerDirectory = 20;

// Expected failures of every archive operation.
enum class RarStatus {
    Ok,
    NotArchive,    // no marker followed by a valid main header
    Truncated,     // a header or a data area runs past the end of the file
    BadHeaderCrc,  // a header's CRC16 does not match
    BadHeader,     // sizes or fields that cannot be right
    BadDataCrc,    // extracted data does not match FILE_CRC
    Unsupported,   // method, volume part or header encryption not handled here
    Encrypted,     // data is encrypted and no password was given
    OldEncryption,  // encrypted with a cipher older than RAR 3.x's AES
    Locked,        // the archive is locked; changes are refused
    IoError,       // the host or the sink refused a read or write
    FileChanged,   // the source grew past what its header could describe
    BadData,       // compressed data that no encoder wrote
};

std::string_view StatusText(RarStatus status);

struct MainHeader {
    uint16_t flags = 0;
    uint16_t reserved1 = 0;
    uint32_t reserved2 = 0;
    Bytes oldComment;  // a stored embedded comment of an old archive (read only)
};

// A file header (type 0x74) or a service header (type 0x7A) of the same layout.
struct FileHeader {
    uint8_t type = BlockFile;
    uint16_t flags = FileFlag::Always;
    uint64_t packSize = 0;
    uint64_t unpSize = 0;
    uint8_t hostOs = HostDos;
    uint32_t fileCrc = 0;
    uint32_t dosTime = 0;
    uint8_t unpVer = UnpVerStored;
    uint8_t method = MethodStored;
    uint32_t attr = 0;
    Bytes rawName;  // the name field byte for byte
    std::array<uint8_t, 8> salt{};
    Bytes subData;  // service headers: bytes between the name and the salt
    Bytes extTime;  // the EXT_TIME field as stored

    bool IsDirectory() const {
        return type == BlockFile && (flags & FileFlag::DictionaryMask) == FileFlag::Directory;
    }
    bool IsEncrypted() const { return (flags & FileFlag::Password) != 0; }
    bool IsSplit() const { return (flags & (FileFlag::SplitBefore | FileFlag::SplitAfter)) != 0; }
};

struct EndHeader {
    uint16_t flags = BlockFlag::SkipIfUnknown;
    uint32_t dataCrc = 0;
    uint16_t volumeNumber = 0;
};

// Display names of the host systems (v listing) and the methods, by number.
std::string_view HostOsName(uint8_t hostOs);

}  // namespace kx::rar
