// DOS attributes of host files: derived from type, name and mode, or kept in user.DOSATTRIB.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dos/dos_types.h"
#include "platform/machine/profile.h"

namespace kx {

// The extended attribute Samba keeps DOS attributes in; we write its text form "0x22".
inline constexpr const char* DosAttribXattr = "user.DOSATTRIB";

// The attribute bits stored for a file, when it has any.
std::optional<uint8_t> ReadDosAttribXattr(const HostPath& path);
std::optional<uint8_t> ReadDosAttribXattr(int fd);

// The stored bits of entry `name` of the open folder `dirFd`, whose host path is `dirPath`.
// Safe to call from several threads at once; it allocates nothing.
std::optional<uint8_t> ReadDosAttribXattrAt(int dirFd, std::string_view dirPath,
                                            const char* name);
// False when the file system keeps no extended attributes for this file.
bool WriteDosAttribXattr(const HostPath& path, uint8_t attributes);

// A file written through DOS gets its archive bit back, as DOS sets it on every change.
void MarkArchived(int fd);

// Directories 0x10, regular files 0x20; a name starting with '.' is hidden; a file the owner
// may not write is read-only. Stored bits come first. Sockets, pipes and devices show as
// system files, so that plain searches pass them by and nobody blocks opening a pipe.
uint8_t HostAttributes(const HostPath& path, const struct stat& st, std::string_view hostName);
// The same from what is already known: the mode, the name and the stored bits, if any.
uint8_t DosAttributesOf(mode_t mode, std::string_view hostName, std::optional<uint8_t> stored);

// Sets the read-only (owner write bit) and stores the rest where the file system allows.
DosError SetHostAttributes(const HostPath& path, uint8_t attributes);

}  // namespace kx
