// Walking DOS directories for the files to archive, with the real name of each.
#include "outside/rar/rar_gather.h"

#include <set>

#include "outside/rar/rar_select.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx::rar {
namespace {

// Hidden and system files are archived too; directories are searched for -r.
constexpr uint8_t SearchAll = AttrHidden | AttrSystem | AttrDirectory;

bool HasWildcards(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

HostIdentity IdentityOf(const FindData& d) {
    return {d.device, d.inode};
}

// Where a walk stands: the directory as DOS reaches it and as the archive stores it.
struct Prefix {
    DosPath dosDir;          // "" or ends with '\' or ':'
    DosPath storedDos;       // "" or ends with '\'
    std::string storedLong;  // "" or ends with '/'
};

class Gatherer {
  public:
    Gatherer(Dos& dos, bool recurse, const std::vector<HostIdentity>& skip)
        : dos_(dos), recurse_(recurse), skip_(skip.begin(), skip.end()) {}

    void Take(const DosPath& name) {
        const std::size_t before = added_;
        std::size_t cut = name.find_last_of('\\');
        if (cut == std::string::npos && name.size() >= 2 && name[1] == ':')
            cut = 1;
        const DosPath dirPart = cut == std::string::npos ? "" : name.substr(0, cut + 1);
        DosPath mask = cut == std::string::npos ? name : name.substr(cut + 1);
        if (mask.empty())
            mask = "*.*";
        Prefix prefix = ResolvePrefix(dirPart);
        FindData d;
        if (!HasWildcards(mask) && dos_.FindFirst(dirPart + mask, SearchAll, d) == DosOk &&
            (d.attributes & AttrDirectory) && d.name != "." && d.name != "..") {
            // A directory by name: itself and its whole tree.
            if (!skip_.count(IdentityOf(d)) && visitedDirs_.insert(IdentityOf(d)).second) {
                Add(prefix, d);
                Walk(Below(prefix, d), "*.*", true, true);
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
                p.storedLong + d.longName + "/"};
    }

    // The stored form of a directory typed on the line: without drive and root, "." and
    // ".." resolved, each component with its DOS and its real name.
    Prefix ResolvePrefix(const DosPath& dirPart) {
        Prefix p{dirPart, "", ""};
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

    void Add(const Prefix& p, const FindData& d) {
        // Host names that differ only in case are different files, each stored; the same file
        // reached twice (by its alias and by its real name) goes in once.
        if (!keys_.insert(p.storedLong + d.longName).second)
            return;
        SourceFile f;
        f.dosPath = p.dosDir + d.name;
        f.storedDos = p.storedDos + d.name;
        f.storedLong = p.storedLong + d.longName;
        f.directory = (d.attributes & AttrDirectory) != 0;
        f.dosTime = PackDateTime(d.date, d.time);
        f.attributes = d.attributes;
        f.sizeBytes = f.directory ? 0 : d.sizeBytes;
        result_.files.push_back(std::move(f));
        ++added_;
    }

    void Walk(const Prefix& p, const DosPath& mask, bool recurse, bool takeAll) {
        std::vector<FindData> entries;
        FindData d;
        for (DosError e = dos_.FindFirst(p.dosDir + "*.*", SearchAll, d); e == DosOk;
             e = dos_.FindNext(d)) {
            if (d.name == "." || d.name == ".." || (d.attributes & AttrVolume) ||
                (d.attributes & AttrDevice) || skip_.count(IdentityOf(d))) {
                continue;
            }
            // Without the search state: a copy of it per entry would grow with the square of
            // the directory's size.
            FindData one;
            one.attributes = d.attributes;
            one.time = d.time;
            one.date = d.date;
            one.size = d.size;
            one.name = d.name;
            one.longName = d.longName;
            one.sizeBytes = d.sizeBytes;
            one.inode = d.inode;
            one.device = d.device;
            entries.push_back(std::move(one));
        }
        for (const FindData& entry : entries) {
            const bool match = takeAll || Matches(mask, entry);
            if (!(entry.attributes & AttrDirectory)) {
                if (match)
                    Add(p, entry);
                continue;
            }
            // A directory link back into the tree would be walked for ever.
            if (!recurse || !visitedDirs_.insert(IdentityOf(entry)).second)
                continue;
            if (match)
                Add(p, entry);
            Walk(Below(p, entry), mask, recurse, takeAll);
        }
    }

    Dos& dos_;
    bool recurse_;
    std::set<HostIdentity> skip_;
    std::set<HostIdentity> visitedDirs_;
    std::set<std::string> keys_;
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
