// How one of our DOS programs learns where it runs: its own file as a DOS name and the
// command tail exactly as DOS would hand it over.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace kx {

// What the words a host shell hands a program are: names (a word with blanks is one file
// name), or, for the command processor, the pieces of a command line (a word with blanks is
// a line of its own and passes as typed).
enum class HostWords { Names, CommandLine };

struct ProgramStart {
    HostPath programFile;   // the running executable on the host
    DosPath programPath;    // the same as a DOS name ("C:\KOLLIX\KOLLIX.EXE")
    // CP437, whole. A DOS PSP held 127 characters; here nothing is cut on the way, so a
    // long RAR line arrives complete, and each program cuts where its own rules say (KOLLIX
    // keeps 127 in RawCommandTail).
    std::string commandTail;
    // Started by hand from a host shell: its words, which become the tail once the PC's
    // drives are known (CommandTailFromHost).
    std::optional<std::vector<std::string>> hostArgs;
    HostWords hostWords = HostWords::Names;
};

// The command tail a DOS command line would give for these words: a blank and the words
// joined by blanks (UTF-8 from the host shell, converted to CP437).
std::string CommandTailFromArgs(const std::vector<std::string>& args);

// The host file or folder a shell word names, absolute: one that exists, or a not yet
// existing last part in an existing folder (not the root) when the word is written as a path
// (with a '/'). Switches ("-x", "/R"), DOS names and wildcards name none.
// A word without '/' that no DOS name can be is a new file in `cwd` when the words are names.
std::optional<HostPath> HostPathOfArgument(const std::string& word, const HostPath& cwd,
                                           HostWords words = HostWords::Names);

// The tail as a Linux user means the words: each word that names a host path becomes its DOS
// path on the PC's drives; a not yet existing last part is kept as typed where DOS can carry
// it, else named by the alias the PC will make it under (Dos::ExpectHostName). Everything
// else passes as it is.
std::string CommandTailFromHost(Dos& dos, const std::vector<std::string>& args,
                                const HostPath& cwd, HostWords words = HostWords::Names);

// The host folder of the running executable (through /proc/self/exe, links resolved), so a
// lower-case link in bin/ still finds the program folder.
HostPath RunningProgramFile();

}  // namespace kx
