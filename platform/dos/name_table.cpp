// Building the short names of a host directory and keeping the tables while they are valid.
#include "platform/dos/name_table.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/dos/short_name.h"

namespace kx {
namespace {

// A whole-drive walk visits every folder once; keeping more would only cost memory.
constexpr std::size_t MaxCachedTables = 512;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

NameTable::NameTable(std::vector<std::string> hostNames) {
    std::sort(hostNames.begin(), hostNames.end());
    hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());
    std::vector<std::string> shortNames(hostNames.size());
    std::vector<std::string> taken;
    // Plain names first, so that no alias takes the name of a file that has it by right; of
    // two names differing only in case the first in sorted order keeps the plain name.
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        auto plain = PlainShortName(hostNames[i]);
        if (!plain)
            continue;
        auto pos = std::lower_bound(taken.begin(), taken.end(), *plain);
        if (pos != taken.end() && *pos == *plain)
            continue;
        taken.insert(pos, *plain);
        shortNames[i] = *plain;
    }
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        if (!shortNames[i].empty())
            continue;
        AliasBasis basis = MakeAliasBasis(hostNames[i]);
        for (int n = 1;; ++n) {
            std::string alias = AliasName(basis, n);
            auto pos = std::lower_bound(taken.begin(), taken.end(), alias);
            if (pos != taken.end() && *pos == alias)
                continue;
            taken.insert(pos, alias);
            shortNames[i] = alias;
            break;
        }
    }
    entries_.reserve(hostNames.size());
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        entries_.push_back({std::move(shortNames[i]), std::move(hostNames[i])});
    }
    std::sort(entries_.begin(), entries_.end(),
              [](const NameEntry& a, const NameEntry& b) { return a.shortName < b.shortName; });
    byHost_.resize(entries_.size());
    for (std::size_t i = 0; i < byHost_.size(); ++i) byHost_[i] = i;
    std::sort(byHost_.begin(), byHost_.end(), [this](std::size_t a, std::size_t b) {
        return entries_[a].hostName < entries_[b].hostName;
    });
}

const NameEntry* NameTable::FindShort(std::string_view upperShortName) const {
    auto pos = std::lower_bound(
        entries_.begin(), entries_.end(), upperShortName,
        [](const NameEntry& e, std::string_view name) { return e.shortName < name; });
    return pos != entries_.end() && pos->shortName == upperShortName ? &*pos : nullptr;
}

const NameEntry* NameTable::FindHost(std::string_view hostName) const {
    auto pos = std::lower_bound(
        byHost_.begin(), byHost_.end(), hostName,
        [this](std::size_t i, std::string_view name) { return entries_[i].hostName < name; });
    return pos != byHost_.end() && entries_[*pos].hostName == hostName ? &entries_[*pos] : nullptr;
}

bool NameTable::ShortTaken(std::string_view shortName) const {
    return FindShort(shortName) != nullptr;
}

std::string NameTable::ShortNameFor(std::string_view hostName) const {
    if (const NameEntry* e = FindHost(hostName))
        return e->shortName;
    if (auto plain = PlainShortName(hostName); plain && !ShortTaken(*plain))
        return *plain;
    AliasBasis basis = MakeAliasBasis(hostName);
    for (int n = 1;; ++n) {
        std::string alias = AliasName(basis, n);
        if (!ShortTaken(alias))
            return alias;
    }
}

const NameTable* NameTableCache::Get(const HostPath& dir, const std::vector<HostPath>& excluded) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        return nullptr;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    std::string key = dir.string();
    auto it = tables_.find(key);
    if (it != tables_.end()) {
        const Cached& c = it->second;
        bool same = c.device == st.st_dev && c.inode == st.st_ino &&
                    c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
        if (same && c.builtAt > st.st_mtim.tv_sec + 1)
            return &c.table;
    }
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
    if (!d)
        return nullptr;
    std::vector<std::string> names;
    while (dirent* e = readdir(d.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (!excluded.empty()) {
            HostPath full = dir / std::string(name);
            if (std::find(excluded.begin(), excluded.end(), full) != excluded.end())
                continue;
        }
        names.emplace_back(name);
    }
    if (tables_.size() >= MaxCachedTables && it == tables_.end())
        tables_.clear();
    Cached& c = tables_[key];
    c.table = NameTable(std::move(names));
    c.device = st.st_dev;
    c.inode = st.st_ino;
    c.mtime = st.st_mtim;
    c.builtAt = time(nullptr);
    return &c.table;
}

void NameTableCache::Invalidate(const HostPath& dir) {
    tables_.erase(dir.string());
}

}  // namespace kx
