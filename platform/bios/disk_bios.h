// INT 13h for the floppy drives: BIOS drive numbers (0 = A:, 1 = B:) onto the drive units.
#pragma once

#include <array>
#include <cstdint>

#include "platform/bios/floppy_unit.h"

namespace kx {

class DiskBios {
  public:
    explicit DiskBios(const FloppyUnits& units) : units_(units) {}

    // Every service answers 01h (bad command) for a drive that is not there.
    uint8_t Reset(int drive);                                                           // 00h
    uint8_t Read(int drive, int track, int head, int sector, int count, void* buffer);  // 02h
    uint8_t Write(int drive, int track, int head, int sector, int count,
                  const void* buffer);                                      // 03h
    uint8_t Verify(int drive, int track, int head, int sector, int count);  // 04h
    uint8_t FormatTrack(int drive, int track, int head, int count,
                        const uint8_t* addressFields);                    // 05h
    uint8_t GetDiskType(int drive);                                       // 15h, AH
    uint8_t SetDasdType(int drive, uint8_t type);                         // 17h
    uint8_t SetMediaType(int drive, int lastTrack, int sectorsPerTrack);  // 18h

    // The table the vector at 0000:0078 points to; nullptr without floppy drives.
    std::array<uint8_t, 11>* DisketteParameters();

  private:
    FloppyUnit* Unit(int drive) const { return units_.ForBiosDrive(drive); }
    const FloppyUnits& units_;
};

// The device type DOS's generic IOCTL "get device parameters" (440Dh, 60h) reports for a
// floppy drive of this capacity: 0 360 KB, 1 1.2 MB, 2 720 KB, 7 1.44 MB, 9 2.88 MB; -1 none.
int DosDeviceType(int driveKb);

}  // namespace kx
