// Where KOLLIX finds its files: along the search path, through the RCNF/RROU/RCOL variables,
// the temporary directory, and the one-line file descriptions of its lists.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "tools/file_ops.h"

namespace kx {


// A data file: the full name in the variable when it names an existing file (upper-cased),
// else `name` in the program directory, else along the search path; empty when found nowhere.
std::string LocateDataFile(Dos& dos, std::optional<std::string> variable,
                           std::string_view programDir, std::string_view searchPath,
                           std::string_view name);

// The first of TMPARC, TEMP, TMP, TEMP4DOS whose value, without a trailing backslash, names a
// directory; upper-cased. Empty when none qualifies.
std::string ChooseTempDir(Dos& dos,
                          const std::function<std::optional<std::string>(const char*)>& env);

// "NAME.EXT        12345 Bytes  24.12.94 13:05": 45 characters, empty for an empty name.
std::string FormatFileLine(std::string_view name, uint32_t sizeBytes, uint32_t packedDateTime);

}  // namespace kx
