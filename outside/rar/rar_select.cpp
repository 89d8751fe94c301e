// Name selection with DOS wildcards over long names, and the update rules of a, u, f and m.
#include "outside/rar/rar_select.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/text/text.h"

namespace kx::rar {
namespace {

// Iterative '*'/'?' matching with one backtrack point: linear enough for names.
bool Glob(std::string_view p, std::string_view s) {
    std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
    while (si < s.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
            ++pi;
            ++si;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            si = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

std::string_view LastComponent(std::string_view path) {
    std::size_t slash = path.find_last_of('\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool MatchEntryName(std::string_view pattern, std::string_view name) {
    const std::string p = UpperCaseGerman(pattern);
    const std::string n = UpperCaseGerman(name);
    if (p == "*" || p == "*.*")
        return true;
    if (Glob(p, n))
        return true;
    // "NAME.*" also takes "NAME", as DOS's own search does.
    return p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0 &&
           n.find('.') == std::string::npos && Glob(std::string_view(p).substr(0, p.size() - 2), n);
}

bool SelectsEntry(const std::vector<DosPath>& names, std::string_view entryPath) {
    if (names.empty())
        return true;
    for (const DosPath& name : names) {
        std::string_view pattern = name;
        // A leading backslash anchors the name at the archive's top.
        const bool anchored = !pattern.empty() && pattern.front() == '\\';
        while (!pattern.empty() && pattern.front() == '\\') pattern.remove_prefix(1);
        if (!anchored && pattern.find('\\') == std::string_view::npos) {
            if (MatchEntryName(pattern, LastComponent(entryPath)))
                return true;
        } else if (MatchEntryName(pattern, entryPath)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ExtractComponents(RarCommand command, const RarSwitches& switches,
                                           std::string_view entryName, bool unixName) {
    std::vector<std::string> parts = SafeEntryComponents(entryName, unixName);
    if ((command == RarCommand::ExtractFlat || switches.excludePaths) && parts.size() > 1) {
        parts.erase(parts.begin(), parts.end() - 1);
    }
    return parts;
}

namespace {

// DOS times compare as numbers: date in the high word, time in the low word. Within the same
// two seconds the exact times decide where both sides have one, so a file changed a moment
// after it was archived is still taken.
bool IsNewer(const StoredEntry& file, const StoredEntry& entry) {
    if (file.dosTime != entry.dosTime)
        return file.dosTime > entry.dosTime;
    return file.withinDosTime >= 0 && entry.withinDosTime >= 0 &&
           file.withinDosTime > entry.withinDosTime;
}

}  // namespace

UpdateChoice ChooseUpdates(RarCommand command, const RarSwitches& switches,
                           const std::vector<StoredEntry>& stored,
                           const std::vector<StoredEntry>& candidates) {
    const bool freshen = command == RarCommand::Freshen || switches.freshenOnly;
    const bool onlyNewer = freshen || command == RarCommand::Update || switches.updateNewer;
    std::unordered_map<std::string, std::size_t> exact;
    std::unordered_multimap<std::string, std::size_t> folded;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        exact.emplace(stored[i].path, i);
        folded.emplace(UpperCaseGerman(stored[i].path), i);
    }
    std::unordered_set<std::string> candidateNames;
    for (const StoredEntry& c : candidates) candidateNames.insert(c.path);
    UpdateChoice choice;
    choice.replace.assign(stored.size(), false);
    choice.replacedBy.assign(stored.size(), NoCandidate);
    choice.add.assign(candidates.size(), false);
    std::unordered_set<std::string> taken;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        // The same file named twice on the line goes in once.
        if (!taken.insert(candidates[c].path).second)
            continue;
        std::size_t match = NoCandidate;
        if (auto it = exact.find(candidates[c].path); it != exact.end()) {
            match = it->second;
        } else {
            auto [from, to] = folded.equal_range(UpperCaseGerman(candidates[c].path));
            for (auto it = from; it != to && match == NoCandidate; ++it) {
                if (!candidateNames.count(stored[it->second].path) &&
                    choice.replacedBy[it->second] == NoCandidate) {
                    match = it->second;
                }
            }
        }
        if (match == NoCandidate) {
            choice.add[c] = !freshen;
            continue;
        }
        const bool take = !onlyNewer || IsNewer(candidates[c], stored[match]);
        if (take && choice.replacedBy[match] == NoCandidate) {
            choice.replace[match] = true;
            choice.replacedBy[match] = c;
            choice.add[c] = true;
        }
    }
    return choice;
}

}  // namespace kx::rar
