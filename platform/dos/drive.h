// The drive interface: what one DOS drive offers, whether a host folder or a floppy image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_types.h"
#include "platform/machine/profile.h"

namespace kx {

// A path below a drive's root as a list of DOS names (CP437, 8.3 or alias form; matched
// case-insensitively, so the last one may keep the spelling a program gave it); empty = the
// root directory.
using DrivePath = std::vector<std::string>;

enum class DriveKind { Host, Floppy };
// Private: a temporary file of the program's own: a link planted at the name is removed, never
// followed, and the file is readable and writable by its owner only.
enum class CreateMode { Truncate, MustNotExist, Private };

// An open file on a drive. Positions are 64-bit; the Dos layer presents them as DOS does.
class DriveFile {
  public:
    virtual ~DriveFile() = default;
    virtual DosResult<uint32_t> Read(void* buffer, uint32_t count) = 0;
    // A short count without error means the disk is full, as DOS reports it.
    virtual DosResult<uint32_t> Write(const void* buffer, uint32_t count) = 0;
    virtual DosResult<uint64_t> Seek(int64_t offset, SeekOrigin origin) = 0;
    // Cuts (or extends) the file at the current position.
    virtual DosError Truncate() = 0;
    virtual DosResult<uint32_t> GetDateTime() = 0;  // packed, date in the high word
    virtual DosError SetDateTime(uint32_t packed) = 0;
    virtual DosError Close() = 0;
    virtual uint8_t Attributes() const = 0;
    // The length in bytes; the position stays where it is.
    virtual DosResult<uint64_t> Size() {
        auto here = Seek(0, SeekOrigin::Current);
        if (!here.ok())
            return here;
        auto end = Seek(0, SeekOrigin::End);
        if (!end.ok())
            return end;
        auto back = Seek(static_cast<int64_t>(here.value), SeekOrigin::Start);
        return back.ok() ? end : back;
    }
    // The host descriptor behind the file, for handing it to a host process; -1 when there is
    // none (a file inside a disk image). It stays the DriveFile's.
    virtual int HostDescriptor() const { return -1; }
};

class Drive {
  public:
    virtual ~Drive() = default;
    virtual DriveKind Kind() const = 0;
    // 0 when the drive can be used, else the DOS error (21 for a floppy drive with no disk).
    virtual DosError CheckReady() = 0;
    virtual std::string VolumeLabel() = 0;  // CP437, empty = none

    // The entry a path names; the root gives a directory entry with an empty name.
    // Error 2 when the last component is missing, 3 when a directory on the way is.
    virtual DosResult<DirEntry> Stat(const DrivePath& path) = 0;
    // The same for callers that want only the entry's kind (the directory bit), names, time
    // and identity: attribute bits a host keeps apart from the entry are not read.
    virtual DosResult<DirEntry> StatKind(const DrivePath& path) { return Stat(path); }
    // The entries of a directory whose short names match a DOS wildcard ("*.*" for all),
    // sorted by short name; "." and ".." are not included, nor directories unless asked for.
    virtual DosResult<std::vector<DirEntry>> List(const DrivePath& dir, std::string_view pattern,
                                                  bool withDirectories) = 0;

    virtual DosResult<std::unique_ptr<DriveFile>> Open(const DrivePath& path,
                                                       OpenAccess access) = 0;
    // Creates `name` (CP437, as the program spelled it) in `dir`, or truncates the existing
    // file of that DOS name; the attributes apply to a new or truncated file.
    virtual DosResult<std::unique_ptr<DriveFile>> Create(const DrivePath& dir,
                                                         std::string_view name, uint8_t attributes,
                                                         CreateMode mode) = 0;
    virtual DosError Delete(const DrivePath& path) = 0;
    // Renames or moves within the drive; an existing target is error 5, as DOS has it.
    virtual DosError Rename(const DrivePath& from, const DrivePath& toDir,
                            std::string_view toName) = 0;
    virtual DosError MakeDirectory(const DrivePath& dir, std::string_view name) = 0;
    virtual DosError RemoveDirectory(const DrivePath& path) = 0;
    virtual DosError SetAttributes(const DrivePath& path, uint8_t attributes) = 0;
    virtual DosResult<DiskSpace> FreeSpace() = 0;

    // Host drives only: the host path behind a DOS path (the last component need not exist;
    // then it is the name as given, converted to UTF-8) and the way back.
    virtual DosResult<HostPath> ToHost(const DrivePath& path) = 0;
    virtual DosResult<DrivePath> FromHost(const HostPath& relative) = 0;
    // Long-name access: `longName` is one host name component (UTF-8) inside `dir`.
    virtual DosResult<std::unique_ptr<DriveFile>> CreateLong(const DrivePath& dir,
                                                             std::string_view longName,
                                                             uint8_t attributes,
                                                             CreateMode mode) = 0;
    virtual DosError MakeDirectoryLong(const DrivePath& dir, std::string_view longName) = 0;
    // The DOS name a host name has (or would get) in `dir`.
    virtual DosResult<std::string> ShortNameOf(const DrivePath& dir, std::string_view longName) = 0;
};

}  // namespace kx
