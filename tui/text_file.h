// DOS text files read whole and split into lines, as the configuration readers take them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace kx {

// The lines of the file without their CR LF (a lone LF or CR ends a line too); a Ctrl-Z ends the
// text, as DOS editors left it. The DOS error when the file cannot be opened or read.
DosResult<std::vector<std::string>> ReadTextLines(Dos& dos, std::string_view path);

// Blanks (and tabs) off both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace kx
