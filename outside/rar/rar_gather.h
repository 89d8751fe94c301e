// The files a/u/f/m take: DOS names and wildcards (either name form), -r, list files.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "outside/rar/rar_console.h"
#include "platform/dos/dos.h"

namespace kx::rar {

struct SourceFile {
    DosPath dosPath;         // how DOS opens it, relative to the current directory or absolute
    HostPath hostPath;       // on a host-folder drive: the host file itself (no 64-byte limit)
    DosPath storedDos;       // its name in the archive, DOS form: "SUB\LANGER~1.TXT"
    std::string storedLong;  // its real name in the archive, UTF-8: "Sub/Langer Name.txt"
    bool directory = false;
    uint32_t dosTime = 0;  // date in the high word
    uint8_t attributes = 0;
    uint64_t sizeBytes = 0;
    uint32_t unixMode = 0;   // st_mode of a host file (0: only DOS attributes are known)
    timespec mtime{};        // a host file's exact modification time (0: the DOS time only)
    std::string linkTarget;  // a symbolic link: what it points to (stored, never followed)
    bool IsLink() const { return (unixMode & 0170000) == 0120000; }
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
// tree; "." and ".." (also "DIR\.") take what that folder holds, its whole tree, without the
// folder itself. With `recurse`, the mask applies in every subdirectory, and matching
// directories are stored themselves (so empty ones survive). `skip` (the archive) is never taken. Below a
// host folder the walk reads the host directories themselves: paths of any depth, every
// name of a set that differs only in case, Unix modes, and symbolic links taken as links
// (never followed); fifos, sockets and devices are passed by.
GatherResult GatherSources(Dos& dos, const std::vector<DosPath>& names, bool recurse,
                           const std::vector<HostIdentity>& skip);

}  // namespace kx::rar
