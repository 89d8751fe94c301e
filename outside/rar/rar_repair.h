// Rebuilding a damaged archive from the headers that can still be found in it.
#pragma once

#include <string>
#include <vector>

#include "outside/rar/rar_io.h"
#include "outside/rar/rar_scan.h"

namespace kx::rar {

struct RepairReport {
    RarStatus status = RarStatus::Ok;  // NotArchive when neither marker nor header was found
    uint64_t markerOffset = NotFound;  // where the old archive began (after an sfx stub)
    bool mainHeaderRebuilt = false;
    unsigned itemsCopied = 0;
    unsigned blocksDropped = 0;             // recovery records and old-style blocks left out
    uint64_t bytesSkipped = 0;              // bytes passed over while scanning for the next header
    std::vector<std::string> damagedItems;  // copied, but their stored data fails its CRC
};

// Writes a new archive to `out`: the marker, a main header (the old one, or one rebuilt from
// what the file headers show), every file header with a right CRC together with its data
// and its comment, and a new end block. An sfx stub is not copied.
RepairReport RepairArchive(ByteSource& damaged, ArchiveSink& out);

}  // namespace kx::rar
