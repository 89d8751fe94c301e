// RAR.EXE's exit codes and its usage text.
#pragma once

#include <string>
#include <vector>

#include "outside/rar/rar_format.h"

namespace kx::rar {

enum RarExitCode : int {
    RarExitOk = 0,
    RarExitWarning = 1,    // something was skipped, the rest is done
    RarExitFatal = 2,      // the archive could not be read or made
    RarExitCrc = 3,        // damaged data or headers, or a wrong password
    RarExitLocked = 4,     // the archive is locked against changes
    RarExitWrite = 5,      // writing failed
    RarExitOpen = 6,       // a file could not be opened
    RarExitUserError = 7,  // the command line is wrong
    RarExitMemory = 8,
    RarExitNotSupported = 9,  // a coding, cipher or archive kind this program cannot read
    RarExitUserBreak = 255,
};

int ExitCodeFor(RarStatus status);

// The usage text shown when RAR is started without a command (UTF-8 lines).
const std::vector<std::string>& RarHelpText();

}  // namespace kx::rar
