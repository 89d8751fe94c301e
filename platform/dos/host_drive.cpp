// Host-folder drives: DOS names resolved through the name tables, files as host descriptors.
#include "platform/dos/host_drive.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

}  // namespace

bool IsSingleHostName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

HostDrive::HostDrive(HostPath root, std::vector<HostPath> excluded, std::string label)
    : root_(std::move(root)), excluded_(std::move(excluded)), label_(std::move(label)) {}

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
    struct stat st {};
    if (stat(p.c_str(), &st) != 0)
        return {nullptr, DosErrorFromErrno(errno)};
    if (!S_ISREG(st.st_mode))
        return {nullptr, DosAccessDenied};
    uint8_t attr = HostAttributes(p, st, found.value.hostName);
    if (access != OpenAccess::Read && (attr & AttrReadOnly))
        return {nullptr, DosAccessDenied};
    int flags = access == OpenAccess::Read    ? O_RDONLY
                : access == OpenAccess::Write ? O_WRONLY
                                              : O_RDWR;
    int fd = open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return {nullptr, DosErrorFromErrno(errno)};
    return {MakeHostFile(fd, attr), DosOk};
}

DosResult<std::unique_ptr<DriveFile>> HostDrive::CreateAt(const HostPath& dir, const HostPath& path,
                                                          uint8_t attributes, CreateMode mode) {
    if (attributes & (AttrVolume | AttrDirectory))
        return {nullptr, DosAccessDenied};
    struct stat st {};
    if (mode == CreateMode::Private && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        unlink(path.c_str());
    bool exists = stat(path.c_str(), &st) == 0 || lstat(path.c_str(), &st) == 0;
    bool hadStored = false;
    if (exists) {
        if (mode == CreateMode::MustNotExist)
            return {nullptr, DosFileExists};
        if (!S_ISREG(st.st_mode))
            return {nullptr, DosAccessDenied};
        if (HostAttributes(path, st, path.filename().string()) & AttrReadOnly) {
            return {nullptr, DosAccessDenied};
        }
        hadStored = ReadDosAttribXattr(path).has_value();
    }
    bool privateFile = mode == CreateMode::Private;
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (exists ? O_TRUNC : O_EXCL) |
                (privateFile ? O_NOFOLLOW : 0);
    int fd = open(path.c_str(), flags, privateFile ? 0600 : 0666);
    if (fd < 0 && errno == EEXIST && mode != CreateMode::MustNotExist) {
        fd = open(path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | (privateFile ? O_NOFOLLOW : 0));
    }
    if (fd < 0)
        return {nullptr, DosErrorFromErrno(errno, DosPathNotFound)};
    if (privateFile) fchmod(fd, 0600);
    cache_.Invalidate(dir);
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
    HostPath path = host.value / (e ? e->hostName : HostNameOf(name));
    return CreateAt(host.value, path, attributes, mode);
}

DosResult<std::unique_ptr<DriveFile>> HostDrive::CreateLong(const DrivePath& dir,
                                                            std::string_view longName,
                                                            uint8_t attributes, CreateMode mode) {
    if (!IsSingleHostName(longName))
        return {nullptr, DosPathNotFound};
    auto host = ResolveDir(dir);
    if (!host.ok())
        return {nullptr, host.error};
    return CreateAt(host.value, host.value / std::string(longName), attributes, mode);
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
    cache_.Invalidate(found.value.dir);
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
    cache_.Invalidate(src.value.dir);
    cache_.Invalidate(dst.value);
    cache_.Invalidate(src.value.path);
    return DosOk;
}

DosError HostDrive::MakeDirectoryAt(const HostPath& dir, const HostPath& path) {
    if (mkdir(path.c_str(), 0777) != 0) {
        return errno == EEXIST ? DosAccessDenied : DosErrorFromErrno(errno, DosPathNotFound);
    }
    cache_.Invalidate(dir);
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
    return MakeDirectoryAt(host.value, host.value / HostNameOf(name));
}

DosError HostDrive::MakeDirectoryLong(const DrivePath& dir, std::string_view longName) {
    if (!IsSingleHostName(longName))
        return DosPathNotFound;
    auto host = ResolveDir(dir);
    if (!host.ok())
        return host.error;
    return MakeDirectoryAt(host.value, host.value / std::string(longName));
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
    cache_.Invalidate(found.value.dir);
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
