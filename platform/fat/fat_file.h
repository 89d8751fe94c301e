// Open files on a FAT12 disk.
#pragma once

#include <memory>

#include "platform/dos/drive.h"
#include "platform/fat/fat_volume.h"

namespace kx {

// A file whose entry lies at `entryOffset` of directory `dir`. Growth is kept as a chain of its
// own until the file is closed (or cut), and then joined to the file and its entry in that
// order; a writer killed before that leaves the entry as it was and the new clusters lost.
std::unique_ptr<DriveFile> MakeFatFile(std::shared_ptr<FatVolume> volume, FatDirRef dir,
                                       const FatEntry& entry, OpenAccess access);

}  // namespace kx
