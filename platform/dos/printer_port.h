// The PC's parallel ports: which port a device name means, and the host file or print
// command that takes what is printed on it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dos/dos_types.h"
#include "platform/machine/profile.h"

namespace kx {

// 0..2 for PRN (= LPT1), LPT1, LPT2, LPT3 (extension and case do not matter); nothing for
// any other name.
std::optional<std::size_t> PrinterPortOf(std::string_view deviceName);

// One print job: a descriptor that takes the printed bytes, and the print command reading
// them (0 for a file).
struct PrintJob {
    int fd = -1;
    pid_t command = 0;
};

// What writing to the port gives before any byte goes out: an offline printer is not ready
// (21), one out of paper says so (28), a port connected to nothing is a write fault (29).
DosError PrinterWriteError(const MachineProfile& profile, std::size_t port);

// Starts a print job on a ready, connected port: its file opened for appending, or its
// command started directly (never through a shell) with a pipe on its standard input, its
// output and messages discarded. The descriptor is close-on-exec. A file
// that cannot be opened or a command that cannot be started is a write fault.
DosResult<PrintJob> StartPrintJob(const MachineProfile& profile, std::size_t port);

// Waits for a job's command once every descriptor of its pipe is closed; 0 when it ended
// well, a write fault when it failed.
DosError FinishPrintJob(pid_t command);

// Writes all bytes to a job's descriptor; a print command that went away early is a write
// fault, never a signal that ends the program.
DosError WritePrintJob(int fd, const void* buffer, uint32_t count);

}  // namespace kx
