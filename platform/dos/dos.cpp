// The drive map, the extra drive for places outside it, path resolution, current directories.
#include "platform/dos/dos.h"

#include <algorithm>
#include <system_error>

#include "platform/dos/dos_internal.h"
#include "platform/dos/host_drive.h"
#include "platform/dos/short_name.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// A current directory is at most 66 characters with drive and root ("C:\" + 63), as DOS
// keeps it in a 67-byte field.
constexpr std::size_t MaxDirectoryLength = 66;

// The letter must already be an upper-case A to Z: 'a' would give 32, beyond the 26 drives.
std::size_t Index(char letter) {
    return static_cast<std::size_t>(letter - 'A');
}

char UpperLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Whether an absolute path string is already in normal form: no ".", "..", empty parts or
// trailing slash. Most paths are, and normalising costs more than all else of a lookup.
bool IsNormal(const std::string& s) {
    if (s.empty() || s[0] != '/')
        return false;
    if (s.size() == 1)
        return true;
    if (s.back() == '/')
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '/')
            continue;
        std::size_t next = s.find('/', i + 1);
        std::string_view part(s.data() + i + 1, (next == std::string::npos ? s.size() : next) - i - 1);
        // In "/a//b" the slash at index 2 is followed by an empty part, so the string is not
        // normal.
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    return true;
}

HostPath Absolute(const HostPath& p) {
    if (IsNormal(p.native()))
        return p;
    HostPath abs = p;
    if (abs.is_relative()) {
        std::error_code ec;
        abs = std::filesystem::current_path(ec) / abs;
    }
    // Works on the text alone, so the path need not exist and symbolic links are left as they are.
    abs = abs.lexically_normal();
    std::string s = abs.string();
    // lexically_normal keeps a trailing slash. It has to go, because parent_path of "/a/b/" would
    // be "/a/b" and not "/a".
    if (s.size() > 1 && s.back() == '/')
        abs = s.substr(0, s.size() - 1);
    return abs;
}

// Both in normal form (or the same path); a path is inside itself.
bool Inside(const HostPath& path, const HostPath& root) {
    const std::string& p = path.native();
    const std::string& r = root.native();
    if (IsNormal(p) && IsNormal(r)) {
        if (r == "/")
            return true;
        // The character after the prefix must be a slash, or "/home/user2" would count as inside
        // "/home/user".
        return p.size() >= r.size() && p.compare(0, r.size(), r) == 0 &&
               (p.size() == r.size() || p[r.size()] == '/');
    }
    HostPath rel = path.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

// Compares whole components, not characters: "/srv/data/a" and "/srv/data2" share "/srv". With
// nothing in common the result is the root.
HostPath CommonAncestor(const HostPath& a, const HostPath& b) {
    HostPath out;
    auto ia = a.begin(), ib = b.begin();
    for (; ia != a.end() && ib != b.end() && *ia == *ib; ++ia, ++ib) out /= *ia;
    return out.empty() ? HostPath("/") : out;
}

// Lists the system trees that a drive rooted at root should leave out, except those holding a
// place in keep. For root "/" and the place "/run/media/x" that is /proc, /sys and /dev, while
// /run stays in.
std::vector<HostPath> PseudoInside(const HostPath& root, const std::vector<HostPath>& keep) {
    std::vector<HostPath> out;
    for (const char* pseudo : {"/proc", "/sys", "/dev", "/run"}) {
        HostPath p(pseudo);
        if (p == root || !Inside(p, root))
            continue;
        bool needed =
            std::any_of(keep.begin(), keep.end(), [&](const HostPath& k) { return Inside(k, p); });
        if (!needed)
            out.push_back(p);
    }
    return out;
}

}  // namespace

std::size_t DosDirectoryLength(const DrivePath& components, std::size_t count) {
    // Three for drive, colon and root, then a separator before each name but the first: DATA and
    // TEXT make 3 + 4 + 1 + 4 = 12, the length of "C:\DATA\TEXT".
    std::size_t length = 3;
    for (std::size_t i = 0; i < count && i < components.size(); ++i) {
        length += components[i].size() + (i > 0 ? 1 : 0);
    }
    return length;
}

bool DosDirectoryTooLong(const DrivePath& components, std::size_t count) {
    return DosDirectoryLength(components, count) > MaxDirectoryLength;
}

DosPath JoinDrivePath(char drive, const DrivePath& components) {
    DosPath out{drive, ':', '\\'};
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            out += '\\';
        out += components[i];
    }
    return out;
}

// The order of the steps matters. Host and image drives come first, since a shared letter can only
// copy a slot that exists; the extra drive waits until the free letters are known; the starting
// directory comes last, because it may lie on the extra drive.
Dos::Dos(const MachineProfile& profile, const DosStartup& startup) : profile_(profile) {
    for (std::size_t i = 0; i < 26; ++i) {
        const DriveSpec& spec = profile_.drives[i];
        char letter = static_cast<char>('A' + i);
        auto slot = std::make_unique<DriveSlot>();
        slot->physical = letter;
        if (spec.kind == DriveSpec::Kind::Host) {
            auto host = std::make_shared<HostDrive>(spec.hostDir, spec.excluded, spec.label,
                                                    spec.wideLinks);
            // A plain pointer to the object that slot->drive keeps alive. HostToDrive uses it and
            // passes over slots that have none.
            slot->host = host.get();
            slot->drive = host;
        } else if (spec.kind == DriveSpec::Kind::Image) {
            std::unique_ptr<Drive> image;
            if (startup.imageDrives)
                image = startup.imageDrives(letter, spec);
            // An image that could not be provided still keeps its letter, so DriveExists answers
            // yes for it.
            if (!image)
                image = std::make_unique<NotReadyDrive>(spec.label);
            slot->drive = std::move(image);
        } else {
            continue;
        }
        drives_[i] = std::move(slot);
    }
    // A drive that is the same physical drive as another shares its drive object.
    for (std::size_t i = 0; i < 26; ++i) {
        const DriveSpec& spec = profile_.drives[i];
        if (spec.kind != DriveSpec::Kind::SameAs || !drives_[Index(spec.sameAs)])
            continue;
        // Copying the slot shares the drive object and also keeps the other letter in physical,
        // which is how PhysicalDrive and HostToDrive recognise a shared drive.
        auto slot = std::make_unique<DriveSlot>(*drives_[Index(spec.sameAs)]);
        drives_[i] = std::move(slot);
    }
    // The boot drive comes first, then the first existing letter from C upwards, then A. C is the
    // last resort even if no such drive exists.
    currentDrive_ = DriveExists(profile_.bootDrive) ? profile_.bootDrive : 0;
    for (char c = 'C'; !currentDrive_ && c <= 'Z'; ++c) {
        if (DriveExists(c))
            currentDrive_ = c;
    }
    if (!currentDrive_)
        currentDrive_ = DriveExists('A') ? 'A' : 'C';

    std::error_code ec;
    HostPath cwd = startup.hostCwd.empty() ? std::filesystem::current_path(ec) : startup.hostCwd;
    cwd = Absolute(cwd.empty() ? HostPath("/") : cwd);
    SetUpExtraDrive(startup, cwd);
    // A host directory without a DOS path of legal length changes nothing: the drive chosen above
    // stays current, at its root.
    if (auto where = HostToDrive(cwd);
        where && !DosDirectoryTooLong(where->second, where->second.size())) {
        currentDrive_ = where->first;
        currentDirs_[Index(where->first)] = where->second;
    }
    InitStandardHandles();
}

Dos::~Dos() {
    // A printout still open is finished, as DOS flushes a program's handles when it ends.
    for (auto& file : handles_) {
        if (file)
            EndPrintJob(*file);
    }
    FinishPrintJobs();
}

// Gathers the folders that no mapped drive reaches and mounts a single drive at their common
// ancestor. If only "/opt/app" and "/opt/data" are out of reach, the drive's root is "/opt".
// Folders already reachable do not widen it.
void Dos::SetUpExtraDrive(const DosStartup& startup, const HostPath& cwd) {
    auto reachable = [&](const HostPath& p) {
        auto where = HostToDrive(p);
        // A folder that a drive does hold, but only under a path longer than DOS allows, counts as
        // unreachable; a root nearer to it makes the path shorter.
        return where && !DosDirectoryTooLong(where->second, where->second.size());
    };
    std::vector<HostPath> need;
    if (startup.programDir) {
        HostPath program = Absolute(*startup.programDir);
        if (!reachable(program))
            need.push_back(program);
    }
    if (!reachable(cwd))
        need.push_back(cwd);
    for (const HostPath& place : startup.places) {
        HostPath p = Absolute(place);
        // A file, or a name still to be made: its folder is what the drive must hold.
        std::error_code ec;
        if (!std::filesystem::is_directory(p, ec))
            p = p.parent_path();
        if (!reachable(p))
            need.push_back(p);
    }
    if (need.empty())
        return;
    HostPath root = need[0];
    for (std::size_t i = 1; i < need.size(); ++i) root = CommonAncestor(root, need[i]);
    char letter = 0;
    // Searches from Z down to D, so the letter stays clear of the low ones. If all are taken there
    // is no extra drive, and these places remain without a usable DOS path.
    for (char c = 'Z'; c >= 'D' && !letter; --c) {
        if (!DriveExists(c))
            letter = c;
    }
    if (!letter)
        return;
    // The needed folders are passed along so that none of them ends up in an excluded tree, where
    // HostToDrive would refuse it.
    auto host = std::make_shared<HostDrive>(root, PseudoInside(root, need), std::string());
    auto slot = std::make_unique<DriveSlot>();
    slot->physical = letter;
    slot->host = host.get();
    slot->drive = host;
    drives_[Index(letter)] = std::move(slot);
    extraDrive_ = letter;
}

// Collects the drives whose root holds the path, orders them by depth and returns the first that
// can express it in DOS names. The path must be absolute and normal, as Absolute leaves it.
std::optional<std::pair<char, DrivePath>> Dos::HostToDrive(const HostPath& absolute) {
    std::vector<std::pair<std::size_t, char>> candidates;  // depth of the root, letter
    for (std::size_t i = 0; i < 26; ++i) {
        const DriveSlot* slot = drives_[i].get();
        // A letter sharing another's drive has a different physical letter and is skipped, so a
        // folder is reported under the original letter.
        if (!slot || !slot->host || slot->physical != static_cast<char>('A' + i))
            continue;
        const HostPath& root = slot->host->Root();
        if (!Inside(absolute, root))
            continue;
        const auto& excluded = slot->host->Excluded();
        if (std::any_of(excluded.begin(), excluded.end(),
                        [&](const HostPath& e) { return Inside(absolute, e); })) {
            continue;
        }
        // Every candidate holds the path, so the longer root is the deeper one.
        candidates.emplace_back(root.native().size(), static_cast<char>('A' + i));
    }
    // The deepest root gives the shortest DOS path.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        // Roots "/dos" and "/dos/work" both hold "/dos/work/a"; the second is longer and goes
        // first. On equal length the lower letter wins, which keeps the answer stable.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& [depth, letter] : candidates) {
        HostDrive* host = drives_[Index(letter)]->host;
        const std::string& a = absolute.native();
        const std::string& r = host->Root().native();
        // Cuts off the root and the slash after it: for "/srv/dos/x" under "/srv/dos" 9 characters
        // go and "x" remains. The root "/" is itself that slash, so only 1 goes. A path equal to
        // the root gives an empty rest.
        HostPath rel = IsNormal(a) && IsNormal(r)
                           ? HostPath(a.size() > r.size() ? a.substr(r == "/" ? 1 : r.size() + 1)
                                                          : std::string())
                           : absolute.lexically_relative(host->Root());
        auto path = host->FromHost(rel);
        // If this drive cannot name the path, the next shallower one gets its turn.
        if (path.ok())
            return std::make_pair(letter, std::move(path.value));
    }
    return std::nullopt;
}

DosVersionNumber Dos::DosVersion() const {
    return {profile_.dosMajor, profile_.dosMinor};
}

int Dos::MemorySizeKb() const {
    return profile_.conventionalKb;
}

char Dos::CurrentDrive() const {
    return currentDrive_;
}

DosError Dos::SetCurrentDrive(char letter) {
    letter = UpperLetter(letter);
    if (!DriveExists(letter))
        return DosInvalidDrive;
    // Only the existence of the letter is checked, not whether the drive is ready; that comes up
    // when the drive is used.
    currentDrive_ = letter;
    return DosOk;
}

char Dos::LastDrive() const {
    for (char c = 'Z'; c >= 'A'; --c) {
        if (DriveExists(c))
            return c;
    }
    return 0;
}

bool Dos::DriveExists(char letter) const {
    letter = UpperLetter(letter);
    return letter >= 'A' && letter <= 'Z' && drives_[Index(letter)] != nullptr;
}

std::string Dos::DriveLetters() const {
    std::string out;
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (DriveExists(c))
            out += c;
    }
    return out;
}

Drive* Dos::GetDrive(char letter) {
    // Letter 0 stands for the current drive, here and in the other lookups written this way.
    letter = letter ? UpperLetter(letter) : currentDrive_;
    return DriveExists(letter) ? drives_[Index(letter)]->drive.get() : nullptr;
}

char Dos::PhysicalDrive(char letter) const {
    letter = letter ? UpperLetter(letter) : currentDrive_;
    return DriveExists(letter) ? drives_[Index(letter)]->physical : 0;
}

// Keeps two failures apart for its callers: a letter that does not exist gives DosInvalidDrive, a
// drive that cannot be used now gives the error from CheckReady.
DosResult<Drive*> Dos::ReadyDrive(char letter) {
    Drive* drive = GetDrive(letter);
    if (!drive)
        return {nullptr, DosInvalidDrive};
    if (DosError e = drive->CheckReady())
        return {nullptr, e};
    return {drive, DosOk};
}

DosResult<DiskSpace> Dos::FreeSpace(char letter) {
    auto drive = ReadyDrive(letter);
    if (!drive.ok())
        return {{}, drive.error};
    return drive.value->FreeSpace();
}

DosResult<std::string> Dos::VolumeLabel(char letter) {
    auto drive = ReadyDrive(letter);
    if (!drive.ok())
        return {{}, drive.error};
    return {drive.value->VolumeLabel(), DosOk};
}

// Turns a DOS path into a drive letter and full components by text alone, without asking the drive
// whether anything exists. With C:\DATA current, "..\TEXT" becomes drive C with the one component
// TEXT.
DosResult<ResolvedPath> Dos::Resolve(std::string_view path) {
    ResolvedPath r;
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        r.drive = UpperLetter(rest[0]);
        rest.remove_prefix(2);
    } else {
        r.drive = currentDrive_;
    }
    if (!DriveExists(r.drive))
        return {{}, DosInvalidDrive};
    // Each drive has its own current directory, so "D:FILE" starts from that of D even while C is
    // current.
    if (rest.empty() || !IsSeparator(rest[0]))
        r.components = currentDirs_[Index(r.drive)];
    // Split at '\' and '/'; "." stays, ".." climbs but never above the root.
    std::vector<std::string_view> parts;
    // The <= lets a trailing separator yield one more, empty part. In "A\" the name A is therefore
    // not the last part and lastAsGiven stays empty, which marks the path as a directory.
    for (std::size_t start = 0; start <= rest.size();) {
        std::size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        parts.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        bool last = i + 1 == parts.size();
        std::string_view part = parts[i];
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!r.components.empty())
                r.components.pop_back();
            continue;
        }
        auto name = NormalizeDosName(part, last);
        // A bad name in the middle means the way there is wrong; a bad last name only means that
        // no such file can exist.
        if (!name)
            return {{}, last ? DosFileNotFound : DosPathNotFound};
        r.components.push_back(*name);
        if (last) {
            r.lastAsGiven = *CutDosName(part, true);
            r.isDevice = !HasWildcards(*name) && IsDeviceName(*name);
        }
    }
    // The last name does not count towards the directory limit. A filled lastAsGiven means there
    // is at least one component, so the subtraction cannot wrap around.
    if (!r.lastAsGiven.empty() && DosDirectoryTooLong(r.components, r.components.size() - 1)) {
        return {{}, DosPathNotFound};
    }
    return {std::move(r), DosOk};
}

DosResult<DosPath> Dos::FullPath(std::string_view path) {
    auto r = Resolve(path);
    if (!r.ok())
        return {{}, r.error};
    return {JoinDrivePath(r.value.drive, r.value.components), DosOk};
}

DosResult<DosPath> Dos::CurrentDirectory(char letter) {
    letter = letter ? UpperLetter(letter) : currentDrive_;
    if (!DriveExists(letter))
        return {{}, DosInvalidDrive};
    // Leaves out drive, colon and root, so the root directory comes back as an empty string.
    return {JoinDrivePath(letter, currentDirs_[Index(letter)]).substr(3), DosOk};
}

DosResult<DosPath> Dos::CurrentDirectoryPath(char letter) {
    letter = letter ? UpperLetter(letter) : currentDrive_;
    if (!DriveExists(letter))
        return {{}, DosInvalidDrive};
    return {JoinDrivePath(letter, currentDirs_[Index(letter)]), DosOk};
}

DosError Dos::ChangeDirectory(std::string_view path) {
    auto r = Resolve(path);
    // For a directory change a bad last name is part of the path too, so both errors become
    // DosPathNotFound.
    if (!r.ok())
        return r.error == DosFileNotFound ? DosPathNotFound : r.error;
    if (r.value.isDevice)
        return DosPathNotFound;
    auto drive = ReadyDrive(r.value.drive);
    if (!drive.ok())
        return drive.error;
    DrivePath& comps = r.value.components;
    if (DosDirectoryTooLong(comps, comps.size()))
        return DosPathNotFound;
    // The root has no entry to look up and is accepted as soon as the drive is ready.
    if (!comps.empty()) {
        auto entry = drive.value->StatKind(comps);
        if (!entry.ok())
            return entry.error == DosFileNotFound ? DosPathNotFound : entry.error;
        if (!(entry.value.attributes & AttrDirectory))
            return DosPathNotFound;
        // Stores the short name the drive reports for the entry, not the spelling the caller used.
        comps.back() = entry.value.shortName;
    }
    // Sets the directory of the drive named in the path and leaves the current drive alone.
    currentDirs_[Index(r.value.drive)] = comps;
    return DosOk;
}

DosResult<HostPath> Dos::DosToHost(std::string_view path) {
    auto r = Resolve(path);
    if (!r.ok())
        return {{}, r.error};
    if (r.value.isDevice) {
        // rfind from position 0 is a prefix test, so "NUL.TXT" matches as well as "NUL". Other
        // devices have no host path here and are refused.
        if (UpperCaseGerman(r.value.components.back()).rfind("NUL", 0) == 0) {
            return {"/dev/null", DosOk};
        }
        return {{}, DosAccessDenied};
    }
    auto drive = ReadyDrive(r.value.drive);
    if (!drive.ok())
        return {{}, drive.error};
    DrivePath comps = r.value.components;
    // Resolve normalised the last name; the drive gets it as given instead, while the folders
    // before it keep their normalised form.
    if (!r.value.lastAsGiven.empty())
        comps.back() = r.value.lastAsGiven;
    return drive.value->ToHost(comps);
}

DosResult<DosPath> Dos::ExpectHostName(const HostPath& hostPath) {
    const HostPath absolute = Absolute(hostPath);
    // Only the parent folder has to lie on a drive. The last name goes to ExpectLongName, which
    // supplies its short form.
    auto where = HostToDrive(absolute.parent_path());
    if (!where)
        return {{}, DosPathNotFound};
    HostDrive* drive = drives_[Index(where->first)]->host;
    auto shortName = drive->ExpectLongName(where->second, absolute.filename().native());
    if (!shortName.ok())
        return {{}, shortName.error};
    DrivePath comps = std::move(where->second);
    comps.push_back(std::move(shortName.value));
    if (DosDirectoryTooLong(comps, comps.size() - 1))
        return {{}, DosPathNotFound};
    return {JoinDrivePath(where->first, comps), DosOk};
}

DosResult<DosPath> Dos::HostToDos(const HostPath& hostPath) {
    auto where = HostToDrive(Absolute(hostPath));
    if (!where)
        return {{}, DosPathNotFound};
    const DrivePath& comps = where->second;
    // The last component may be a file, so only the folders before it are measured. The test for
    // empty keeps size() - 1 from wrapping when the path is a drive's root.
    if (!comps.empty() && DosDirectoryTooLong(comps, comps.size() - 1)) {
        return {{}, DosPathNotFound};
    }
    return {JoinDrivePath(where->first, comps), DosOk};
}

}  // namespace kx
