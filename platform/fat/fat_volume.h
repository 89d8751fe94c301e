// The FAT12 file system on a floppy disk: boot sector parameters, the allocation table, cluster
// chains and directories with their long-name slots.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/floppy_unit.h"
#include "platform/dos/dos_types.h"

namespace kx {

inline constexpr uint16_t FatFree = 0x000;
inline constexpr uint16_t FatBad = 0xFF7;
inline constexpr uint16_t FatEnd = 0xFFF;  // any value from FF8 on ends a chain

struct FatParameters {
    uint32_t sectorsPerCluster = 0;
    uint32_t reservedSectors = 0;
    uint32_t fats = 0;
    uint32_t rootEntries = 0;
    uint32_t totalSectors = 0;
    uint32_t sectorsPerFat = 0;
    uint8_t media = 0;
    uint32_t rootStart = 0;  // first sector of the root directory
    uint32_t dataStart = 0;  // first sector of cluster 2
    uint32_t clusters = 0;   // data clusters, numbered 2 .. clusters + 1
    uint32_t ClusterBytes() const { return sectorsPerCluster * 512; }
};

// Where a directory lives: the fixed root area, or a cluster chain from firstCluster.
struct FatDirRef {
    uint16_t firstCluster = 0;  // 0 = the root directory
    friend bool operator==(const FatDirRef&, const FatDirRef&) = default;
};

// One file or directory as a directory holds it.
struct FatEntry {
    std::string shortName;  // "NAME.EXT", CP437
    std::string longName;   // UTF-8; empty when the entry has no (valid) long name
    uint8_t attributes = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint16_t firstCluster = 0;
    uint32_t sizeBytes = 0;
    std::size_t offset = 0;     // byte offset of the 32-byte entry in the directory
    std::size_t lfnOffset = 0;  // offset of its first long-name slot (= offset when none)
};

// A directory read into memory, with the sector each byte of it lies in.
struct FatDirectory {
    FatDirRef ref;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> sectors;   // one per 512 bytes
    std::vector<uint16_t> clusters;  // the chain (empty for the root)
    std::vector<FatEntry> entries;   // live entries, "." and ".." and labels left out
    std::string label;               // the volume label entry (root only), CP437
    std::size_t endOffset = 0;       // where the first never-used slot (00) lies
};

class FatVolume {
  public:
    explicit FatVolume(FloppyUnit& unit) : unit_(unit) {}

    FloppyUnit& Unit() { return unit_; }
    // Reads the boot sector and the FAT afresh (another program may have changed the disk).
    // 21 when there is no disk, 31 when it carries no FAT12 file system.
    DosError Mount();
    const FatParameters& Parameters() const { return p_; }
    uint64_t MountedGeneration() const { return generation_; }

    uint16_t Next(uint16_t cluster) const;
    void SetNext(uint16_t cluster, uint16_t value);
    static bool IsEnd(uint16_t value) { return value >= 0xFF8; }
    // Both copies of the FAT from the first changed sector on, in one write, so the copies
    // never differ after a cut.
    DosError FlushFat();
    uint32_t FreeClusters() const;
    // Finds `count` free clusters (not yet marked; the caller links them). 0 found = disk full.
    std::vector<uint16_t> FindFree(std::size_t count) const;
    // The chain from a first cluster; stops at a loop, a free or bad entry, or past the end.
    std::vector<uint16_t> Chain(uint16_t first) const;
    void FreeChain(uint16_t first);

    uint32_t ClusterSector(uint16_t cluster) const {
        return p_.dataStart + (static_cast<uint32_t>(cluster) - 2) * p_.sectorsPerCluster;
    }
    DosError ReadSectors(uint32_t lba, uint32_t count, void* buffer);
    DosError WriteSectors(uint32_t lba, uint32_t count, const void* buffer);

    DosResult<FatDirectory> ReadDirectory(FatDirRef ref);
    // Writes the given byte range of a directory back (whole sectors), last sector first.
    DosError WriteDirectory(const FatDirectory& dir, std::size_t from, std::size_t to);
    // Adds a zeroed cluster to a subdirectory (data before the FAT link).
    DosError GrowDirectory(FatDirectory& dir);

  private:
    FloppyUnit& unit_;
    FatParameters p_;
    std::vector<uint8_t> fat_;
    std::size_t dirtyFrom_ = SIZE_MAX;
    uint64_t generation_ = ~uint64_t{0};
};

// DOS error for a BIOS status of a sector transfer.
DosError DosErrorFromBios(uint8_t status, bool writing);

// The 11-byte directory form of a short name, and back.
std::string ToEntryName(std::string_view shortName);
std::string FromEntryName(const uint8_t* name11);
uint8_t LongNameChecksum(const uint8_t* name11);
// The long-name slots for a name (UTF-8), in disk order, for the short name's checksum.
// Empty when the name cannot be written (more than 255 UTF-16 units, or bad UTF-8).
std::vector<std::array<uint8_t, 32>> LongNameSlots(std::string_view utf8, uint8_t checksum);

void FillEntry(uint8_t* raw, const FatEntry& e);

}  // namespace kx
