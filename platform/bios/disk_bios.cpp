// INT 13h disk services on the floppy drive units.
#include "platform/bios/disk_bios.h"

namespace kx {

// Each INT 13h service here finds the unit behind the BIOS drive number, hands its arguments on
// unchanged and returns the unit's own status. No disk state is kept in this class, so range
// checks, faults and disk changes are all settled in the unit.
uint8_t DiskBios::Reset(int drive) {
    FloppyUnit* u = Unit(drive);
    return u ? u->Reset() : BiosBadCommand;
}

uint8_t DiskBios::Read(int drive, int track, int head, int sector, int count, void* buffer) {
    FloppyUnit* u = Unit(drive);
    return u ? u->Read(track, head, sector, count, buffer) : BiosBadCommand;
}

uint8_t DiskBios::Write(int drive, int track, int head, int sector, int count, const void* buffer) {
    FloppyUnit* u = Unit(drive);
    return u ? u->Write(track, head, sector, count, buffer) : BiosBadCommand;
}

uint8_t DiskBios::Verify(int drive, int track, int head, int sector, int count) {
    FloppyUnit* u = Unit(drive);
    return u ? u->Verify(track, head, sector, count) : BiosBadCommand;
}

uint8_t DiskBios::FormatTrack(int drive, int track, int head, int count,
                              const uint8_t* addressFields) {
    FloppyUnit* u = Unit(drive);
    return u ? u->FormatTrack(track, head, count, addressFields) : BiosBadCommand;
}

// The fallback is 0 rather than BiosBadCommand because the answer is a drive type: 1 would mean a
// diskette drive without a change line.
uint8_t DiskBios::GetDiskType(int drive) {
    FloppyUnit* u = Unit(drive);
    return u ? u->DiskTypeCode() : 0;
}

uint8_t DiskBios::SetDasdType(int drive, uint8_t type) {
    FloppyUnit* u = Unit(drive);
    return u ? u->SetDasdType(type) : BiosBadCommand;
}

uint8_t DiskBios::SetMediaType(int drive, int lastTrack, int sectorsPerTrack) {
    FloppyUnit* u = Unit(drive);
    return u ? u->SetMediaType(lastTrack, sectorsPerTrack) : BiosBadCommand;
}

// B: is asked only when A: has no unit. With two separate units MakeFloppyUnits points both at one
// table, so either would give the same one.
std::array<uint8_t, 11>* DiskBios::DisketteParameters() {
    FloppyUnit* u = units_.a ? units_.a.get() : units_.b.get();
    return u ? &u->ParameterTable() : nullptr;
}

int DosDeviceType(int driveKb) {
    switch (driveKb) {
        case 360:
            return 0;
        case 1200:
            return 1;
        case 720:
            return 2;
        case 1440:
            return 7;
        case 2880:
            return 9;
        default:
            return -1;
    }
}

}  // namespace kx
