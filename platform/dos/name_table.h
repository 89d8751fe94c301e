// Per-directory name tables of host folders: short name <-> host name, cached per directory.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/profile.h"

namespace kx {

struct NameEntry {
    std::string shortName;  // CP437, upper-case "NAME.EXT"
    std::string hostName;   // the host's bytes
    uint8_t type = 0;       // the directory's DT_* type of the entry (DT_UNKNOWN = 0)
    // The DOS name depends on another name of the folder (a case twin, or a collision of
    // aliases): removing either may change it, so such a change means reading the folder again.
    bool dependent = false;
};

// The DOS view of one host directory. A valid 8.3 name keeps its upper-cased form; every
// other name, and every name after the first of names that differ only in case, gets the
// alias that its host name alone determines (AliasName). Where two names claim the same DOS
// name the older file keeps it and the younger takes the next round of its alias; only names
// in such a clash are touched, so a DOS name stays with its file whatever else comes and goes.
class NameTable {
  public:
    // When a host name was created (any monotonic figure; smaller = older). Asked only for
    // names in a clash.
    using BirthOf = std::function<int64_t(const std::string& hostName)>;

    NameTable() = default;
    explicit NameTable(std::vector<std::string> hostNames, const BirthOf& born = {});
    NameTable(std::vector<NameEntry> entries, const BirthOf& born);

    const std::vector<NameEntry>& Entries() const { return entries_; }  // sorted by short name
    // Also finds a file by an alias it had before a clash or a case twin went away, so that a
    // name taken from a listing keeps naming its file.
    const NameEntry* FindShort(std::string_view upperShortName) const;
    const NameEntry* FindHost(std::string_view hostName) const;
    // The short name a host name has, or would get if it were created now (as the youngest).
    std::string ShortNameFor(std::string_view hostName) const;

    // Keeps the table in step with a change of our own. False when the table cannot follow
    // it alone (the name takes part in a clash): then it must be read again.
    bool Insert(const std::string& hostName, uint8_t type);
    bool Erase(std::string_view hostName);

  private:
    const NameEntry* FindExact(std::string_view upperShortName) const;

    std::vector<NameEntry> entries_;
    std::vector<std::size_t> byHost_;  // indices into entries_, sorted by host name
};

// What a drive lets through of the links in its folders: a link is shown while its target
// exists and, without wide links, lies inside the drive's own folder.
struct LinkPolicy {
    HostPath realRoot;  // the drive's folder with all links resolved
    bool wideLinks = false;
};

// Tables of the directories looked at lately. A table is read again when the directory
// changed (identity or modification time) behind our back; changes we make ourselves are
// applied to it. A table read within a moment of the directory's last change is not trusted,
// as a change right after the reading could leave the coarse time stamp as it was.
class NameTableCache {
  public:
    explicit NameTableCache(LinkPolicy links = {});
    // How sure a caller must be that the table is current. A lookup of a name it finds
    // (Recent) may take a table checked a moment ago: a name that has gone since fails when
    // used, and a name it does not find is looked up again in a checked table. Listings and
    // creation check every time.
    enum class Check { Always, Recent };
    // nullptr when the directory cannot be read; errno then says why. `seen` receives the
    // directory's identity (device, inode) and, when checked now, its whole status.
    const NameTable* Get(const HostPath& dir, const std::vector<HostPath>& excluded,
                         struct stat* seen = nullptr, Check check = Check::Always);
    void Invalidate(const HostPath& dir);
    // A name we created in or removed from `dir` (or a directory we renamed there).
    void Added(const HostPath& dir, const std::string& hostName, uint8_t type);
    void Removed(const HostPath& dir, const std::string& hostName);

  private:
    struct Cached {
        NameTable table;
        dev_t device = 0;
        ino_t inode = 0;
        timespec mtime{};
        bool trusted = false;
        bool ownStamp = false;  // the time stamp is that of a change of our own
        int64_t checkedAt = 0;  // monotonic
    };
    void Restamp(const HostPath& dir, Cached& c);

    LinkPolicy links_;
    std::unordered_map<std::string, Cached> tables_;  // nodes stay put: pointers hold
};

}  // namespace kx
