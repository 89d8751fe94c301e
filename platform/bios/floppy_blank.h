// New disk images: formatted and empty, as disks were sold.
#pragma once

#include "platform/bios/floppy_unit.h"

namespace kx {

// The file system an empty formatted disk of this geometry carries: boot sector with the
// parameter block, both FATs (media byte, FF FF) and an empty root directory; the rest of the
// disk holds the format fill byte F6.
std::vector<uint8_t> BlankImage(const FloppyGeometry& geometry);
// Writes it to a new file (through a temporary name, so a crash leaves no half disk). False
// when that fails.
bool WriteBlankImage(const HostPath& path, const FloppyGeometry& geometry);

}  // namespace kx
