// The four disk types, the boot sector, the FAT with its bad clusters, and the writing of the
// system area through the BIOS.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/bios/disk_bios.h"

namespace kx::spw {

struct DiskTypeInfo {
    uint8_t sizeCode;  // for the address fields: 2 = 512 bytes
    int sectorsPerTrack;
    int lastTrack;
    int heads;
    int sectorsPerFat;
    int rootSectors;
    uint8_t media;
    int sectorsPerCluster;
    int reservedSectors;
    int fats;
    int rootEntries;
    int totalSectors;
    uint8_t formatGap;  // diskette parameter table byte 7
    int badSectorLimit;
    int SystemAreaSectors() const { return 1 + fats * sectorsPerFat + rootSectors; }
};

// Types 1 360 KB, 2 1.2 MB, 3 720 KB, 4 1.44 MB; nullptr for any other number.
const DiskTypeInfo* TypeInfo(int type);

// Own error codes beside the BIOS statuses.
inline constexpr uint8_t ErrMediaType = 251;
inline constexpr uint8_t ErrTooManyBad = 252;
inline constexpr uint8_t ErrDisk = 253;
inline constexpr uint8_t ErrType = 254;
inline constexpr uint8_t ErrDrive = 255;

// 254 for a type outside 1..4, 255 for a drive other than 0 or 1, else 0.
uint8_t CheckTypeAndDrive(int type, int drive);

// The assembled boot sector as it stands before the parameter block is filled in.
extern const std::array<uint8_t, 512> BootSectorTemplate;
std::array<uint8_t, 512> BootSectorFor(int type);

// The FAT of one fresh disk and the count of bad sectors marked in it.
class FatBuffer {
  public:
    explicit FatBuffer(int type);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    uint16_t Entry(uint16_t cluster) const;
    // The cluster of a sector that failed to verify gets FF7, once; the count grows by the
    // sectors of a cluster.
    void MarkBadSector(int track, int head, int sector);
    uint16_t BadSectors() const { return badSectors_; }

  private:
    void SetEntry(uint16_t cluster, uint16_t value);
    const DiskTypeInfo& info_;
    std::vector<uint8_t> bytes_;
    uint16_t badSectors_ = 0;
};

// Sets the last sector number (byte 4) and the format gap (byte 7) for the type.
void AdjustParameterTable(std::array<uint8_t, 11>& table, int type);

// The 4-byte address fields of one track side.
std::vector<uint8_t> AddressFields(int type, int track, int head);

// Boot sector, FAT twice, empty root directory, one sector at a time with three tries each.
// 0 when all went out; else the BIOS status of a write-protected or missing disk, or 253.
uint8_t WriteSystemArea(DiskBios& bios, int type, int drive, const FatBuffer& fat);

}  // namespace kx::spw
