// Pieces the Dos class's source files share: drive slots, open files, path helpers.
#pragma once

#include <memory>
#include <optional>

#include "platform/dos/dos.h"
#include "platform/dos/host_drive.h"
#include "platform/dos/printer_port.h"

namespace kx {

struct Dos::DriveSlot {
    std::shared_ptr<Drive> drive;
    HostDrive* host = nullptr;  // set for host-folder drives
    char physical = 0;          // the letter of the physical drive ("B = A" gives 'A')
};

enum class DeviceKind { None, StdIn, StdOut, StdErr, Nul, Con, Aux, Prn };

struct Dos::OpenFile {
    std::unique_ptr<DriveFile> file;
    DeviceKind device = DeviceKind::None;
    OpenAccess access = OpenAccess::ReadWrite;
    std::optional<uint32_t> fixedDateTime;  // set by 5701h; kept over later writes
    bool writtenSinceDateTime = false;
    std::size_t printerPort = 0;  // Prn: 0..2 for LPT1..LPT3
    PrintJob printJob;            // Prn opened for writing: where the bytes go
};

// Length of "X:\" plus the first `count` components joined with backslashes.
std::size_t DosDirectoryLength(const DrivePath& components, std::size_t count);
bool DosDirectoryTooLong(const DrivePath& components, std::size_t count);
DosPath JoinDrivePath(char drive, const DrivePath& components);

}  // namespace kx
