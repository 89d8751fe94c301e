// Host-folder drives: DOS names resolved through the name tables, files as host descriptors.
#include "platform/dos/host_drive.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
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

// "A\\B\\" for the folder A\B: the key under which a folder found once is remembered.
std::string DosKey(const DrivePath& dir) {
    std::string key;
    for (const std::string& c : dir) {
        // Components come upper-cased from path resolution; only others pay for the case.
        bool upper = std::none_of(c.begin(), c.end(), [](char ch) {
            return (ch >= 'a' && ch <= 'z') || static_cast<unsigned char>(ch) >= 0x80;
        });
        key += upper ? c : Upper(c);
        key += '\\';
    }
    return key;
}

std::string HostNameOf(std::string_view dosName) {
    return Cp437ToUtf8(dosName, Cp437Mode::FileName);
}

DosError FromTableErrno(int err) {
    return err == EACCES || err == EPERM ? DosAccessDenied : DosPathNotFound;
}

// `storedBits`: the attribute bits kept in the extended attribute are read too.
DirEntry MakeEntry(const HostPath& path, const std::string& hostName,
                   const std::string& shortName, bool storedBits = true) {
    DirEntry e;
    e.shortName = shortName;
    e.longName = hostName;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0)
        return e;
    e.attributes = storedBits ? HostAttributes(path, st, hostName)
                              : DosAttributesOf(st.st_mode, hostName, std::nullopt);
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
int OpenRegular(const char* path, int flags, struct stat& st) {
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    // O_NONBLOCK stays: it means nothing for a plain file, and clearing it costs two calls
    // per open on a walk over every file of a drive.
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
      realRoot_(RealPath(root_)),
      wideLinks_(wideLinks),
      excluded_(std::move(excluded)),
      label_(std::move(label)),
      cache_(LinkPolicy{realRoot_, wideLinks}) {
    for (const HostPath& e : excluded_) excludedParents_.push_back(e.parent_path().native());
}

bool HostDrive::LinkAllowed(const HostPath& path) const {
    if (wideLinks_ || realRoot_ == "/")
        return true;
    std::error_code ec;
    HostPath real = std::filesystem::canonical(path, ec);
    if (ec)
        return false;
    HostPath rel = real.lexically_relative(realRoot_);
    return !rel.empty() && *rel.begin() != "..";
}

DosError HostDrive::CheckReady() {
    // Every DOS call asks; a folder that vanished shows in the call itself, so one look a
    // second is enough.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (now.tv_sec < readyUntil_)
        return DosOk;
    struct stat st {};
    if (stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return DosNotReady;
    readyUntil_ = now.tv_sec + 1;
    return DosOk;
}

const NameTable* HostDrive::Table(const HostPath& dir, struct stat* seen, Check check) {
    static const std::vector<HostPath> none;
    if (excluded_.empty())
        return cache_.Get(dir, none, seen, check);
    std::vector<HostPath> hidden;
    for (std::size_t i = 0; i < excluded_.size(); ++i) {
        if (excludedParents_[i] == dir.native())
            hidden.push_back(excluded_[i]);
    }
    return cache_.Get(dir, hidden, seen, check);
}

void HostDrive::Remember(const HostPath& host, const DrivePath& dos, const struct stat& st) {
    // A whole-drive walk passes each folder a few times in a row; old ones are not missed.
    if (byDos_.size() >= MaxKnownDirs) {
        byDos_.clear();
        byHost_.clear();
    }
    KnownDir known{host, dos, st.st_dev, st.st_ino};
    byDos_[DosKey(dos)] = known;
    byHost_[host.string()] = std::move(known);
}

void HostDrive::ForgetDirs() {
    byDos_.clear();
    byHost_.clear();
}

// The folder is found by its DOS path once; later calls only check that the host folder
// remembered for it is still the same one (it was not renamed, removed or replaced by a link).
DosResult<HostDrive::DirAt> HostDrive::ResolveDir(const DrivePath& dir, Check check) {
    struct stat st {};
    std::string dosKey = DosKey(dir);
    if (auto it = byDos_.find(dosKey); it != byDos_.end()) {
        const KnownDir& known = it->second;
        const NameTable* table = Table(known.host, &st, check);
        if (table && st.st_dev == known.device && st.st_ino == known.inode)
            return {{known.host, table}, DosOk};
        byDos_.erase(it);
    }
    // The folders on the way only serve to find the next name, which a table checked a moment
    // ago does (a name it lacks is looked up again); the folder asked for is checked as the
    // caller wants.
    HostPath cur = root_;
    const NameTable* table = Table(cur, &st, dir.empty() ? check : Check::Recent);
    for (std::size_t i = 0; i < dir.size(); ++i) {
        if (!table)
            return {{}, FromTableErrno(errno)};
        std::string upper = Upper(dir[i]);
        const NameEntry* e = table->FindShort(upper);
        if (!e) {
            table = Table(cur, &st, Check::Always);
            e = table ? table->FindShort(upper) : nullptr;
        }
        if (!e && table)
            e = ExpectedEntry(cur, *table, dir[i]);
        if (!e)
            return {{}, DosPathNotFound};
        cur /= e->hostName;
        table = Table(cur, &st, i + 1 == dir.size() ? check : Check::Recent);
    }
    if (!table)
        return {{}, errno == ENOTDIR || errno == ENOENT ? DosPathNotFound : FromTableErrno(errno)};
    Remember(cur, dir, st);
    return {{cur, table}, DosOk};
}

DosResult<HostDrive::Found> HostDrive::ResolveEntry(const DrivePath& path, Check check) {
    DrivePath parent(path.begin(), path.end() - 1);
    std::string upper = Upper(path.back());
    auto dir = ResolveDir(parent, check);
    const NameEntry* e = dir.ok() ? dir.value.table->FindShort(upper) : nullptr;
    if (!e && check == Check::Recent) {
        dir = ResolveDir(parent, Check::Always);
        e = dir.ok() ? dir.value.table->FindShort(upper) : nullptr;
    }
    if (!dir.ok())
        return {{}, dir.error};
    if (!e)
        e = ExpectedEntry(dir.value.host, *dir.value.table, path.back());
    if (!e)
        return {{}, DosFileNotFound};
    const HostPath& host = dir.value.host;
    return {{host, host / e->hostName, e->hostName, e->shortName, e->type}, DosOk};
}

DosResult<DirEntry> HostDrive::Stat(const DrivePath& path) {
    return StatEntry(path, true);
}

DosResult<DirEntry> HostDrive::StatKind(const DrivePath& path) {
    return StatEntry(path, false);
}

DosResult<DirEntry> HostDrive::StatEntry(const DrivePath& path, bool storedBits) {
    if (path.empty()) {
        DirEntry root = MakeEntry(root_, "", "");
        root.attributes = AttrDirectory;
        return {root, DosOk};
    }
    auto found = ResolveEntry(path);
    if (!found.ok())
        return {{}, found.error};
    return {MakeEntry(found.value.path, found.value.hostName, found.value.shortName, storedBits),
            DosOk};
}

DosResult<std::unique_ptr<DriveFile>> HostDrive::Open(const DrivePath& path, OpenAccess access) {
    if (path.empty())
        return {nullptr, DosAccessDenied};
    auto found = ResolveEntry(path);
    if (!found.ok())
        return {nullptr, found.error};
    int flags = access == OpenAccess::Read    ? O_RDONLY
                : access == OpenAccess::Write ? O_WRONLY
                                              : O_RDWR;
    // What the folder showed as a plain file is opened as one: had it become a link since,
    // the folder is read again and the link judged.
    if (found.value.type == DT_REG) {
        struct stat st {};
        int fd = OpenRegular(found.value.path.c_str(), flags | O_NOFOLLOW, st);
        if (fd >= 0)
            return OpenedFile(fd, st, found.value, access);
        if (errno != ELOOP)
            return {nullptr, DosErrorFromErrno(errno)};
        found = ResolveEntry(path, Check::Always);
        if (!found.ok())
            return {nullptr, found.error};
    }
    const HostPath& p = found.value.path;
    if (found.value.type == DT_LNK && !LinkAllowed(p))
        return {nullptr, DosFileNotFound};
    struct stat st {};
    int fd = OpenRegular(p.c_str(), flags, st);
    if (fd < 0)
        return {nullptr, DosErrorFromErrno(errno)};
    return OpenedFile(fd, st, found.value, access);
}

DosResult<std::unique_ptr<DriveFile>> HostDrive::OpenedFile(int fd, const struct stat& st,
                                                            const Found& found,
                                                            OpenAccess access) {
    const HostPath& p = found.path;
    // Only writing needs the stored bits now; a reader's handle looks them up if asked.
    if (access == OpenAccess::Read)
        return {MakeHostFile(fd, std::nullopt, static_cast<uint64_t>(st.st_size)), DosOk};
    uint8_t attr = HostAttributes(p, st, found.hostName);
    if (attr & AttrReadOnly) {
        close(fd);
        return {nullptr, DosAccessDenied};
    }
    return {MakeHostFile(fd, attr, static_cast<uint64_t>(st.st_size)), DosOk};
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
        fd = OpenRegular(path.c_str(), O_RDWR | O_TRUNC | (privateFile ? O_NOFOLLOW : 0), st);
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
    auto at = ResolveDir(dir);
    if (!at.ok())
        return {nullptr, at.error};
    const HostPath& host = at.value.host;
    const NameEntry* e = at.value.table->FindShort(Upper(name));
    if (!e)
        e = ExpectedEntry(host, *at.value.table, name);
    return CreateAt(host, e ? e->hostName : NewHostName(host, name), e != nullptr, attributes,
                    mode);
}

DosResult<std::unique_ptr<DriveFile>> HostDrive::CreateLong(const DrivePath& dir,
                                                            std::string_view longName,
                                                            uint8_t attributes, CreateMode mode) {
    if (!IsSingleHostName(longName))
        return {nullptr, DosPathNotFound};
    auto at = ResolveDir(dir);
    if (!at.ok())
        return {nullptr, at.error};
    std::string name(longName);
    return CreateAt(at.value.host, name, at.value.table->FindHost(name) != nullptr, attributes,
                    mode);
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
    auto at = ResolveDir(toDir);
    if (!at.ok())
        return at.error;
    const HostPath dstDir = at.value.host;
    std::string newHost = NewHostName(dstDir, toName);
    const NameEntry* e = at.value.table->FindShort(Upper(toName));
    if (!e)
        e = ExpectedEntry(dstDir, *at.value.table, toName);
    if (e) {
        bool same = dstDir == src.value.dir && e->hostName == src.value.hostName;
        if (!same)
            return DosAccessDenied;  // DOS never renames over an existing name
        if (newHost == src.value.hostName)
            return DosOk;
    }
    HostPath target = dstDir / newHost;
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
    cache_.Added(dstDir, newHost, isDir ? DT_DIR : DT_REG);
    if (isDir) {
        cache_.Invalidate(src.value.path);
        ForgetDirs();
    }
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
    auto at = ResolveDir(dir);
    if (!at.ok())
        return at.error;
    const HostPath& host = at.value.host;
    if (at.value.table->FindShort(Upper(name)) || ExpectedEntry(host, *at.value.table, name))
        return DosAccessDenied;
    return MakeDirectoryAt(host, NewHostName(host, name));
}

DosError HostDrive::MakeDirectoryLong(const DrivePath& dir, std::string_view longName) {
    if (!IsSingleHostName(longName))
        return DosPathNotFound;
    auto at = ResolveDir(dir);
    if (!at.ok())
        return at.error;
    return MakeDirectoryAt(at.value.host, std::string(longName));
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
    ForgetDirs();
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
    auto found = ResolveEntry(path);
    if (found.ok())
        return {found.value.path, DosOk};
    if (found.error != DosFileNotFound)
        return {{}, found.error};
    auto at = ResolveDir(DrivePath(path.begin(), path.end() - 1));
    if (!at.ok())
        return {{}, at.error};
    return {at.value.host / NewHostName(at.value.host, path.back()), DosOk};
}

DosResult<DrivePath> HostDrive::FromHost(const HostPath& relative) {
    std::vector<std::string> parts;
    for (const HostPath& part : relative) {
        if (part == "..")
            return {{}, DosPathNotFound};
        if (part != "." && !part.empty())
            parts.push_back(part.string());
    }
    if (parts.empty())
        return {{}, DosOk};
    // The folder part as remembered from an earlier call, checked as ResolveDir does.
    HostPath cur = root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) cur /= parts[i];
    struct stat st {};
    if (auto it = byHost_.find(cur.string()); it != byHost_.end()) {
        const KnownDir& known = it->second;
        const NameTable* table = Table(known.host, &st, Check::Recent);
        const NameEntry* e = table ? table->FindHost(parts.back()) : nullptr;
        if (!e) {
            table = Table(known.host, &st);
            e = table ? table->FindHost(parts.back()) : nullptr;
        }
        if (table && st.st_dev == known.device && st.st_ino == known.inode) {
            DrivePath out = known.dos;
            out.push_back(e ? e->shortName : table->ShortNameFor(parts.back()));
            return {std::move(out), DosOk};
        }
        byHost_.erase(it);
    }
    DrivePath out;
    cur = root_;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const NameTable* table = Table(cur, &st);
        if (!table)
            return {{}, FromTableErrno(errno)};
        if (i > 0)
            Remember(cur, out, st);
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
    auto at = ResolveDir(dir);
    if (!at.ok())
        return {{}, at.error};
    return {at.value.table->ShortNameFor(longName), DosOk};
}

DosResult<std::string> HostDrive::ExpectLongName(const DrivePath& dir, std::string_view longName) {
    if (!IsSingleHostName(longName))
        return {{}, DosPathNotFound};
    auto at = ResolveDir(dir);
    if (!at.ok())
        return {{}, at.error};
    std::string shortName = at.value.table->ShortNameFor(longName);
    expected_[at.value.host.native() + '\0' + Upper(shortName)] = std::string(longName);
    return {std::move(shortName), DosOk};
}

std::optional<std::string> HostDrive::ExpectedLongName(const HostPath& dir,
                                                       std::string_view dosName) const {
    if (expected_.empty())
        return std::nullopt;
    const std::string key = dir.native() + '\0';
    const std::string upper = Upper(dosName);
    if (auto it = expected_.find(key + upper); it != expected_.end())
        return it->second;
    const std::size_t dot = upper.find('.');
    if (dot == std::string::npos)
        return std::nullopt;
    // Only an alias without extension can be the basis of one with: "NE~XXXXX.RAR" never
    // stands for a long name that had an extension of its own.
    if (auto it = expected_.find(key + upper.substr(0, dot)); it != expected_.end())
        return it->second + HostNameOf(dosName.substr(dot));
    return std::nullopt;
}

const NameEntry* HostDrive::ExpectedEntry(const HostPath& dir, const NameTable& table,
                                          std::string_view dosName) const {
    auto longName = ExpectedLongName(dir, dosName);
    return longName ? table.FindHost(*longName) : nullptr;
}

std::string HostDrive::NewHostName(const HostPath& dir, std::string_view dosName) const {
    auto longName = ExpectedLongName(dir, dosName);
    return longName ? *longName : HostNameOf(dosName);
}

}  // namespace kx
