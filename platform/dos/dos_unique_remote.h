// Two DOS services beside the file functions: creating a file of unique name (5Ah) and
// asking whether a drive is remote (IOCTL 4409h, and 440Ah for a handle on it).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos.h"

namespace kx {

struct UniqueFile {
    uint16_t Handle = 0;
    DosPath Name;  // the full name DOS chose: the directory and eight hex digits
};

// 5Ah: a new file in `dir` (a path ending in '\') under a name no file there has.
DosResult<UniqueFile> CreateUniqueFile(Dos& dos, std::string_view dir, uint8_t attributes = 0);

// A drive the profile marks remote, or a host folder on a network file system.
bool IsRemotePath(Dos& dos, std::string_view path);

}  // namespace kx
