// The system queries, answered from the machine profile of the virtual PC: drives, drive
// types, the one floppy drive serving A: and B:, readiness, DOS version, printers, CD-ROM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos/dos.h"

namespace kx {

// The number of block devices (the drives from A: up to the last one of the profile; the
// drive added for a program folder outside every drive is no block device).
int BlockDeviceCount(Dos& dos);
// "A" and the next letters, one per block device ("ABCDE" for five).
std::string DriveList(Dos& dos);
// The device type of the physical drive: 0 360 KB, 1 1.2 MB, 2 720 KB, 7 1.44 MB, 9 2.88 MB
// floppy drive, 5 fixed disk; 255 when there is no such block device.
uint8_t DriveType(Dos& dos, char letter);
// On DOS 3.20 and later: A: and B: are one physical drive.
bool SameDriveAB(Dos& dos);
// '0' stands for the current drive. A missing drive, or a floppy drive without a disk it can
// read, is not ready.
bool DriveReady(Dos& dos, char letter);

// What the version calls answer: function 30h, 3306h (DOS 5 and later), 4452h (DR DOS).
struct DosVersionAnswers {
    DosVersionNumber reported;
    std::optional<DosVersionNumber> trueVersion;
    std::optional<uint16_t> drDosRelease;
};
DosVersionNumber DosVersionFrom(const DosVersionAnswers& answers);
// The version of the PC's DOS.
DosVersionNumber DosVersionOf(Dos& dos);

// Port 0..2 = LPT1..LPT3, 255 = output to a file (always ready).
bool PrinterReady(Dos& dos, uint8_t port);
// The first CD-ROM drive (0 = A:), 255 without a CD-ROM extension.
uint8_t FirstCdRomDrive(Dos& dos);

}  // namespace kx
