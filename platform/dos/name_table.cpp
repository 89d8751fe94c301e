// Building the short names of a host directory and keeping the tables while they are valid.
#include "platform/dos/name_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos/short_name.h"

namespace kx {
namespace {

// A whole-drive walk visits every folder once; keeping more would only cost memory.
constexpr std::size_t MaxCachedTables = 512;
// Longer than any file system's time stamp granularity (a kernel tick at most).
constexpr int64_t TrustAfterNs = 50'000'000;
// How long a checked table serves lookups of names it holds without a new look.
constexpr int64_t RecentNs = 200'000'000;
// How many rounds of an alias are still recognised after a clash went away.
constexpr int RememberedRounds = 4;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

int64_t Ns(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Ns(now);
}

int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return Ns(now);
}

bool Inside(const std::string& path, const std::string& root) {
    return root == "/" || (path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
                           (path.size() == root.size() || path[root.size()] == '/'));
}

struct Claim {
    std::size_t index;
    int64_t born;
};

}  // namespace

NameTable::NameTable(std::vector<std::string> hostNames, const BirthOf& born)
    : NameTable(
          [&] {
              std::vector<NameEntry> entries;
              entries.reserve(hostNames.size());
              for (std::string& n : hostNames) entries.push_back({{}, std::move(n), 0, false});
              return entries;
          }(),
          born) {}

NameTable::NameTable(std::vector<NameEntry> entries, const BirthOf& born)
    : entries_(std::move(entries)) {
    std::sort(entries_.begin(), entries_.end(),
              [](const NameEntry& a, const NameEntry& b) { return a.hostName < b.hostName; });
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const NameEntry& a, const NameEntry& b) {
                                   return a.hostName == b.hostName;
                               }),
                   entries_.end());
    // Of names in a clash the older file wins; without a birth time the host name decides.
    auto byAge = [&](std::vector<Claim>& claims) {
        for (Claim& c : claims) c.born = born ? born(entries_[c.index].hostName) : 0;
        std::sort(claims.begin(), claims.end(), [&](const Claim& a, const Claim& b) {
            if (a.born != b.born)
                return a.born < b.born;
            return entries_[a.index].hostName < entries_[b.index].hostName;
        });
    };

    // Plain names first, so that no alias takes the name of a file that has it by right.
    // Names are grouped by sorting rather than in hash maps: a folder is read in full far
    // more often than it holds a clash.
    std::vector<std::size_t> needAlias;
    std::vector<std::size_t> plain;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (auto name = PlainShortName(entries_[i].hostName)) {
            entries_[i].shortName = std::move(*name);
            plain.push_back(i);
        } else {
            needAlias.push_back(i);
        }
    }
    auto byShortName = [this](std::size_t a, std::size_t b) {
        return entries_[a].shortName < entries_[b].shortName;
    };
    std::sort(plain.begin(), plain.end(), byShortName);
    std::vector<std::size_t> plainOwners;  // one entry per plain name, sorted by it
    for (std::size_t g = 0; g < plain.size();) {
        std::size_t h = g + 1;
        while (h < plain.size() && entries_[plain[h]].shortName == entries_[plain[g]].shortName)
            ++h;
        if (h - g == 1) {
            plainOwners.push_back(plain[g]);
        } else {
            std::vector<Claim> claims;
            for (std::size_t k = g; k < h; ++k) claims.push_back({plain[k], 0});
            byAge(claims);
            for (const Claim& c : claims) entries_[c.index].dependent = true;
            for (std::size_t k = 1; k < claims.size(); ++k) {
                entries_[claims[k].index].shortName.clear();
                needAlias.push_back(claims[k].index);
            }
            plainOwners.push_back(claims[0].index);
        }
        g = h;
    }
    auto plainOwnerOf = [&](const std::string& name) -> const std::size_t* {
        auto pos = std::lower_bound(
            plainOwners.begin(), plainOwners.end(), name,
            [this](std::size_t i, const std::string& n) { return entries_[i].shortName < n; });
        return pos != plainOwners.end() && entries_[*pos].shortName == name ? &*pos : nullptr;
    };

    // Aliases: one that nobody else claims is taken at once; the rest go by age.
    std::vector<std::pair<std::string, std::size_t>> aliases;
    aliases.reserve(needAlias.size());
    for (std::size_t i : needAlias) aliases.emplace_back(AliasName(entries_[i].hostName), i);
    std::sort(aliases.begin(), aliases.end());
    std::vector<Claim> clashing;
    for (std::size_t g = 0; g < aliases.size();) {
        std::size_t h = g + 1;
        while (h < aliases.size() && aliases[h].first == aliases[g].first) ++h;
        const std::size_t* plainOwner = plainOwnerOf(aliases[g].first);
        if (h - g == 1 && !plainOwner) {
            entries_[aliases[g].second].shortName = std::move(aliases[g].first);
        } else {
            if (plainOwner)
                entries_[*plainOwner].dependent = true;
            for (std::size_t k = g; k < h; ++k) {
                entries_[aliases[k].second].dependent = true;
                clashing.push_back({aliases[k].second, 0});
            }
        }
        g = h;
    }
    if (!clashing.empty()) {
        std::unordered_set<std::string> owner;
        for (const NameEntry& e : entries_) {
            if (!e.shortName.empty())
                owner.insert(e.shortName);
        }
        byAge(clashing);
        for (const Claim& c : clashing) {
            NameEntry& e = entries_[c.index];
            for (int round = 0;; ++round) {
                std::string alias = AliasName(e.hostName, round);
                if (owner.insert(alias).second) {
                    e.shortName = std::move(alias);
                    break;
                }
            }
        }
    }

    // entries_ is in host-name order here: sorting it by short name through a permutation
    // gives the host-name index as that permutation's inverse.
    std::vector<std::size_t> order(entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), byShortName);
    std::vector<NameEntry> sorted;
    sorted.reserve(entries_.size());
    byHost_.resize(entries_.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        sorted.push_back(std::move(entries_[order[k]]));
        byHost_[order[k]] = k;
    }
    entries_ = std::move(sorted);
}

const NameEntry* NameTable::FindExact(std::string_view upperShortName) const {
    auto pos = std::lower_bound(
        entries_.begin(), entries_.end(), upperShortName,
        [](const NameEntry& e, std::string_view name) { return e.shortName < name; });
    return pos != entries_.end() && pos->shortName == upperShortName ? &*pos : nullptr;
}

const NameEntry* NameTable::FindShort(std::string_view upperShortName) const {
    if (const NameEntry* e = FindExact(upperShortName))
        return e;
    // A name handed out before the folder changed still leads to its file: a case twin or a
    // clashing name whose rival went away has its plain name or an earlier round now.
    if (upperShortName.find('~') == std::string_view::npos)
        return nullptr;
    for (const NameEntry& e : entries_) {
        if (AliasRoundOf(upperShortName, e.hostName, RememberedRounds) >= 0)
            return &e;
    }
    return nullptr;
}

const NameEntry* NameTable::FindHost(std::string_view hostName) const {
    auto pos = std::lower_bound(
        byHost_.begin(), byHost_.end(), hostName,
        [this](std::size_t i, std::string_view name) { return entries_[i].hostName < name; });
    return pos != byHost_.end() && entries_[*pos].hostName == hostName ? &entries_[*pos] : nullptr;
}

std::string NameTable::ShortNameFor(std::string_view hostName) const {
    if (const NameEntry* e = FindHost(hostName))
        return e->shortName;
    // A plain name held by another's alias would still be this name's by right.
    if (auto plain = PlainShortName(hostName)) {
        const NameEntry* holder = FindExact(*plain);
        if (!holder || !PlainShortName(holder->hostName))
            return *plain;
    }
    for (int round = 0;; ++round) {
        std::string alias = AliasName(hostName, round);
        if (!FindExact(alias))
            return alias;
    }
}

bool NameTable::Insert(const std::string& hostName, uint8_t type) {
    if (FindHost(hostName))
        return true;
    auto plain = PlainShortName(hostName);
    std::string shortName = plain ? *plain : AliasName(hostName);
    if (FindExact(shortName))
        return false;
    // Put in place rather than sorted again: a program that fills a folder adds one name at a
    // time, and sorting every time made that quadratic.
    auto at = std::lower_bound(
        entries_.begin(), entries_.end(), shortName,
        [](const NameEntry& e, const std::string& name) { return e.shortName < name; });
    const std::size_t index = static_cast<std::size_t>(at - entries_.begin());
    entries_.insert(at, {std::move(shortName), hostName, type, false});
    for (std::size_t& i : byHost_) i += i >= index ? 1 : 0;
    auto hostAt = std::lower_bound(
        byHost_.begin(), byHost_.end(), hostName,
        [this](std::size_t i, const std::string& name) { return entries_[i].hostName < name; });
    byHost_.insert(hostAt, index);
    return true;
}

bool NameTable::Erase(std::string_view hostName) {
    const NameEntry* e = FindHost(hostName);
    if (!e)
        return true;
    if (e->dependent)
        return false;
    const auto index = static_cast<std::size_t>(e - entries_.data());
    byHost_.erase(std::find(byHost_.begin(), byHost_.end(), index));
    for (std::size_t& i : byHost_) i -= i > index ? 1 : 0;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

NameTableCache::NameTableCache(LinkPolicy links) : links_(std::move(links)) {}

const NameTable* NameTableCache::Get(const HostPath& dir, const std::vector<HostPath>& excluded,
                                     struct stat* seen, Check check) {
    int64_t now = MonotonicNs();
    const std::string& key = dir.native();
    auto it = tables_.find(key);
    if (check == Check::Recent && it != tables_.end() && it->second.trusted &&
        now - it->second.checkedAt < RecentNs) {
        if (seen) {
            *seen = {};
            seen->st_dev = it->second.device;
            seen->st_ino = it->second.inode;
            seen->st_mode = S_IFDIR;
        }
        return &it->second.table;
    }
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        return nullptr;
    if (seen)
        *seen = st;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    if (it != tables_.end()) {
        Cached& c = it->second;
        bool same = c.device == st.st_dev && c.inode == st.st_ino &&
                    c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec;
        // Reading the folder again while our own changes go on would give an untrusted table
        // once more, and a program filling a folder would read it once per file; it is read
        // again once the folder has been quiet for the moment that makes a reading trusted.
        bool ownChangesOnly = c.ownStamp && NowNs() - Ns(c.mtime) <= TrustAfterNs;
        if (same && (c.trusted || ownChangesOnly)) {
            c.checkedAt = now;
            return &c.table;
        }
    }
    int64_t readAt = NowNs();
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
    if (!d)
        return nullptr;
    int dfd = dirfd(d.get());
    std::string realRoot = links_.realRoot.string();
    bool checkInside = !links_.wideLinks && !realRoot.empty() && realRoot != "/";
    std::vector<NameEntry> names;
    while (dirent* e = readdir(d.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (!excluded.empty()) {
            HostPath full = dir / std::string(name);
            if (std::find(excluded.begin(), excluded.end(), full) != excluded.end())
                continue;
        }
        uint8_t type = e->d_type;
        if (type == DT_UNKNOWN) {
            // File systems that do not say in the listing.
            struct stat own {};
            if (fstatat(dfd, e->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISLNK(own.st_mode)   ? DT_LNK
                   : S_ISDIR(own.st_mode) ? DT_DIR
                   : S_ISREG(own.st_mode) ? DT_REG
                                          : DT_UNKNOWN;
        }
        if (type == DT_LNK) {
            struct stat target {};
            // A dangling link is no file at all.
            if (fstatat(dfd, e->d_name, &target, 0) != 0)
                continue;
            if (type == DT_LNK && checkInside) {
                std::unique_ptr<char, decltype(&free)> real(
                    realpath((dir / std::string(name)).c_str(), nullptr), &free);
                if (!real || !Inside(real.get(), realRoot))
                    continue;
            }
        }
        names.push_back({{}, std::string(name), type, false});
    }
    auto born = [dfd](const std::string& name) -> int64_t {
        struct statx sx {};
        if (statx(dfd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_INO, &sx) != 0)
            return 0;
        if (sx.stx_mask & STATX_BTIME)
            return static_cast<int64_t>(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec;
        return 0;
    };
    NameTable table(std::move(names), born);
    if (tables_.size() >= MaxCachedTables && it == tables_.end())
        tables_.clear();
    Cached& c = tables_[key];
    c.table = std::move(table);
    c.device = st.st_dev;
    c.inode = st.st_ino;
    c.mtime = st.st_mtim;
    c.ownStamp = false;
    c.trusted = readAt - Ns(st.st_mtim) > TrustAfterNs;
    c.checkedAt = now;
    return &c.table;
}

void NameTableCache::Invalidate(const HostPath& dir) {
    tables_.erase(dir.native());
}

void NameTableCache::Restamp(const HostPath& dir, Cached& c) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
        tables_.erase(dir.string());
        return;
    }
    c.mtime = st.st_mtim;
    c.ownStamp = true;
}

void NameTableCache::Added(const HostPath& dir, const std::string& hostName, uint8_t type) {
    auto it = tables_.find(dir.string());
    if (it == tables_.end())
        return;
    if (!it->second.table.Insert(hostName, type)) {
        tables_.erase(it);
        return;
    }
    Restamp(dir, it->second);
}

void NameTableCache::Removed(const HostPath& dir, const std::string& hostName) {
    auto it = tables_.find(dir.string());
    if (it == tables_.end())
        return;
    if (!it->second.table.Erase(hostName)) {
        tables_.erase(it);
        return;
    }
    Restamp(dir, it->second);
}

}  // namespace kx
