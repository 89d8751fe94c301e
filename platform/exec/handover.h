// How a DOS start reaches one of our own programs: the exact command tail and the parent's
// DOS environment block travel in an inherited memory file, never in argv or in the process
// environment, so that nothing of a command line (a RAR password, say) shows in the host's
// process list or in /proc/PID/environ. The program reads the file once at start-up and
// closes it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exec/environment_block.h"
#include "platform/machine/profile.h"

namespace kx {

// KX_DOS_HANDOVER: the descriptor number of the hand-over file, a sealed memory file of two
// lines: the tail, then the block, each encoded as below. The descriptor's seals are checked
// before it is read, so a stray number in a host shell's environment never makes a program
// read its standard input or any other file.
inline constexpr const char* HandOverFileVariable = "KX_DOS_HANDOVER";
// A starter that is not a virtual PC (a script, a test harness) may give the two directly:
// KX_DOS_TAIL: the command tail, CP437, as the program segment prefix would hold it.
// KX_DOS_ENV: "<block size>:<the block's bytes up to and including the empty entry>".
// Bytes outside 20h..7Eh and '%' itself are written as %XX (hex), everything else as it is.
inline constexpr const char* HandOverTailVariable = "KX_DOS_TAIL";
inline constexpr const char* HandOverEnvVariable = "KX_DOS_ENV";

// Whether a variable belongs to the hand-over (and so never passes on to a grandchild).
bool IsHandOverVariable(std::string_view name);

struct DosHandOver {
    std::optional<std::string> commandTail;
    std::optional<EnvironmentBlock> environment;
    // Started by a DOS parent with standard output on a file or pipe: what the program writes
    // there is DOS data (CP437, CR LF) and passes unchanged.
    bool rawStdio = false;
};

// What the parent handed over; nothing when the program was started from a host shell.
// Takes the hand-over file (reads and closes it, and removes its variable), so it is called
// once, at start-up.
DosHandOver ReadDosHandOver();
// `file`: the hand-over file's text, when there was one.
DosHandOver ReadDosHandOver(const std::function<const char*(const char*)>& getEnv,
                            bool stdoutIsTerminal, const std::optional<std::string>& file = {});

// The text of a hand-over file.
std::string EncodeHandOverFile(std::string_view tail, const EnvironmentBlock& block);
// A sealed memory file holding `text`, close-on-exec, at a descriptor above the standard
// handles (a child's handles are put in place after it is made); -1 when the host cannot
// make one. The child clears close-on-exec on it just before it starts the program.
int MakeHandOverFile(std::string_view text);

std::string EncodeHandOverBytes(std::string_view bytes);
// Nothing for a malformed text (a '%' without two hex digits).
std::optional<std::string> DecodeHandOverBytes(std::string_view text);
std::string EncodeHandOverEnvironment(const EnvironmentBlock& block);
std::optional<EnvironmentBlock> DecodeHandOverEnvironment(std::string_view text);

// Whether a host file is one of our DOS programs: every program built on the virtual PC
// carries a marker section in its executable, which this looks for.
bool IsOwnProgram(const HostPath& file);

}  // namespace kx
