// The system queries.
#include "launch/system_queries.h"

#include "platform/bios/disk_bios.h"
#include "platform/bios/printer_bios.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// Answers questions about drives, the DOS version, printers and the CD-ROM drive from the Dos
// object and its machine profile, keeping no state of its own. The drive count, the letter list
// and the drive type share one test for block devices, which leaves out the extra drive. The
// version query first collects what DOS reports and then hands it to a separate function that
// picks the answer.
char Upper(char c) {
    return static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(c)));
}

bool IsBlockDevice(Dos& dos, char letter) {
    return dos.DriveExists(letter) && letter != dos.ExtraDrive();
}

}  // namespace

// The scan runs down from Z:, so gaps count too: with only A:, C: and E: present the result is 5.
int BlockDeviceCount(Dos& dos) {
    for (char c = 'Z'; c >= 'A'; --c) {
        if (IsBlockDevice(dos, c))
            return c - 'A' + 1;
    }
    return 0;
}

std::string DriveList(Dos& dos) {
    std::string list;
    for (int i = 0; i < BlockDeviceCount(dos); ++i) list += static_cast<char>('A' + i);
    return list;
}

uint8_t DriveType(Dos& dos, char letter) {
    letter = Upper(letter);
    if (letter < 'A' || letter > 'Z' || !IsBlockDevice(dos, letter))
        return 255;
    // The type belongs to the physical drive, so a B: served by drive A: reports the type of A:.
    char physical = dos.PhysicalDrive(letter);
    const MachineProfile& profile = dos.Profile();
    const DriveSpec& drive = profile.Drive(physical);
    switch (drive.kind) {
        case DriveSpec::Kind::Host:
            return 5;
        case DriveSpec::Kind::Image: {
            int kb = 0;
            // A zero in the floppy table falls through to the size of the image below.
            if (physical == 'A' || physical == 'B')
                kb = profile.floppyTypesKb[physical - 'A'];
            // -1, no floppy type, is 255 as DOS answers it.
            return static_cast<uint8_t>(DosDeviceType(kb ? kb : drive.imageKb));
        }
        default:
            return 255;
    }
}

bool SameDriveAB(Dos& dos) {
    DosVersionNumber v = DosVersionOf(dos);
    // Major and minor are joined into one number for the comparison: 3.20 gives 788, 3.31 gives
    // 799.
    if (v.major * 256 + v.minor < 3 * 256 + 20)
        return false;
    return dos.DriveExists('A') && dos.DriveExists('B') && dos.PhysicalDrive('B') == 'A';
}

bool DriveReady(Dos& dos, char letter) {
    if (letter == '0')
        letter = dos.CurrentDrive();
    Drive* drive = dos.GetDrive(Upper(letter));
    return drive && drive->CheckReady() == DosOk;
}

DosVersionNumber DosVersionFrom(const DosVersionAnswers& answers) {
    // A known DR DOS release decides first, then the true version, then the reported one; an
    // unlisted release falls through to the latter two.
    if (answers.drDosRelease) {
        switch (*answers.drDosRelease) {
            case 0x1063:
                return {3, 41};
            case 0x1064:
                return {3, 42};
            case 0x1065:
                return {5, 0};
            case 0x1067:
                return {6, 0};
            case 0x1071:
                return {6, 1};
            case 0x1072:
                return {7, 0};
            default:
                break;
        }
    }
    return answers.trueVersion.value_or(answers.reported);
}

DosVersionNumber DosVersionOf(Dos& dos) {
    DosVersionNumber v = dos.DosVersion();
    DosVersionAnswers answers{v, std::nullopt, std::nullopt};
    if (v.major >= 5)
        answers.trueVersion = v;
    return DosVersionFrom(answers);
}

bool PrinterReady(Dos& dos, uint8_t port) {
    if (port == 255)
        return true;
    // INT 17h status: an offline printer and one without paper both set the I/O-error bit.
    return !(PrinterStatus(dos.Profile(), port) & printer_status::IoError);
}

uint8_t FirstCdRomDrive(Dos& dos) {
    char drive = dos.Profile().drivers.cdRomDrive;
    if (!drive)
        return 255;
    // The letter becomes a zero-based number: 'D' gives 3.
    return static_cast<uint8_t>(Upper(drive) - 'A');
}

}  // namespace kx
