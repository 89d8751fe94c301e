// Host-folder drives: DOS names resolved through the name tables, files as host descriptors.
#include "platform/dos/host_drive.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/host_attrib.h"
#include "platform/dos/short_name.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {
namespace {

std::string Upper(std::string_view name) {
    return UpperCaseGerman(name);
}

std::string HostNameOf(std::string_view dosName) {
    return Cp437ToUtf8(dosName, Cp437Mode::FileName);
}

DosError FromTableErrno(int err) {
    return err == EACCES || err == EPERM ? DosAccessDenied : DosPathNotFound;
}

DirEntry MakeEntry(const HostPath& path, const std::string& hostName,
                   const std::string& shortName) {
    DirEntry e;
    e.shortName = shortName;
    e.longName = hostName;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0)
        return e;
    e.attributes = HostAttributes(path, st, hostName);
    DosDateTime dt = ToDosDateTime(st.st_mtime);
    e.date = dt.date;
    e.time = dt.time;
    e.sizeBytes = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    e.inode = st.st_ino;
    e.device = st.st_dev;
    return e;
}

HostPath RealPath(const HostPath& path) {
    std::error_code ec;
    HostPath real = std::filesystem::canonical(path, ec);
    return ec ? path : real;
}

// What DOS would start: these files are made executable on the host, so that a program
// copied on the PC (RAR.EXE into the program folder) runs from its new place.
bool IsProgramName(std::string_view hostName) {
    std::size_t dot = hostName.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    std::string ext = Upper(hostName.substr(dot + 1));
    return ext == "COM" || ext == "EXE" || ext == "BAT" || ext == "BTM";
}

// Gives execute permission wherever read permission is, as a new program's mode would be.
void MakeExecutable(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return;
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = mode | ((mode & 0444) >> 2);
    if (wanted != mode)
        fchmod(fd, wanted);
}

// Opens without blocking on a FIFO or device planted at the name, then makes sure it is a
// plain file; -1 with errno set otherwise.
int OpenRegular(const char* path, int flags, mode_t mode = 0) {
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

bool IsSingleHostName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

HostDrive::HostDrive(HostPath root, std::vector<HostPath> excluded, std::string label,
                     bool wideLinks)
    : root_(std::move(root)),
      excluded_(std::move(excluded)),
      label_(std::move(label)),
      cache_(LinkPolicy{RealPath(root_), wideLinks}) {}

DosError HostDrive::CheckReady() {
    struct stat st {};
    if (stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return DosNotReady;
    return DosOk;
}

const NameTable* HostDrive::Table(const HostPath& dir) {
    std::vector<HostPath> hidden;
    for (const HostPath& e : excluded_) {
        if (e.parent_path() == dir)
            hidden.push_back(e);
    }
    return cache_.Get(dir, hidden);
}

DosResult<HostPath> HostDrive::ResolveDir(const DrivePath& dir) {
    HostPath cur = root_;
    for (const std::string& component : dir) {
        const NameTable* table = Table(cur);
        if (!table)
            return {{}, FromTableErrno(errno)};
        const NameEntry* e = table->FindShort(Upper(component));
        if (!e)
            return {{}, DosPathNotFound};
        cur /= e->hostName;
    }
    struct stat st {};
    if (stat(cur.c_str(), &st) != 0)
        return {{}, DosErrorFromErrno(errno, DosPathNotFound)};
    if (!S_ISDIR(st.st_mode))
        return {{}, DosPathNotFound};
    return {cur, DosOk};
}

DosResult<HostDrive::Found> HostDrive::ResolveEntry(const DrivePath& path) {
    DrivePath parent(path.begin(), path.end() - 1);
    auto dir = ResolveDir(parent);
    if (!dir.ok())
        return {{}, dir.error};
    const NameTable* table = Table(dir.value);
    if (!table)
        return {{}, FromTableErrno(errno)};
    const NameEntry* e = table->FindShort(Upper(path.back()));
    if (!e)
        return {{}, DosFileNotFound};
    return {{dir.value, dir.value / e->hostName, e->hostName, e->shortName}, DosOk};
}

DosResult<DirEntry> HostDrive::Stat(const DrivePath& path) {
    if (path.empty()) {
        DirEntry root = MakeEntry(root_, "", "");
        root.attributes = AttrDirectory;
        return {root, DosOk};
    }
    auto found = ResolveEntry(path);
    if (!found.ok())
        return {{}, found.error};
    return {MakeEntry(found.value.path, found.value.hostName, found.value.shortName), DosOk};
}

DosResult<std::vector<DirEntry>> HostDrive::List(const DrivePath& dir, std::string_view pattern) {
    auto host = ResolveDir(dir);
    if (!host.ok())
        return {{}, host.error};
    const NameTable* table = Table(host.value);
    if (!table)
        return {{}, FromTableErrno(errno)};
    std::string fcb = ToFcbPattern(pattern);
    std::vector<DirEntry> out;
    for (const NameEntry& e : table->Entries()) {
        if (!FcbMatch(fcb, ToFcbName(e.shortName)))
            continue;
        out.push_back(MakeEntry(host.value / e.hostName, e.hostName, e.shortName));
    }
    return {std::move(out), DosOk};
}

DosResult<std::unique_ptr<DriveFile>> HostDrive::Open(const DrivePath& path, OpenAccess access) {
    if (path.empty())
        return {nullptr, DosAccessDenied};
    auto found = ResolveEntry(path);
    if (!found.ok())
        return {nullptr, found.error};
    const HostPath& p = found.value.path;
    int flags = access == OpenAccess::Read    ? O_RDONLY
                : access == OpenAccess::Write ? O_WRONLY
                                              : O_RDWR;
    int fd = OpenRegular(p.c_str(), flags);
    if (fd < 0)
        return {nullptr, DosErrorFromErrno(errno)};
    struct stat st {};
    fstat(fd, &st);
    uint8_t attr = HostAttributes(p, st, found.value.hostName);
    if (access != OpenAccess::Read && (attr & AttrReadOnly)) {
        close(fd);
        return {nullptr, DosAccessDenied};
    }
    return {MakeHostFile(fd, attr), DosOk};
}

DosResult<std::unique_ptr<DriveFile>> HostDrive::CreateAt(const HostPath& dir,
                                                          const std::string& hostName,
                                                          bool visible, uint8_t attributes,
                                                          CreateMode mode) {
    if (attributes & (AttrVolume | AttrDirectory))
        return {nullptr, DosAccessDenied};
    const HostPath path = dir / hostName;
    const bool privateFile = mode == CreateMode::Private;
    const mode_t newMode = privateFile ? 0600 : IsProgramName(hostName) ? 0777 : 0666;
    struct stat st {};
    if (privateFile && lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode)) {
        // A link, FIFO or device planted at the name of our own temporary file goes.
        unlink(path.c_str());
        cache_.Invalidate(dir);
        visible = false;
    }
    int fd = -1;
    bool existed = visible;
    if (!visible) {
        // Nothing the drive shows is there: a new file, never through a link (a dangling one,
        // or one leading out of the drive, would create the file elsewhere).
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newMode);
        if (fd < 0 && errno == EEXIST) {
            if (mode == CreateMode::MustNotExist)
                return {nullptr, DosFileExists};
            // A plain file made by someone else since we last read the folder is truncated as
            // any existing file; whatever else stands there is not ours to follow.
            if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return {nullptr, DosAccessDenied};
            existed = true;
        } else if (fd < 0) {
            return {nullptr, DosErrorFromErrno(errno, DosPathNotFound)};
        }
    }
    bool hadStored = false;
    if (existed) {
        if (mode == CreateMode::MustNotExist)
            return {nullptr, DosFileExists};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return {nullptr, DosAccessDenied};
        if (HostAttributes(path, st, hostName) & AttrReadOnly)
            return {nullptr, DosAccessDenied};
        hadStored = ReadDosAttribXattr(path).has_value();
        fd = OpenRegular(path.c_str(), O_RDWR | O_TRUNC | (privateFile ? O_NOFOLLOW : 0));
        if (fd < 0)
            return {nullptr, DosErrorFromErrno(errno, DosPathNotFound)};
    }
    if (privateFile)
        fchmod(fd, 0600);
    else if (IsProgramName(hostName))
        MakeExecutable(fd);
    if (!existed)
        cache_.Added(dir, hostName, DT_REG);
    uint8_t stored = static_cast<uint8_t>(attributes | AttrArchive);
    // The descriptor stays writable after the read-only bit is set, as DOS hands out a
    // read/write handle to a file it just created read-only.
    if ((attributes & (AttrReadOnly | AttrHidden | AttrSystem)) || hadStored) {
        SetHostAttributes(path, stored);
    }
    return {MakeHostFile(fd, stored), DosOk};
}

DosResult<std::unique_ptr<DriveFile>> HostDrive::Create(const DrivePath& dir, std::string_view name,
                                                        uint8_t attributes, CreateMode mode) {
    auto host = ResolveDir(dir);
    if (!host.ok())
        return {nullptr, host.error};
    const NameTable* table = Table(host.value);
    if (!table)
        return {nullptr, FromTableErrno(errno)};
    const NameEntry* e = table->FindShort(Upper(name));
    return CreateAt(host.value, e ? e->hostName : HostNameOf(name), e != nullptr, attributes,
                    mode);
}

DosResult<std::unique_ptr<DriveFile>> HostDrive::CreateLong(const DrivePath& dir,
                                                            std::string_view longName,
                                                            uint8_t attributes, CreateMode mode) {
    if (!IsSingleHostName(longName))
        return {nullptr, DosPathNotFound};
    auto host = ResolveDir(dir);
    if (!host.ok())
        return {nullptr, host.error};
    const NameTable* table = Table(host.value);
    if (!table)
        return {nullptr, FromTableErrno(errno)};
    std::string name(longName);
    return CreateAt(host.value, name, table->FindHost(name) != nullptr, attributes, mode);
}

DosError HostDrive::Delete(const DrivePath& path) {
    if (path.empty())
        return DosAccessDenied;
    auto found = ResolveEntry(path);
    if (!found.ok())
        return found.error;
    const HostPath& p = found.value.path;
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0)
        return DosErrorFromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return DosAccessDenied;
    if (!S_ISLNK(st.st_mode) && (HostAttributes(p, st, found.value.hostName) & AttrReadOnly)) {
        return DosAccessDenied;
    }
    if (unlink(p.c_str()) != 0)
        return DosErrorFromErrno(errno);
    cache_.Removed(found.value.dir, found.value.hostName);
    return DosOk;
}

DosError HostDrive::Rename(const DrivePath& from, const DrivePath& toDir, std::string_view toName) {
    if (from.empty())
        return DosAccessDenied;
    auto src = ResolveEntry(from);
    if (!src.ok())
        return src.error;
    auto dst = ResolveDir(toDir);
    if (!dst.ok())
        return dst.error;
    const NameTable* table = Table(dst.value);
    if (!table)
        return FromTableErrno(errno);
    std::string newHost = HostNameOf(toName);
    if (const NameEntry* e = table->FindShort(Upper(toName))) {
        bool same = dst.value == src.value.dir && e->hostName == src.value.hostName;
        if (!same)
            return DosAccessDenied;  // DOS never renames over an existing name
        if (newHost == src.value.hostName)
            return DosOk;
    }
    HostPath target = dst.value / newHost;
    if (renameat2(AT_FDCWD, src.value.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
        0) {
        if (errno != EINVAL && errno != ENOSYS) {
            return errno == EEXIST ? DosAccessDenied : DosErrorFromErrno(errno);
        }
        // File systems without the no-replace flag: check, then rename.
        struct stat st {};
        if (lstat(target.c_str(), &st) == 0)
            return DosAccessDenied;
        if (rename(src.value.path.c_str(), target.c_str()) != 0)
            return DosErrorFromErrno(errno);
    }
    struct stat moved {};
    bool isDir = lstat(target.c_str(), &moved) == 0 && S_ISDIR(moved.st_mode);
    cache_.Removed(src.value.dir, src.value.hostName);
    cache_.Added(dst.value, newHost, isDir ? DT_DIR : DT_REG);
    cache_.Invalidate(src.value.path);
    return DosOk;
}

DosError HostDrive::MakeDirectoryAt(const HostPath& dir, const std::string& name) {
    if (mkdir((dir / name).c_str(), 0777) != 0) {
        return errno == EEXIST ? DosAccessDenied : DosErrorFromErrno(errno, DosPathNotFound);
    }
    cache_.Added(dir, name, DT_DIR);
    return DosOk;
}

DosError HostDrive::MakeDirectory(const DrivePath& dir, std::string_view name) {
    auto host = ResolveDir(dir);
    if (!host.ok())
        return host.error;
    const NameTable* table = Table(host.value);
    if (!table)
        return FromTableErrno(errno);
    if (table->FindShort(Upper(name)))
        return DosAccessDenied;
    return MakeDirectoryAt(host.value, HostNameOf(name));
}

DosError HostDrive::MakeDirectoryLong(const DrivePath& dir, std::string_view longName) {
    if (!IsSingleHostName(longName))
        return DosPathNotFound;
    auto host = ResolveDir(dir);
    if (!host.ok())
        return host.error;
    return MakeDirectoryAt(host.value, std::string(longName));
}

DosError HostDrive::RemoveDirectory(const DrivePath& path) {
    if (path.empty())
        return DosAccessDenied;
    auto found = ResolveEntry(path);
    if (!found.ok())
        return DosPathNotFound;
    struct stat st {};
    if (lstat(found.value.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return DosPathNotFound;
    if (rmdir(found.value.path.c_str()) != 0) {
        return errno == EEXIST ? DosAccessDenied : DosErrorFromErrno(errno, DosPathNotFound);
    }
    cache_.Removed(found.value.dir, found.value.hostName);
    cache_.Invalidate(found.value.path);
    return DosOk;
}

DosError HostDrive::SetAttributes(const DrivePath& path, uint8_t attributes) {
    if (path.empty())
        return DosAccessDenied;
    auto found = ResolveEntry(path);
    if (!found.ok())
        return found.error;
    return SetHostAttributes(found.value.path, attributes);
}

DosResult<DiskSpace> HostDrive::FreeSpace() {
    struct statvfs vfs {};
    if (statvfs(root_.c_str(), &vfs) != 0)
        return {{}, DosErrorFromErrno(errno)};
    DiskSpace space;
    space.totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    space.freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    space.bytesPerSector = 512;
    space.sectorsPerCluster = 1;
    // Function 36h answers in 16-bit cluster counts: grow the cluster up to 32 KB, then cap.
    while (space.sectorsPerCluster < 64 &&
           space.totalBytes / (512u * space.sectorsPerCluster) > 0xFFFF) {
        space.sectorsPerCluster = static_cast<uint16_t>(space.sectorsPerCluster * 2);
    }
    uint64_t clusterBytes = 512u * space.sectorsPerCluster;
    space.totalClusters =
        static_cast<uint16_t>(std::min<uint64_t>(space.totalBytes / clusterBytes, 0xFFFF));
    space.freeClusters = static_cast<uint16_t>(
        std::min<uint64_t>(space.freeBytes / clusterBytes, space.totalClusters));
    return {space, DosOk};
}

DosResult<HostPath> HostDrive::ToHost(const DrivePath& path) {
    if (path.empty())
        return {root_, DosOk};
    auto dir = ResolveDir(DrivePath(path.begin(), path.end() - 1));
    if (!dir.ok())
        return {{}, dir.error};
    const NameTable* table = Table(dir.value);
    if (!table)
        return {{}, FromTableErrno(errno)};
    const NameEntry* e = table->FindShort(Upper(path.back()));
    return {dir.value / (e ? e->hostName : HostNameOf(path.back())), DosOk};
}

DosResult<DrivePath> HostDrive::FromHost(const HostPath& relative) {
    DrivePath out;
    HostPath cur = root_;
    std::vector<std::string> parts;
    for (const HostPath& part : relative) {
        if (part != "." && !part.empty())
            parts.push_back(part.string());
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "..")
            return {{}, DosPathNotFound};
        const NameTable* table = Table(cur);
        if (!table)
            return {{}, FromTableErrno(errno)};
        const NameEntry* e = table->FindHost(parts[i]);
        if (!e && i + 1 < parts.size())
            return {{}, DosPathNotFound};
        out.push_back(e ? e->shortName : table->ShortNameFor(parts[i]));
        cur /= parts[i];
    }
    return {std::move(out), DosOk};
}

DosResult<std::string> HostDrive::ShortNameOf(const DrivePath& dir, std::string_view longName) {
    if (!IsSingleHostName(longName))
        return {{}, DosPathNotFound};
    auto host = ResolveDir(dir);
    if (!host.ok())
        return {{}, host.error};
    const NameTable* table = Table(host.value);
    if (!table)
        return {{}, FromTableErrno(errno)};
    return {table->ShortNameFor(longName), DosOk};
}

}  // namespace kx
