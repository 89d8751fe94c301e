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
    // CP437, whole. A DOS PSP held 127 characters; here nothing is cut on the way, so a
    // long RAR line arrives complete, and each program cuts where its own rules say (KOLLIX
    // keeps 127 in RawCommandTail).
    std::string commandTail;
};

// The command tail a DOS command line would give for these words: a blank and the words
// joined by blanks (UTF-8 from the host shell, converted to CP437).
std::string CommandTailFromArgs(const std::vector<std::string>& args);

// The host folder of the running executable (through /proc/self/exe, links resolved), so a
// lower-case link in bin/ still finds the program folder.
HostPath RunningProgramFile();

}  // namespace kx
