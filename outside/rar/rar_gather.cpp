// Walking DOS directories for the files to archive, with the real name of each.
#include "outside/rar/rar_gather.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "outside/rar/rar_select.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/host_attrib.h"
#include "platform/dos/name_table.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx::rar {
namespace {

// Hidden and system files are archived too; directories are searched for -r.
constexpr uint8_t SearchAll = AttrHidden | AttrSystem | AttrDirectory;

bool HasWildcards(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// One entry of a directory, as DOS lists it or as the host does.
struct Listed {
    FindData d;              // without search state
    uint32_t unixMode = 0;   // host entries: st_mode
    timespec mtime{};
    bool IsLink() const { return (unixMode & S_IFMT) == S_IFLNK; }
    bool IsDirectory() const {
        return unixMode ? (unixMode & S_IFMT) == S_IFDIR : (d.attributes & AttrDirectory) != 0;
    }
};

HostIdentity IdentityOf(const FindData& d) {
    return {d.device, d.inode};
}

// Where a walk stands: the directory as DOS reaches it and as the archive stores it.
struct Prefix {
    DosPath dosDir;          // "" or ends with '\' or ':'
    DosPath storedDos;       // "" or ends with '\'
    std::string storedLong;  // "" or ends with '/'
    HostPath host;           // the host directory below a host folder; empty: DOS only
};

// The DOS path of the directory part of a name, as DosToHost takes it.
DosPath DirectoryOf(const DosPath& dirPart) {
    if (dirPart.empty())
        return ".";
    if (dirPart.back() == ':')
        return dirPart + ".";
    const bool root = dirPart == "\\" || (dirPart.size() == 3 && dirPart[1] == ':');
    if (dirPart.back() == '\\' && !root)
        return dirPart.substr(0, dirPart.size() - 1);
    return dirPart;
}

class Gatherer {
  public:
    Gatherer(Dos& dos, bool recurse, const std::vector<HostIdentity>& skip)
        : dos_(dos), recurse_(recurse), skip_(skip.begin(), skip.end()) {
        for (const DriveSpec& drive : dos.Profile().drives) {
            for (const HostPath& e : drive.excluded) excluded_.insert(e.lexically_normal());
        }
    }

    void Take(const DosPath& name) {
        const std::size_t before = added_;
        std::size_t cut = name.find_last_of('\\');
        if (cut == std::string::npos && name.size() >= 2 && name[1] == ':')
            cut = 1;
        const DosPath dirPart = cut == std::string::npos ? "" : name.substr(0, cut + 1);
        DosPath mask = cut == std::string::npos ? name : name.substr(cut + 1);
        if (mask.empty())
            mask = "*.*";
        if (mask == "." || mask == "..") {
            // "." and ".." (alone or after a directory) name a folder, and what is meant is
            // what it holds: every file and the whole tree, stored below the path as typed.
            Walk(ResolvePrefix(dirPart + mask + "\\"), "*.*", true, true);
            if (added_ == before)
                result_.unmatched.push_back(name);
            return;
        }
        Prefix prefix = ResolvePrefix(dirPart);
        FindData d;
        if (!HasWildcards(mask) && dos_.FindFirst(dirPart + mask, SearchAll, d) == DosOk &&
            d.name != "." && d.name != "..") {
            Listed named;
            named.d = d;
            named.d.pending.clear();
            struct stat st;
            if (!prefix.host.empty() && ::lstat((prefix.host / d.longName).c_str(), &st) == 0) {
                named.unixMode = st.st_mode;
                named.mtime = st.st_mtim;
            }
            if (named.IsLink()) {
                // A link named on the line is stored as what it is.
                Add(prefix, named);
            } else if (named.IsDirectory()) {
                // A directory by name: itself and its whole tree.
                if (!skip_.count(IdentityOf(d)) && visitedDirs_.insert(IdentityOf(d)).second) {
                    Add(prefix, named);
                    Walk(Below(prefix, named.d), "*.*", true, true);
                }
            } else {
                Walk(prefix, mask, recurse_, false);
            }
        } else {
            Walk(prefix, mask, recurse_, false);
        }
        if (added_ == before)
            result_.unmatched.push_back(name);
    }

    GatherResult Result() { return std::move(result_); }

  private:
    static Prefix Below(const Prefix& p, const FindData& d) {
        return {p.dosDir + d.name + "\\", p.storedDos + d.name + "\\",
                p.storedLong + d.longName + "/", p.host.empty() ? HostPath() : p.host / d.longName};
    }

    // The stored form of a directory typed on the line: without drive and root, "." and
    // ".." resolved, each component with its DOS and its real name.
    Prefix ResolvePrefix(const DosPath& dirPart) {
        Prefix p{dirPart, "", "", {}};
        struct stat st;
        if (auto host = dos_.DosToHost(DirectoryOf(dirPart));
            host.ok() && ::stat(host.value.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            p.host = host.value;
        }
        std::size_t start = 0;
        if (dirPart.size() >= 2 && dirPart[1] == ':')
            start = 2;
        DosPath walked = dirPart.substr(0, start);
        while (start < dirPart.size() && dirPart[start] == '\\') walked += dirPart[start++];
        std::vector<std::pair<DosPath, std::string>> stack;
        while (start < dirPart.size()) {
            std::size_t end = dirPart.find('\\', start);
            if (end == std::string::npos)
                end = dirPart.size();
            DosPath component = dirPart.substr(start, end - start);
            start = end + 1;
            if (component.empty() || component == ".") {
                continue;
            }
            walked += component;
            if (component == "..") {
                if (!stack.empty())
                    stack.pop_back();
            } else {
                FindData d;
                if (dos_.FindFirst(walked, SearchAll, d) == DosOk) {
                    stack.emplace_back(d.name, d.longName);
                } else {
                    stack.emplace_back(UpperCaseGerman(component),
                                       Cp437ToUtf8(component, Cp437Mode::FileName));
                }
            }
            walked += "\\";
        }
        for (const auto& [dosName, longName] : stack) {
            p.storedDos += dosName + "\\";
            p.storedLong += longName + "/";
        }
        return p;
    }

    bool Matches(const DosPath& mask, const FindData& d) const {
        return MatchEntryName(mask, d.name) ||
               MatchEntryName(mask, Utf8ToCp437(d.longName, Cp437Mode::FileName, '_'));
    }

    void Add(const Prefix& p, const Listed& e) {
        const FindData& d = e.d;
        // Host names that differ only in case are different files, each stored; the same file
        // reached twice (by its alias and by its real name) goes in once.
        if (!keys_.insert(p.storedLong + d.longName).second)
            return;
        SourceFile f;
        f.dosPath = p.dosDir + d.name;
        f.storedDos = p.storedDos + d.name;
        f.storedLong = p.storedLong + d.longName;
        f.directory = e.IsDirectory();
        f.dosTime = PackDateTime(d.date, d.time);
        f.attributes = d.attributes;
        f.sizeBytes = f.directory ? 0 : d.sizeBytes;
        f.unixMode = e.unixMode;
        f.mtime = e.mtime;
        if (!p.host.empty())
            f.hostPath = p.host / d.longName;
        if (e.IsLink()) {
            char target[4096];
            ssize_t n = ::readlink(f.hostPath.c_str(), target, sizeof target);
            if (n <= 0 || static_cast<std::size_t>(n) == sizeof target)
                return;
            f.linkTarget.assign(target, static_cast<std::size_t>(n));
            f.sizeBytes = f.linkTarget.size();
        }
        result_.files.push_back(std::move(f));
        ++added_;
    }

    std::vector<Listed> ListDos(const Prefix& p) {
        std::vector<Listed> entries;
        FindData d;
        for (DosError e = dos_.FindFirst(p.dosDir + "*.*", SearchAll, d); e == DosOk;
             e = dos_.FindNext(d)) {
            if (d.name == "." || d.name == ".." || (d.attributes & AttrVolume) ||
                (d.attributes & AttrDevice) || skip_.count(IdentityOf(d))) {
                continue;
            }
            // Without the search state: a copy of it per entry would grow with the square of
            // the directory's size.
            Listed one;
            one.d.attributes = d.attributes;
            one.d.time = d.time;
            one.d.date = d.date;
            one.d.size = d.size;
            one.d.name = d.name;
            one.d.longName = d.longName;
            one.d.sizeBytes = d.sizeBytes;
            one.d.inode = d.inode;
            one.d.device = d.device;
            entries.push_back(std::move(one));
        }
        return entries;
    }

    // The host directory itself, with the DOS names its drive gives each entry.
    std::vector<Listed> ListHost(const Prefix& p) {
        std::vector<Listed> entries;
        int fd = ::open(p.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return entries;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return entries;
        }
        std::vector<std::string> names;
        while (dirent* de = ::readdir(dir)) {
            std::string name = de->d_name;
            if (name != "." && name != ".." && !excluded_.count((p.host / name).lexically_normal()))
                names.push_back(std::move(name));
        }
        const NameTable table(names);
        for (const std::string& name : names) {
            struct stat st;
            if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // A fifo would block the reading, a device would never end.
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
                continue;
            Listed one;
            one.unixMode = st.st_mode;
            one.mtime = st.st_mtim;
            one.d.name = table.ShortNameFor(name);
            one.d.longName = name;
            one.d.attributes = HostAttributes(p.host / name, st, name);
            const kx::DosDateTime when = ToDosDateTime(st.st_mtime);
            one.d.date = when.date;
            one.d.time = when.time;
            one.d.sizeBytes = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
            one.d.size = static_cast<uint32_t>(std::min<uint64_t>(one.d.sizeBytes, 0xFFFFFFFFu));
            one.d.inode = st.st_ino;
            one.d.device = st.st_dev;
            if (!skip_.count(IdentityOf(one.d)))
                entries.push_back(std::move(one));
        }
        ::closedir(dir);
        return entries;
    }

    void Walk(const Prefix& p, const DosPath& mask, bool recurse, bool takeAll) {
        const std::vector<Listed> entries = p.host.empty() ? ListDos(p) : ListHost(p);
        for (const Listed& entry : entries) {
            const bool match = takeAll || Matches(mask, entry.d);
            if (!entry.IsDirectory()) {
                if (match)
                    Add(p, entry);
                continue;
            }
            // A directory link back into the tree would be walked for ever.
            if (!recurse || !visitedDirs_.insert(IdentityOf(entry.d)).second)
                continue;
            if (match)
                Add(p, entry);
            Walk(Below(p, entry.d), mask, recurse, takeAll);
        }
    }

    Dos& dos_;
    bool recurse_;
    std::set<HostIdentity> skip_;
    std::set<HostIdentity> visitedDirs_;
    std::set<std::string> keys_;
    std::set<HostPath> excluded_;
    std::size_t added_ = 0;
    GatherResult result_;
};

}  // namespace

GatherResult GatherSources(Dos& dos, const std::vector<DosPath>& names, bool recurse,
                           const std::vector<HostIdentity>& skip) {
    Gatherer gatherer(dos, recurse, skip);
    if (names.empty()) {
        gatherer.Take("*.*");
    } else {
        for (const DosPath& name : names) gatherer.Take(name);
    }
    return gatherer.Result();
}

}  // namespace kx::rar
