// Entry name sanitising and the openat walk below the extraction target.
#include "outside/rar/rar_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kx::rar {
namespace {

// RAR writes '\' between components on every system, Unix ones too, and every reader
// splits there: a '\' in a stored name is never a character of it.
bool IsSeparator(char c) {
    // A zero byte splits as well: left inside a component, it would end the name early in the
    // system calls that take c_str().
    return c == '/' || c == '\\' || c == '\0';
}

bool IsDriveLetter(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// The rule for a single step of a walk: one name that neither stays in place, climbs nor contains
// further steps. OpenBeneath applies it again to whatever components it is given.
bool IsPlainComponent(const std::string& c) {
    return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos &&
           c.find('\0') == std::string::npos;
}

}  // namespace

// Unusable parts are dropped, not resolved: "C:\docs\..\a.txt" gives "docs" and "a.txt". A name
// made of nothing else gives an empty list, which OpenBeneath answers with EINVAL.
std::vector<std::string> SafeEntryComponents(std::string_view name, bool unixName) {
    // "C:\x", "\\server\share\x", "/x", "\C:x": whatever anchors the name goes first.
    for (;;) {
        if (!name.empty() && IsSeparator(name.front())) {
            name.remove_prefix(1);
        } else if (!unixName && IsDriveLetter(name)) {
            // On Unix names "a:" is an ordinary beginning and stays.
            name.remove_prefix(2);
        } else {
            break;
        }
    }
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        if (IsPlainComponent(part))
            parts.push_back(part);
        part.clear();
    };
    for (char c : name) {
        if (IsSeparator(c)) {
            flush();
        } else {
            part.push_back(c);
        }
    }
    // The last component has no separator behind it to flush it.
    flush();
    return parts;
}

// The cleaned components joined by '/'; empty when none is left.
std::string SafeEntryPath(std::string_view name, bool unixName) {
    std::string path;
    for (const std::string& part : SafeEntryComponents(name, unixName)) {
        if (!path.empty())
            path.push_back('/');
        path += part;
    }
    return path;
}

namespace {

// O_NOFOLLOW covers only the last component of a path, which is why directories are opened one
// name at a time.
constexpr int DirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens (creating when missing) one directory below `dirFd`; a link there is refused.
HostFile OpenSubdirectory(int dirFd, const std::string& name, int& error) {
    int fd = ::openat(dirFd, name.c_str(), DirFlags);
    if (fd < 0 && errno == ENOENT) {
        // EEXIST means the name appeared after the first open. That is no failure yet: the second
        // open decides whether it is a directory.
        if (::mkdirat(dirFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
            error = errno;
            return HostFile();
        }
        fd = ::openat(dirFd, name.c_str(), DirFlags);
    }
    if (fd < 0) {
        // Depending on the kernel a link here gives ELOOP or ENOTDIR: report it as a link.
        error = errno;
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            error = ELOOP;
        }
    }
    return HostFile(fd);
}

}  // namespace

// Follows the depth below the root through the text of the target, starting from the directory
// that holds the link. From a/b, "../../x" goes 2, 1, 0, 1 and stays inside; one more ".." would
// climb from 0 and is refused at once, even if later parts lead down again.
bool LinkStaysInside(const std::vector<std::string>& linkDir, std::string_view target) {
    if (target.empty() || target.front() == '/')
        return false;
    std::size_t depth = linkDir.size();
    while (!target.empty()) {
        const std::size_t slash = target.find('/');
        const std::string_view part = target.substr(0, slash);
        // A trailing slash leaves an empty rest, which ends the loop.
        target = slash == std::string_view::npos ? std::string_view() : target.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (depth == 0)
                return false;
            --depth;
        } else {
            ++depth;
        }
    }
    return true;
}

// With `overwrite`, a regular file is emptied in place and so keeps its inode and mode; other
// things except directories are removed and created anew. `error` is set when the returned file is
// not open.
HostFile CreateFileBeneath(int dirFd, const std::string& name, bool overwrite, int& error) {
    constexpr int CreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!overwrite) {
            error = EEXIST;
            return HostFile();
        }
        if (S_ISDIR(st.st_mode)) {
            error = EISDIR;
            return HostFile();
        }
        if (S_ISREG(st.st_mode)) {
            // O_NONBLOCK: should a fifo take the file's place meanwhile, the open must not hang.
            int fd = ::openat(dirFd, name.c_str(),
                              O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                error = errno;
                return HostFile();
            }
            HostFile file(fd);
            struct stat opened;
            // The first look was at the name, this one is at what was really opened; the two can
            // differ if the name changed hands in between.
            if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
                error = EEXIST;
                return HostFile();
            }
            ::fcntl(fd, F_SETFL, 0);
            return file;
        }
        // A link, fifo, socket or device is replaced, never written through.
        if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
            error = errno;
            return HostFile();
        }
    }
    // O_EXCL makes the call fail with EEXIST if something has taken the name since the check or
    // the removal, instead of opening it.
    int fd = ::openat(dirFd, name.c_str(), CreateFlags, 0666);
    if (fd < 0)
        error = errno;
    return HostFile(fd);
}

// Walks from directory to directory, each opened relative to the one before. Directories made on
// the way stay when a later step fails.
BeneathResult OpenBeneath(int rootFd, const std::vector<std::string>& components, BeneathKind kind,
                          bool overwrite) {
    BeneathResult result;
    if (components.empty()) {
        result.error = EINVAL;
        return result;
    }
    // The whole list is checked before the walk, so a bad component cannot leave half a path
    // created.
    for (const std::string& c : components) {
        if (!IsPlainComponent(c)) {
            result.error = EINVAL;
            return result;
        }
    }
    // Works on a duplicate: `dir` is replaced at each step, while rootFd remains the caller's.
    HostFile dir(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (!dir.IsOpen()) {
        result.error = errno;
        return result;
    }
    // For a, b, c a File opens a and b and leaves c to CreateFileBeneath, whereas a Directory
    // opens all three.
    std::size_t dirCount = kind == BeneathKind::File ? components.size() - 1 : components.size();
    for (std::size_t i = 0; i < dirCount; ++i) {
        HostFile next = OpenSubdirectory(dir.Fd(), components[i], result.error);
        if (!next.IsOpen())
            return result;
        dir = std::move(next);
    }
    if (kind == BeneathKind::Directory) {
        result.file = std::move(dir);
        return result;
    }
    result.file = CreateFileBeneath(dir.Fd(), components.back(), overwrite, result.error);
    return result;
}

}  // namespace kx::rar
