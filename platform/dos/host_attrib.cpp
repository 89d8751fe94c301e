// Reading and writing DOS attributes of host files.
#include "platform/dos/host_attrib.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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
    return ParseDosAttrib(buffer, getxattr(path.c_str(), DosAttribXattr, buffer, sizeof buffer - 1));
}

std::optional<uint8_t> ReadDosAttribXattr(int fd) {
    char buffer[64];
    return ParseDosAttrib(buffer, fgetxattr(fd, DosAttribXattr, buffer, sizeof buffer - 1));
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

uint8_t HostAttributes(const HostPath& path, const struct stat& st, std::string_view hostName) {
    bool dir = S_ISDIR(st.st_mode);
    uint8_t attr = dir ? AttrDirectory : AttrArchive;
    if (!dir && !S_ISREG(st.st_mode))
        attr |= AttrSystem;
    if (!hostName.empty() && hostName[0] == '.')
        attr |= AttrHidden;
    if (auto stored = ReadDosAttribXattr(path)) {
        attr = static_cast<uint8_t>((*stored & StoredBits) | (dir ? AttrDirectory : 0));
    }
    // Whatever is stored, a file the owner cannot write is read-only: writes would fail.
    if (!(st.st_mode & S_IWUSR))
        attr |= AttrReadOnly;
    return attr;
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
