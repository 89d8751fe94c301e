// How one of our DOS programs learns where it runs: its own file as a DOS name and the
// command tail exactly as DOS would hand it over.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace kx {

struct ProgramStart {
    HostPath programFile;   // the running executable on the host
    DosPath programPath;    // the same as a DOS name ("C:\KOLLIX\KOLLIX.EXE")
    std::string commandTail;  // CP437, at most 127 characters, as the PSP holds it
};

// The command tail a DOS command line would give for these words: a blank and the words
// joined by blanks (UTF-8 from the host shell, converted to CP437), cut at 127.
std::string CommandTailFromArgs(const std::vector<std::string>& args);

// The host folder of the running executable (through /proc/self/exe, links resolved), so a
// lower-case link in bin/ still finds the program folder.
HostPath RunningProgramFile();

}  // namespace kx
