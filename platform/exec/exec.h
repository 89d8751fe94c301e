// Program execution on the virtual PC (DOS function 4B00h, load and execute, with 4Dh for the
// return code): a program file by its DOS name, a command tail, an environment block and the
// standard handles, and back comes the child's status.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/exec/environment_block.h"

namespace kx {

// Host descriptors for the child's standard input, output and error; -1 leaves the handle on
// the console. The descriptors stay the caller's.
struct ChildStdio {
    std::array<int, 3> fd{-1, -1, -1};
};

struct ExecRequest {
    DosPath programFile;                            // the full DOS name of the program file
    std::string commandTail;                        // CP437, handed over as it is
    const EnvironmentBlock* environment = nullptr;  // nullptr: an empty environment
    ChildStdio stdio;
};

// The status word as DOS function 4Dh gives it: the exit code in the low byte, how the child
// ended in the high byte. A child ended by Ctrl-C (SIGINT) gives 0x0100; one ended by any
// other signal 0x0200 + the signal number, as DOS reports an abort.
uint16_t StatusFromWait(int waitStatus);

// Starts the program and waits for it. With a console the child runs on the PC's child
// terminal (its output on the screen, the PC's keys as its input); without one it shares the
// process's own standard handles. Our own programs get the tail and the block through the
// hand-over variables, host programs argv and their environment (see host_command.h); the
// child starts in the host folder of the DOS current directory.
// Errors of the start: 2 (no such file), 3 (path), 5 (a directory or no access), 11 (not a
// program the host can run: no execute permission, a batch file), 8 (no process).
DosResult<uint16_t> ExecProgram(Dos& dos, const ExecRequest& request, Console* console);

}  // namespace kx
