// Per-directory name tables of host folders: short name <-> host name, cached per directory.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/profile.h"

namespace kx {

struct NameEntry {
    std::string shortName;  // CP437, upper-case "NAME.EXT"
    std::string hostName;   // the host's bytes
};

// The DOS view of one host directory. Valid 8.3 names keep their upper-cased form, the rest
// get NAME~N.EXT aliases numbered in sorted order of the host names, so the same directory
// always gives the same aliases whatever order the host lists it in.
class NameTable {
  public:
    NameTable() = default;
    explicit NameTable(std::vector<std::string> hostNames);

    const std::vector<NameEntry>& Entries() const { return entries_; }  // sorted by short name
    const NameEntry* FindShort(std::string_view upperShortName) const;
    const NameEntry* FindHost(std::string_view hostName) const;
    // The short name a host name has, or would get if it were created now.
    std::string ShortNameFor(std::string_view hostName) const;

  private:
    bool ShortTaken(std::string_view shortName) const;

    std::vector<NameEntry> entries_;
    std::vector<std::size_t> byHost_;  // indices into entries_, sorted by host name
};

// Tables of the directories looked at lately. A table is rebuilt when the directory changed
// (identity or modification time) or when we changed it ourselves; a table built in the same
// second as the directory's last change is not trusted, as a later change in that second
// would leave the time stamp as it is.
class NameTableCache {
  public:
    // nullptr when the directory cannot be read; errno then says why.
    const NameTable* Get(const HostPath& dir, const std::vector<HostPath>& excluded);
    void Invalidate(const HostPath& dir);

  private:
    struct Cached {
        NameTable table;
        dev_t device = 0;
        ino_t inode = 0;
        timespec mtime{};
        time_t builtAt = 0;
    };
    std::map<std::string, Cached> tables_;
};

}  // namespace kx
