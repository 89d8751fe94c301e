// The DOS-level value types: error codes, results, directory entries, find data, disk space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// A DOS path or name: CP437 bytes, never UTF-8.
using DosPath = std::string;

// DOS error codes as INT 21h returns them in AX with carry set.
using DosError = uint16_t;
inline constexpr DosError DosOk = 0;
inline constexpr DosError DosInvalidFunction = 1;
inline constexpr DosError DosFileNotFound = 2;
inline constexpr DosError DosPathNotFound = 3;
inline constexpr DosError DosTooManyOpenFiles = 4;
inline constexpr DosError DosAccessDenied = 5;
inline constexpr DosError DosInvalidHandle = 6;
inline constexpr DosError DosInsufficientMemory = 8;
inline constexpr DosError DosInvalidAccess = 12;
inline constexpr DosError DosInvalidData = 13;
inline constexpr DosError DosInvalidDrive = 15;
inline constexpr DosError DosCurrentDirectory = 16;
inline constexpr DosError DosNotSameDevice = 17;
inline constexpr DosError DosNoMoreFiles = 18;
inline constexpr DosError DosWriteProtected = 19;
inline constexpr DosError DosUnknownUnit = 20;
inline constexpr DosError DosNotReady = 21;
inline constexpr DosError DosSeekError = 25;
inline constexpr DosError DosWriteFault = 29;
inline constexpr DosError DosReadFault = 30;
inline constexpr DosError DosPrinterOutOfPaper = 28;
inline constexpr DosError DosGeneralFailure = 31;
inline constexpr DosError DosSharingViolation = 32;
inline constexpr DosError DosFileExists = 80;

template <class T>
struct DosResult {
    T value{};
    DosError error = DosOk;
    bool ok() const { return error == DosOk; }
};

// DOS attribute bits.
inline constexpr uint8_t AttrReadOnly = 0x01;
inline constexpr uint8_t AttrHidden = 0x02;
inline constexpr uint8_t AttrSystem = 0x04;
inline constexpr uint8_t AttrVolume = 0x08;
inline constexpr uint8_t AttrDirectory = 0x10;
inline constexpr uint8_t AttrArchive = 0x20;
inline constexpr uint8_t AttrDevice = 0x40;  // only in find results for NUL, CON, ...

enum class OpenAccess : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };
enum class SeekOrigin : uint8_t { Start = 0, Current = 1, End = 2 };

// One directory entry as DOS sees it.
struct DirEntry {
    std::string shortName;  // "NAME.EXT", CP437, upper-case; what DOS programs see
    std::string longName;   // the host name, UTF-8 (image drives: the short name as UTF-8)
    uint8_t attributes = 0;
    uint16_t date = 0;       // year-1980 << 9 | month << 5 | day
    uint16_t time = 0;       // hour << 11 | minute << 5 | second / 2
    uint64_t sizeBytes = 0;  // the true size; DOS sees it capped at 0xFFFFFFFF
    uint64_t inode = 0;      // host identity of the entry, so walkers can detect cycles
    uint64_t device = 0;
};

// The state of one find-first/find-next search (the DTA of a DOS program) and its current
// match. Copying it copies the search.
struct FindData {
    uint8_t attributes = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;       // capped at 0xFFFFFFFF
    std::string name;        // 8.3 name, CP437 ("." and ".." as such)
    std::string longName;    // the host (long) name, UTF-8, for our own programs
    uint64_t sizeBytes = 0;  // the true size
    uint64_t inode = 0;
    uint64_t device = 0;

    // Search state: the matches taken at find-first, handed out in order.
    std::vector<DirEntry> pending;
    std::size_t nextIndex = 0;
};

// Free and total space of a drive: the 36h figures (capped as DOS reports them, at most
// 65535 clusters of 64 sectors of 512 bytes, about 2 GB) and the true 64-bit byte counts.
struct DiskSpace {
    uint16_t sectorsPerCluster = 0;
    uint16_t bytesPerSector = 0;
    uint16_t freeClusters = 0;
    uint16_t totalClusters = 0;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
};

struct DosVersionNumber {
    uint8_t major = 6;
    uint8_t minor = 22;
};

// Packed DOS date and time in one 32-bit value: date in the high word, time in the low word.
inline uint32_t PackDateTime(uint16_t date, uint16_t time) {
    return static_cast<uint32_t>(date) << 16 | time;
}

}  // namespace kx
