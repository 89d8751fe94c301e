// Host errno values translated into the DOS error codes programs compare with.
#pragma once

#include "platform/dos/dos_types.h"

namespace kx {

// The one place errno becomes a DOS code. `missing` is what ENOENT means for the call: 2 when
// the last name of a path was looked for, 3 when a directory on the way was.
DosError DosErrorFromErrno(int err, DosError missing = DosFileNotFound);

}  // namespace kx
