// A physical floppy drive of the virtual PC: its type, the disk images it holds in turn, the
// faults of a real disk, and the sector-level access both INT 13h and the FAT driver go through.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/profile.h"

namespace kx {

// The layout of one floppy format: geometry and the file system a fresh format gets.
struct FloppyGeometry {
    int kb = 0;
    int tracks = 0;  // cylinders
    int heads = 2;
    int sectorsPerTrack = 0;
    int sectorsPerCluster = 0;
    int rootEntries = 0;
    int sectorsPerFat = 0;
    uint8_t media = 0;
    uint32_t TotalSectors() const {
        return static_cast<uint32_t>(tracks * heads * sectorsPerTrack);
    }
};

// The five formats by capacity; nullptr for any other size.
const FloppyGeometry* GeometryForKb(int kb);
// The format whose image has this many bytes.
const FloppyGeometry* GeometryForBytes(uint64_t bytes);
// Whether a drive of driveKb reads and formats disks of diskKb (a 1.2 MB drive takes 360 KB
// disks, a 1.44 MB drive 720 KB ones, a 2.88 MB drive both smaller 3.5-inch kinds).
bool DriveTakesDisk(int driveKb, int diskKb);

// BIOS disk status codes (AH after INT 13h).
inline constexpr uint8_t BiosOk = 0x00;
inline constexpr uint8_t BiosBadCommand = 0x01;
inline constexpr uint8_t BiosAddressMark = 0x02;
inline constexpr uint8_t BiosWriteProtected = 0x03;
inline constexpr uint8_t BiosSectorNotFound = 0x04;
inline constexpr uint8_t BiosMediaChanged = 0x06;
inline constexpr uint8_t BiosMediaUnsupported = 0x0C;
inline constexpr uint8_t BiosCrcError = 0x10;
inline constexpr uint8_t BiosSeekFailed = 0x40;
inline constexpr uint8_t BiosNotReady = 0x80;

// The BIOS's diskette parameter table as it stands after power-on (the vector at 0000:0078
// points to it): step rate/head unload, head load/DMA, motor wait, sector size 2, last sector,
// gap length, data length, format gap, format fill byte, head settle, motor start.
inline constexpr std::array<uint8_t, 11> DefaultDisketteParameters{
    0xDF, 0x02, 0x25, 0x02, 0x12, 0x1B, 0xFF, 0x6C, 0xF6, 0x0F, 0x08};

class FloppyUnit {
  public:
    // letter: 'A' or 'B'; driveKb: the drive type (0 = no drive); image: the first disk, of
    // imageKb when it has to be made.
    FloppyUnit(char letter, int driveKb, HostPath image, int imageKb, FloppySettings settings,
               HostPath stateDir);
    ~FloppyUnit();
    FloppyUnit(const FloppyUnit&) = delete;
    FloppyUnit& operator=(const FloppyUnit&) = delete;

    char Letter() const { return letter_; }
    int DriveKb() const { return driveKb_; }

    // --- the disks the drive holds
    const std::vector<HostPath>& Images() const { return images_; }
    std::size_t CurrentImage() const { return current_; }  // index into Images()
    const HostPath& ImagePath() const { return images_[current_]; }
    // Puts in disk n (0-based); one past the last makes a new formatted disk in the state
    // directory. False when n is further out or the new disk cannot be made.
    bool ChangeDisk(std::size_t n);
    bool ChangeToNextDisk() { return ChangeDisk(current_ + 1); }
    // Counts every change of disk and every write through the BIOS, so the file system knows
    // when what it read may be stale.
    uint64_t Generation() const { return generation_; }

    // --- sector access by logical number, for the file system: BIOS status codes
    // The disk's format as its image size gives it; nullptr when there is no disk, it is
    // unformatted, or its size is none the drive can read.
    const FloppyGeometry* DiskGeometry();
    uint8_t ReadSectors(uint32_t lba, uint32_t count, void* buffer);
    uint8_t WriteSectors(uint32_t lba, uint32_t count, const void* buffer);
    bool WriteProtected() const { return settings_.writeProtected || readOnlyImage_; }

    // --- INT 13h services (status in AH)
    uint8_t Reset();                                                                // 00h
    uint8_t Read(int track, int head, int sector, int count, void* buffer);         // 02h
    uint8_t Write(int track, int head, int sector, int count, const void* buffer);  // 03h
    uint8_t Verify(int track, int head, int sector, int count);                     // 04h
    // 05h: the address fields are 4 bytes a sector: track, head, sector, size code.
    uint8_t FormatTrack(int track, int head, int count, const uint8_t* addressFields);
    // 15h: 0 = no drive, 1 = diskette without change line, 2 = with change line.
    uint8_t DiskTypeCode() const;
    uint8_t SetDasdType(uint8_t type);                         // 17h
    uint8_t SetMediaType(int lastTrack, int sectorsPerTrack);  // 18h

    // The diskette parameter table the vector at 0000:0078 points to (shared by the drives).
    std::array<uint8_t, 11>& ParameterTable() { return *parameters_; }
    void ShareParameterTable(std::shared_ptr<std::array<uint8_t, 11>> table) {
        parameters_ = std::move(table);
    }

  private:
    // Which disk is in the drive is the machine's state, shared by every program on it (a
    // disk changed while RAR.EXE waits is still in when KOLLIX goes on): a small file in the
    // state directory says it.
    HostPath StateFile() const;
    void SaveState();
    void SyncWithState();
    bool PutIn(std::size_t n);
    bool OpenImage();
    void CloseImage();
    bool DiskPresent() const;
    uint8_t CheckSectors(uint32_t lba, uint32_t count, bool writing);
    uint8_t ChsToLba(int track, int head, int sector, int count, uint32_t& lba);

    char letter_;
    int driveKb_;
    int firstDiskKb_;
    FloppySettings settings_;
    HostPath stateDir_;
    std::vector<HostPath> images_;
    std::size_t current_ = 0;
    uint64_t generation_ = 0;
    int fd_ = -1;
    bool readOnlyImage_ = false;
    uint64_t imageBytes_ = 0;
    // Tracks (track * 2 + head) formatted in this run on a disk that came unformatted.
    std::vector<bool> formatted_;
    bool unformatted_ = false;
    // Geometry chosen by 17h/18h for the next format; empty = the drive's own.
    std::optional<FloppyGeometry> formatGeometry_;
    std::shared_ptr<std::array<uint8_t, 11>> parameters_;
    std::string stateStamp_;  // identity of the state file as last read or written
};

// The units of a profile's drives A: and B: (nullptr where there is no image drive). B: on
// the same physical drive as A: shares A:'s unit.
struct FloppyUnits {
    std::shared_ptr<FloppyUnit> a, b;
    FloppyUnit* ForLetter(char letter) const;
    // BIOS drive 0 = A:, 1 = B:.
    FloppyUnit* ForBiosDrive(int drive) const;
};
FloppyUnits MakeFloppyUnits(const MachineProfile& profile);

}  // namespace kx
