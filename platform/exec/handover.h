// How a DOS start reaches one of our own programs: the exact command tail and the parent's
// DOS environment block travel in the process environment, never in argv, so that nothing of
// a command line (a RAR password, say) shows in the host's process list.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exec/environment_block.h"
#include "platform/machine/profile.h"

namespace kx {

// KX_DOS_TAIL: the command tail, CP437, as the program segment prefix would hold it.
// KX_DOS_ENV: "<block size>:<the block's bytes up to and including the empty entry>".
// Bytes outside 20h..7Eh and '%' itself are written as %XX (hex), everything else as it is.
inline constexpr const char* HandOverTailVariable = "KX_DOS_TAIL";
inline constexpr const char* HandOverEnvVariable = "KX_DOS_ENV";

struct DosHandOver {
    std::optional<std::string> commandTail;
    std::optional<EnvironmentBlock> environment;
    // Started by a DOS parent with standard output on a file or pipe: what the program writes
    // there is DOS data (CP437, CR LF) and passes unchanged.
    bool rawStdio = false;
};

// What the parent handed over; nothing when the program was started from a host shell.
DosHandOver ReadDosHandOver();
DosHandOver ReadDosHandOver(const std::function<const char*(const char*)>& getEnv,
                            bool stdoutIsTerminal);

std::string EncodeHandOverBytes(std::string_view bytes);
// Nothing for a malformed text (a '%' without two hex digits).
std::optional<std::string> DecodeHandOverBytes(std::string_view text);
std::string EncodeHandOverEnvironment(const EnvironmentBlock& block);
std::optional<EnvironmentBlock> DecodeHandOverEnvironment(std::string_view text);

// Whether a host file is one of our DOS programs: every program built on the virtual PC
// carries a marker section in its executable, which this looks for.
bool IsOwnProgram(const HostPath& file);

}  // namespace kx
