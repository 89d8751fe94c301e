// Where an archive entry may be extracted to: a pure name policy and a host-side walk that
// never follows a symbolic link.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outside/rar/rar_io.h"

namespace kx::rar {

// The components of an entry name that may be created below the target directory. Drive
// letters (not in names of Unix systems, where "C:" is a plain name), leading separators (also
// UNC prefixes), empty, "." and ".." components are dropped; '/' and '\' both separate, on
// every host, as RAR writes '\' between components everywhere. Empty: nothing to extract.
std::vector<std::string> SafeEntryComponents(std::string_view name, bool unixName = false);
// The same components joined with '/'.
std::string SafeEntryPath(std::string_view name, bool unixName = false);

// Whether a symbolic link made in the directory `linkDir` (components below the target)
// with `target` as its text leads to a place inside the target.
bool LinkStaysInside(const std::vector<std::string>& linkDir, std::string_view target);

// Creates `name` in the directory `dirFd` for writing; an existing file is truncated only
// with `overwrite`, a link or device there is replaced, never written through.
HostFile CreateFileBeneath(int dirFd, const std::string& name, bool overwrite, int& error);

enum class BeneathKind {
    Directory,  // open (creating when missing) the whole path as directories
    File,       // create the parents, then create the last component for writing
};

struct BeneathResult {
    HostFile file;
    int error = 0;  // errno; ELOOP when a symbolic link stood in the way
};

// Walks `components` from the directory `rootFd` with openat(O_NOFOLLOW), creating missing
// directories. A symbolic link on the way is never followed, so nothing is created outside
// the root; a link, fifo or device in the file's own place is replaced when `overwrite`
// is set. An existing file is truncated only when `overwrite` is set (EEXIST otherwise).
BeneathResult OpenBeneath(int rootFd, const std::vector<std::string>& components, BeneathKind kind,
                          bool overwrite);

}  // namespace kx::rar
