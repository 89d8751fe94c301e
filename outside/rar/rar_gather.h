// The files a/u/f/m take: DOS names and wildcards (either name form), -r, list files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/rar/rar_console.h"
#include "platform/dos/dos.h"

namespace kx::rar {

struct SourceFile {
    DosPath dosPath;         // how DOS opens it, relative to the current directory or absolute
    DosPath storedDos;       // its name in the archive, DOS form: "SUB\LANGER~1.TXT"
    std::string storedLong;  // its real name in the archive, UTF-8: "Sub/Langer Name.txt"
    bool directory = false;
    uint32_t dosTime = 0;  // date in the high word
    uint8_t attributes = 0;
    uint64_t sizeBytes = 0;
};

struct HostIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator<(const HostIdentity& o) const {
        return device != o.device ? device < o.device : inode < o.inode;
    }
    bool operator==(const HostIdentity& o) const { return device == o.device && inode == o.inode; }
};

struct GatherResult {
    std::vector<SourceFile> files;   // in the order found, each stored name once
    std::vector<DosPath> unmatched;  // names that matched nothing
};

// `names` empty means "*.*". A name may carry a directory; the stored name keeps it without
// drive, root, "." and "..". A name that is a directory takes the directory and its whole
// tree. With `recurse`, the mask applies in every subdirectory, and matching directories are
// stored themselves (so empty ones survive). `skip` (the archive) is never taken; directory
// links that lead back into the tree are walked once.
GatherResult GatherSources(Dos& dos, const std::vector<DosPath>& names, bool recurse,
                           const std::vector<HostIdentity>& skip);

}  // namespace kx::rar
