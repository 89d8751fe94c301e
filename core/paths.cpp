// File search along the search path, the temporary directory and file description lines.
#include "core/paths.h"

#include <cstdio>

#include "platform/text/text.h"

namespace kx {

// Settles file and directory names at start-up by trying candidates in a fixed order and taking
// the first that exists, and formats one-line file descriptions. An empty string means that
// nothing was found, so callers test for that instead of an error code.
std::string LocateDataFile(Dos& dos, std::optional<std::string> variable,
                           std::string_view programDir, std::string_view searchPath,
                           std::string_view name) {
    if (variable && !variable->empty()) {
        std::string file = UpperCaseGerman(*variable);
        if (FileExists(dos, file)) return file;
    }
    std::string inProgramDir = JoinPath(programDir, name);
    if (FileExists(dos, inProgramDir)) return inProgramDir;
    return SearchAlongPath(dos, searchPath, name);
}

std::string ChooseTempDir(Dos& dos,
                          const std::function<std::optional<std::string>(const char*)>& env) {
    for (const char* name : {"TMPARC", "TEMP", "TMP", "TEMP4DOS"}) {
        std::optional<std::string> value = env(name);
        if (!value) continue;
        // A variable that is set but useless does not end the search; the next name is tried.
        std::string dir = StripTrailingBackslash(*value);
        // "C:\" keeps its backslash; "X\" loses it.
        if (dir.empty()) continue;
        if (DirectoryExists(dos, dir)) return UpperCaseGerman(dir);
    }
    return {};
}

std::string FormatFileLine(std::string_view name, uint32_t sizeBytes, uint32_t packed) {
    if (name.empty()) return {};
    // The upper half is the DOS date, the lower half the time. 0x1D98 gives day 24, month 12 and
    // 14 years after 1980, so 24.12.94; 0x68A0 gives 13:05.
    unsigned date = packed >> 16, time = packed & 0xFFFF;
    unsigned day = date & 31, month = (date >> 5) & 15, year = (1980 + (date >> 9)) % 100;
    unsigned hour = time >> 11, minute = (time >> 5) & 63;
    char tail[64];
    std::snprintf(tail, sizeof tail, "%11u Bytes  %02u.%02u.%02u %02u:%02u", sizeBytes, day,
                  month, year, hour, minute);
    std::string line(name.substr(0, 12));
    line.resize(12, ' ');
    line += tail;
    return line;
}

}  // namespace kx
