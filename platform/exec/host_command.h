// What a host program gets from a DOS start: argv made of the command tail with DOS names
// turned into host names, and the host environment with the DOS variables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/exec/environment_block.h"

namespace kx {

// The words of a command tail (CP437), split at blanks and tabs.
std::vector<std::string> SplitCommandTail(std::string_view tail);

// One argument per word (UTF-8). A word with a drive or a backslash is a DOS path and becomes
// its host path; a word with '*' or '?' is expanded to the matching files (in DOS order; kept
// as it is when nothing matches), each with its folder ("./-rf", never a bare "-rf" that the
// program would take for an option); a plain word that names a file or directory in the
// current directory becomes its host name. Words starting with '/' or '-' are switches and
// stay.
std::vector<std::string> HostArguments(Dos& dos, std::string_view tail);

// "NAME=value" strings.
using EnvStrings = std::vector<std::string>;

// The environment of the process itself.
EnvStrings ProcessEnvironment();

// Variables that steer one process of the suite (hand-over, screen, key script, dump) and
// are not passed on to a program that runs on the child terminal; terminal size variables
// go too, since the child terminal has its own size.
bool IsConsoleVariable(std::string_view name);

// For a host program: `base` (the host environment) with the DOS variables over it. PATH
// becomes the DOS PATH's folders as host paths followed by the host PATH's other entries (so
// host programs still find their tools); TEMP and TMP holding DOS paths become host paths.
// With a non-empty `term` the console variables are dropped and TERM is set.
EnvStrings HostProgramEnvironment(Dos& dos, const EnvironmentBlock& block, const EnvStrings& base,
                                  std::string_view term);

// For one of our programs: `base` without any hand-over of its own, naming the descriptor of
// the hand-over file that carries the tail and the block (MakeHandOverFile).
EnvStrings OwnProgramEnvironment(const EnvStrings& base, std::string_view term,
                                 int handOverFile);

}  // namespace kx
