// Reading and writing DOS attributes of host files.
#include "platform/dos/host_attrib.h"

#include <linux/limits.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos_error.h"

namespace kx {
namespace {

constexpr uint8_t StoredBits = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;

}  // namespace

namespace {

// The text form is "0x" and hex digits (Samba adds a NUL, and newer versions a binary record
// after it; the leading text is the same). `n` is what getxattr answered.
std::optional<uint8_t> ParseDosAttrib(char* buffer, ssize_t n) {
    if (n <= 2)
        return std::nullopt;
    buffer[n] = '\0';
    if (buffer[0] != '0' || (buffer[1] != 'x' && buffer[1] != 'X'))
        return std::nullopt;
    char* end = nullptr;
    unsigned long value = std::strtoul(buffer + 2, &end, 16);
    if (end == buffer + 2)
        return std::nullopt;
    return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

std::optional<uint8_t> ReadDosAttribXattr(const HostPath& path) {
    char buffer[64];
    return ParseDosAttrib(buffer,
                          getxattr(path.c_str(), DosAttribXattr, buffer, sizeof buffer - 1));
}

std::optional<uint8_t> ReadDosAttribXattr(int fd) {
    char buffer[64];
    return ParseDosAttrib(buffer, fgetxattr(fd, DosAttribXattr, buffer, sizeof buffer - 1));
}

namespace {

// getxattrat (Linux 6.13) reads relative to a folder descriptor, so the kernel looks up one
// name instead of walking the whole path for every entry of a listing. The number is the same
// on every architecture that has the call.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

// Older kernels answer ENOSYS, and a seccomp filter that does not know the call EPERM (a
// read of a user attribute never does): then every later read goes by path.
std::atomic<bool> noXattrAt{false};

ssize_t GetXattrAt(int dirFd, std::string_view dirPath, const char* name, char* buffer,
                   std::size_t size) {
    if (!noXattrAt.load(std::memory_order_relaxed)) {
        XattrArgs args{reinterpret_cast<uintptr_t>(buffer), static_cast<uint32_t>(size), 0};
        long n = syscall(SYS_getxattrat, dirFd, name, 0, DosAttribXattr, &args, sizeof args);
        if (n >= 0 || (errno != ENOSYS && errno != EPERM))
            return n;
        noXattrAt.store(true, std::memory_order_relaxed);
    }
    char path[PATH_MAX];
    std::size_t nameLength = std::strlen(name);
    if (dirPath.size() + 1 + nameLength >= sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(path, dirPath.data(), dirPath.size());
    path[dirPath.size()] = '/';
    std::memcpy(path + dirPath.size() + 1, name, nameLength + 1);
    return getxattr(path, DosAttribXattr, buffer, size);
}

}  // namespace

std::optional<uint8_t> ReadDosAttribXattrAt(int dirFd, std::string_view dirPath, const char* name) {
    char buffer[64];
    return ParseDosAttrib(buffer, GetXattrAt(dirFd, dirPath, name, buffer, sizeof buffer - 1));
}

void MarkArchived(int fd) {
    auto stored = ReadDosAttribXattr(fd);
    // Nothing stored: regular files carry the archive bit anyway.
    if (!stored || (*stored & AttrArchive))
        return;
    char text[8];
    int len = std::snprintf(text, sizeof text, "0x%x", (*stored | AttrArchive) & 0xFF);
    fsetxattr(fd, DosAttribXattr, text, static_cast<std::size_t>(len), 0);
}

bool WriteDosAttribXattr(const HostPath& path, uint8_t attributes) {
    char text[8];
    int n = std::snprintf(text, sizeof text, "0x%x", attributes);
    return setxattr(path.c_str(), DosAttribXattr, text, static_cast<std::size_t>(n), 0) == 0;
}

uint8_t DosAttributesOf(mode_t mode, std::string_view hostName, std::optional<uint8_t> stored) {
    bool dir = S_ISDIR(mode);
    uint8_t attr = dir ? AttrDirectory : AttrArchive;
    if (!dir && !S_ISREG(mode))
        attr |= AttrSystem;
    if (!hostName.empty() && hostName[0] == '.')
        attr |= AttrHidden;
    if (stored)
        attr = static_cast<uint8_t>((*stored & StoredBits) | (dir ? AttrDirectory : 0));
    // Whatever is stored, a file the owner cannot write is read-only: writes would fail.
    if (!(mode & S_IWUSR))
        attr |= AttrReadOnly;
    return attr;
}

uint8_t HostAttributes(const HostPath& path, const struct stat& st, std::string_view hostName) {
    return DosAttributesOf(st.st_mode, hostName, ReadDosAttribXattr(path));
}

DosError SetHostAttributes(const HostPath& path, uint8_t attributes) {
    if (attributes & ~StoredBits)
        return DosAccessDenied;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return DosErrorFromErrno(errno);
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (attributes & AttrReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    if (wanted != mode && chmod(path.c_str(), wanted) != 0)
        return DosErrorFromErrno(errno);
    bool dir = S_ISDIR(st.st_mode);
    // A file system without extended attributes keeps only the read-only bit; DOS programs
    // still see the call succeed, as on a network drive that drops the others.
    WriteDosAttribXattr(path, static_cast<uint8_t>(attributes | (dir ? AttrDirectory : 0)));
    return DosOk;
}

}  // namespace kx
