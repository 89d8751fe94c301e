// The drive interface on a FAT12 disk: names, directories, attributes, free space, labels.
#include "platform/fat/fat_drive.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_time.h"
#include "platform/dos/host_drive.h"
#include "platform/dos/short_name.h"
#include "platform/fat/fat_file.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// Carries out the DOS file and directory operations on a FAT12 volume. A directory is read whole:
// its bytes are the raw 32-byte slots, its entries the parsed form, and both must be kept in step;
// a slot is free when marked 0xE5 or when it lies at or behind endOffset. Operations on a path go
// through ResolveDir, change slots in memory and write back the range they touched. New clusters
// reach the disk before the entry that names them, and an entry goes before its clusters are
// freed, so an interruption costs lost clusters rather than an entry on freed ones.
bool SlotFree(const FatDirectory& dir, std::size_t off) {
    return off >= dir.endOffset || dir.bytes[off] == 0xE5;
}

// The first run of `count` free slots, one that does not cross a sector when it can fit in
// one (so the short entry and its long-name slots go out in a single write).
std::optional<std::size_t> FindSlots(const FatDirectory& dir, std::size_t count) {
    std::size_t total = dir.bytes.size() / 32;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t start = 0; start + count <= total; ++start) {
            // A sector holds 16 slots. Three slots from slot 14 would cover 14 to 16 and cross
            // into the next sector, so the first pass moves on, to slot 16 if that is free; the
            // second pass takes any run. Runs of more than 16 slots cannot fit in one sector and
            // are not held to this.
            if (pass == 0 && count <= 16 && start / 16 != (start + count - 1) / 16)
                continue;
            bool free = true;
            for (std::size_t i = 0; i < count && free; ++i) free = SlotFree(dir, (start + i) * 32);
            if (free)
                return start * 32;
        }
    }
    return std::nullopt;
}

DosDateTime Now() {
    return ToDosDateTime(::time(nullptr));
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay whole. Names that differ
// in the case of an umlaut therefore count as different here, unlike in FindFatEntry.
std::string LowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

// Looks up by short name only. The pointer leads into dir.entries, so it must not be used after an
// entry is added to or removed from that directory.
const FatEntry* FindFatEntry(const FatDirectory& dir, std::string_view name) {
    std::string wanted = UpperCaseGerman(name);
    for (const FatEntry& e : dir.entries) {
        if (UpperCaseGerman(e.shortName) == wanted)
            return &e;
    }
    return nullptr;
}

// Takes the short name, attributes, time and cluster from `entry` and fills in its offsets and
// long name, so the caller can go on to open the file with it. The caller must have made sure that
// the short name is not yet in the directory.
DosError AddFatEntry(FatVolume& volume, FatDirectory& dir, FatEntry& entry,
                     std::string_view longName) {
    // The long-name slots carry a checksum of these 11 bytes, which ties them to their short
    // entry; the name must be final before they are made.
    std::string name11 = ToEntryName(entry.shortName);
    auto slots =
        longName.empty()
            ? std::vector<std::array<uint8_t, 32>>{}
            : LongNameSlots(longName,
                            LongNameChecksum(reinterpret_cast<const uint8_t*>(name11.data())));
    std::size_t count = slots.size() + 1;
    std::optional<std::size_t> at = FindSlots(dir, count);
    // The search starts over after each growth, since free slots at the old end may join the new
    // ones. The loop ends when a run fits or the directory cannot grow.
    while (!at) {
        if (DosError e = volume.GrowDirectory(dir))
            return e;
        at = FindSlots(dir, count);
    }
    std::size_t from = *at;
    // Never-used slots skipped on the way become deleted ones, or the end mark would hide the
    // new entry.
    std::size_t writeFrom = from;
    // With endOffset 448 and a run of three placed at 512, the slots at 448 and 480 get the
    // deleted mark and writing starts at 448 instead of 512. When the run fills a hole before
    // endOffset, nothing is skipped and this loop does not run.
    for (std::size_t off = dir.endOffset; off < from; off += 32) {
        dir.bytes[off] = 0xE5;
        writeFrom = std::min(writeFrom, off);
    }
    for (std::size_t i = 0; i < slots.size(); ++i)
        std::memcpy(&dir.bytes[from + i * 32], slots[i].data(), 32);
    // The long-name slots must lie directly before their short entry: two of them from 512 put the
    // entry at 576.
    entry.offset = from + slots.size() * 32;
    entry.lfnOffset = from;
    entry.longName = std::string(longName);
    FillEntry(&dir.bytes[entry.offset], entry);
    std::size_t end = entry.offset + 32;
    // A reused hole lies before the end, so the end only ever moves up.
    dir.endOffset = std::max(dir.endOffset, end);
    dir.entries.push_back(entry);
    return volume.WriteDirectory(dir, writeFrom, end);
}

// `entry` must be a copy and not an element of dir.entries, because the erase at the end moves the
// elements and callers still need its first cluster afterwards.
DosError RemoveFatEntry(FatVolume& volume, FatDirectory& dir, const FatEntry& entry) {
    // Slots in sectors before the short entry's go out first; those sharing its sector go
    // with it.
    for (std::size_t off = entry.lfnOffset; off < entry.offset; off += 32) dir.bytes[off] = 0xE5;
    // With long-name slots from 448 and the short entry at 544, the sector starts at 512: the
    // range 448 to 512 is written first, then the sector that holds the entry together with the
    // slot at 512.
    std::size_t entrySectorStart = entry.offset / 512 * 512;
    if (entry.lfnOffset < entrySectorStart) {
        if (DosError e = volume.WriteDirectory(dir, entry.lfnOffset, entrySectorStart))
            return e;
    }
    dir.bytes[entry.offset] = 0xE5;
    if (DosError e = volume.WriteDirectory(dir, entry.offset, entry.offset + 32))
        return e;
    // The offset identifies the entry, since it is unique within a directory.
    dir.entries.erase(std::remove_if(dir.entries.begin(), dir.entries.end(),
                                     [&](const FatEntry& x) { return x.offset == entry.offset; }),
                      dir.entries.end());
    return DosOk;
}

// The volume is built on *unit_, so unit_ must be declared before volume_ in the class: members
// are initialised in the order of their declaration.
FatDrive::FatDrive(std::shared_ptr<FloppyUnit> unit)
    : unit_(std::move(unit)), volume_(std::make_shared<FatVolume>(*unit_)) {}

DosError FatDrive::CheckReady() {
    return volume_->Mount();
}

// A disk that cannot be read and a disk without a label both give an empty string; a caller that
// must tell them apart needs CheckReady.
std::string FatDrive::VolumeLabel() {
    if (volume_->Mount() != DosOk)
        return {};
    auto root = volume_->ReadDirectory({});
    return root.ok() ? root.value.label : std::string();
}

// Walks down from the root one name at a time; an empty path gives the root itself. A read error
// on the last step is returned as the result, so callers check ok().
DosResult<FatDirectory> FatDrive::ResolveDir(const DrivePath& dir) {
    if (DosError e = volume_->Mount())
        return {{}, e};
    auto current = volume_->ReadDirectory({});
    for (const std::string& name : dir) {
        if (!current.ok())
            return current;
        const FatEntry* e = FindFatEntry(current.value, name);
        // Data clusters start at 2. A directory entry with a smaller number is refused, as 0
        // stands for the root and would lead the walk back there.
        if (!e || !(e->attributes & AttrDirectory) || e->firstCluster < 2)
            return {{}, DosPathNotFound};
        current = volume_->ReadDirectory({e->firstCluster});
    }
    return current;
}

DosResult<FatDrive::Found> FatDrive::Find(const DrivePath& path) {
    // The root has no entry of its own, so callers that accept it must handle the empty path
    // themselves, as Stat does.
    if (path.empty())
        return {{}, DosFileNotFound};
    auto dir = ResolveDir(DrivePath(path.begin(), path.end() - 1));
    if (!dir.ok())
        return {{}, dir.error};
    const FatEntry* e = FindFatEntry(dir.value, path.back());
    if (!e)
        return {{}, DosFileNotFound};
    // The entry is copied out beside its directory, so it stays valid when RemoveFatEntry takes it
    // off the directory's list.
    Found f{std::move(dir.value), *e};
    return {std::move(f), DosOk};
}

DirEntry FatDrive::ToDirEntry(const FatDirectory& dir, const FatEntry& e) const {
    DirEntry d;
    d.shortName = e.shortName;
    d.longName = e.longName.empty() ? Cp437ToUtf8(e.shortName, Cp437Mode::FileName) : e.longName;
    d.attributes = e.attributes;
    d.date = e.date;
    d.time = e.time;
    d.sizeBytes = (e.attributes & AttrDirectory) ? 0 : e.sizeBytes;
    // Directories are known by their first cluster, files by where their entry lies.
    d.inode = (e.attributes & AttrDirectory) && e.firstCluster >= 2
                  ? e.firstCluster
                  : (uint64_t{dir.ref.firstCluster} + 1) << 32 | e.offset;
    // The unit's letter in the low byte keeps equal inode numbers on two floppies from looking
    // like one file.
    d.device = 0xF1000000u | static_cast<uint8_t>(unit_->Letter());
    return d;
}

DosResult<DirEntry> FatDrive::Stat(const DrivePath& path) {
    if (path.empty()) {
        if (DosError e = volume_->Mount())
            return {{}, e};
        DirEntry root;
        root.attributes = AttrDirectory;
        // Directory clusters start at 2 and file numbers lie above 32 bits, so 1 is free for the
        // root.
        root.inode = 1;
        root.device = 0xF1000000u | static_cast<uint8_t>(unit_->Letter());
        return {root, DosOk};
    }
    auto found = Find(path);
    if (!found.ok())
        return {{}, found.error};
    return {ToDirEntry(found.value.dir, found.value.entry), DosOk};
}

DosResult<std::vector<DirEntry>> FatDrive::List(const DrivePath& dir, std::string_view pattern,
                                                bool withDirectories) {
    auto d = ResolveDir(dir);
    if (!d.ok())
        return {{}, d.error};
    // Pattern and names are both brought into FCB form, so that they are compared by position,
    // name and extension apart.
    std::string fcb = ToFcbPattern(pattern);
    std::vector<DirEntry> out;
    for (const FatEntry& e : d.value.entries) {
        if ((withDirectories || !(e.attributes & AttrDirectory)) &&
            FcbMatch(fcb, ToFcbName(e.shortName)))
            out.push_back(ToDirEntry(d.value, e));
    }
    // On disk the entries lie in slot order, where a new file may fill the hole of a deleted one;
    // callers get them by short name instead.
    std::sort(out.begin(), out.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.shortName < b.shortName; });
    return {std::move(out), DosOk};
}

DosResult<std::unique_ptr<DriveFile>> FatDrive::OpenEntry(const FatDirectory& dir,
                                                          const FatEntry& e, OpenAccess access) {
    if (e.attributes & (AttrDirectory | AttrVolume))
        return {nullptr, DosAccessDenied};
    // The read-only attribute refuses every access but plain reading, before a file object exists.
    if (access != OpenAccess::Read && (e.attributes & AttrReadOnly))
        return {nullptr, DosAccessDenied};
    return {MakeFatFile(volume_, dir.ref, e, access), DosOk};
}

DosResult<std::unique_ptr<DriveFile>> FatDrive::Open(const DrivePath& path, OpenAccess access) {
    auto found = Find(path);
    if (!found.ok())
        return {nullptr, found.error};
    return OpenEntry(found.value.dir, found.value.entry, access);
}

// An entry with the same short name is emptied in place if the mode and its attributes allow it:
// it keeps its slots, its long name and its position, and `longName` is not used. Only a new entry
// gets `longName`.
DosResult<std::unique_ptr<DriveFile>> FatDrive::CreateIn(FatDirectory& dir,
                                                         std::string_view shortName,
                                                         std::string_view longName,
                                                         uint8_t attributes, CreateMode mode) {
    DosDateTime now = Now();
    if (const FatEntry* existing = FindFatEntry(dir, shortName)) {
        if (mode == CreateMode::MustNotExist)
            return {nullptr, DosFileExists};
        if (existing->attributes & (AttrDirectory | AttrVolume | AttrReadOnly))
            return {nullptr, DosAccessDenied};
        // The entry lets go of the old data before they are freed.
        FatEntry e = *existing;
        // The chain number is kept aside because the entry is written with cluster 0 and size 0
        // before the clusters are freed. In the other order a cut could leave the entry on
        // clusters that the next file takes.
        uint16_t oldChain = e.firstCluster;
        e.firstCluster = 0;
        e.sizeBytes = 0;
        e.attributes = static_cast<uint8_t>(attributes | AttrArchive);
        e.date = now.date;
        e.time = now.time;
        std::string name = std::string(reinterpret_cast<const char*>(&dir.bytes[e.offset]), 11);
        FillEntry(&dir.bytes[e.offset], e);
        std::memcpy(&dir.bytes[e.offset], name.data(), 11);  // the name stays as it is
        if (DosError err = volume_->WriteDirectory(dir, e.offset, e.offset + 32))
            return {nullptr, err};
        volume_->FreeChain(oldChain);
        if (DosError err = volume_->FlushFat())
            return {nullptr, err};
        // `e` is passed as just written, so the file object starts from the emptied entry and not
        // from the old size and chain.
        return {MakeFatFile(volume_, dir.ref, e, OpenAccess::ReadWrite), DosOk};
    }
    FatEntry e;
    e.shortName = std::string(shortName);
    e.attributes = static_cast<uint8_t>(attributes | AttrArchive);
    e.date = now.date;
    e.time = now.time;
    if (DosError err = AddFatEntry(*volume_, dir, e, longName))
        return {nullptr, err};
    return {MakeFatFile(volume_, dir.ref, e, OpenAccess::ReadWrite), DosOk};
}

DosResult<std::unique_ptr<DriveFile>> FatDrive::Create(const DrivePath& dir, std::string_view name,
                                                       uint8_t attributes, CreateMode mode) {
    auto d = ResolveDir(dir);
    if (!d.ok())
        return {nullptr, d.error};
    auto shortName = NormalizeDosName(name, false);
    if (!shortName || shortName->empty())
        return {nullptr, DosPathNotFound};
    // The empty long name means that a file made through this call gets a short entry only.
    return CreateIn(d.value, *shortName, {}, attributes, mode);
}

std::string FatDrive::AliasFor(const FatDirectory& dir, std::string_view longName) const {
    // The plain short name is taken when the long name has one and it is still free. Otherwise the
    // rounds go on until an alias is free, so the result depends on what the directory holds now.
    if (auto plain = PlainShortName(longName); plain && !FindFatEntry(dir, *plain))
        return *plain;
    // The alias a host folder would give the name; the disk then keeps it.
    for (int round = 0;; ++round) {
        std::string alias = AliasName(longName, round);
        if (!FindFatEntry(dir, alias))
            return alias;
    }
}

namespace {

// The entry a long name already has in a directory: by its long name (case-insensitive), or
// by the short name that is the same name.
const FatEntry* FindByLongName(const FatDirectory& dir, std::string_view longName) {
    std::string wanted = LowerAscii(std::string(longName));
    for (const FatEntry& e : dir.entries) {
        // An entry without long-name slots is compared by its short name in UTF-8, so "readme.txt"
        // finds README.TXT.
        std::string have = e.longName.empty() ? Cp437ToUtf8(e.shortName) : e.longName;
        if (LowerAscii(have) == wanted)
            return &e;
    }
    return nullptr;
}

// Whether a name needs long-name slots: anything but the upper-case 8.3 name it is.
bool NeedsLongName(std::string_view longName, std::string_view shortName) {
    // "README.TXT" with the alias README.TXT needs no slots; "Readme.txt" with the same alias
    // does, or its lower-case letters would be lost.
    return Cp437ToUtf8(shortName) != longName;
}

}  // namespace

DosResult<std::unique_ptr<DriveFile>> FatDrive::CreateLong(const DrivePath& dir,
                                                           std::string_view longName,
                                                           uint8_t attributes, CreateMode mode) {
    if (!IsSingleHostName(longName))
        return {nullptr, DosPathNotFound};
    auto d = ResolveDir(dir);
    if (!d.ok())
        return {nullptr, d.error};
    // The name found is passed on as its short name, so CreateIn comes upon the same entry and
    // applies the mode and the attribute checks to it.
    if (const FatEntry* e = FindByLongName(d.value, longName))
        return CreateIn(d.value, e->shortName, {}, attributes, mode);
    std::string alias = AliasFor(d.value, longName);
    std::string_view lfn = NeedsLongName(longName, alias) ? longName : std::string_view();
    // A trial run, so the checksum does not matter. An empty result means the name cannot be put
    // into slots; AddFatEntry would take that for "no long name" and write the alias alone.
    if (!lfn.empty() && LongNameSlots(lfn, 0).empty())
        return {nullptr, DosPathNotFound};
    return CreateIn(d.value, alias, lfn, attributes, mode);
}

// For a name not yet on the disk this tells the alias it would get now. Nothing is reserved, so
// the answer holds only until the directory changes.
DosResult<std::string> FatDrive::ShortNameOf(const DrivePath& dir, std::string_view longName) {
    auto d = ResolveDir(dir);
    if (!d.ok())
        return {{}, d.error};
    if (const FatEntry* e = FindByLongName(d.value, longName))
        return {e->shortName, DosOk};
    return {AliasFor(d.value, longName), DosOk};
}

DosError FatDrive::MakeDirectoryIn(FatDirectory& dir, std::string_view shortName,
                                   std::string_view longName) {
    if (FindFatEntry(dir, shortName))
        return DosAccessDenied;
    // The cluster found is not marked as taken until SetNext below, so nothing else may look for
    // free clusters in between.
    auto free = volume_->FindFree(1);
    if (free.empty())
        return DosAccessDenied;
    uint16_t c = free[0];
    DosDateTime now = Now();
    const FatParameters& p = volume_->Parameters();
    // The zeros matter: a slot starting with 0 ends the directory, while old data left in the
    // cluster would be read as entries.
    std::vector<uint8_t> cluster(p.ClusterBytes(), 0);
    FatEntry dot;
    dot.shortName = ".";
    dot.attributes = AttrDirectory;
    dot.date = now.date;
    dot.time = now.time;
    dot.firstCluster = c;
    FillEntry(&cluster[0], dot);
    dot.shortName = "..";
    // ".." names the parent's first cluster, which is 0 when the parent is the root.
    dot.firstCluster = dir.ref.firstCluster;
    FillEntry(&cluster[32], dot);
    // The new directory's cluster and its chain first, then the entry that names it.
    if (DosError e =
            volume_->WriteSectors(volume_->ClusterSector(c), p.sectorsPerCluster, cluster.data())) {
        return e;
    }
    volume_->SetNext(c, FatEnd);
    if (DosError e = volume_->FlushFat())
        return e;
    FatEntry entry;
    entry.shortName = std::string(shortName);
    entry.attributes = AttrDirectory;
    entry.date = now.date;
    entry.time = now.time;
    entry.firstCluster = c;
    if (DosError e = AddFatEntry(*volume_, dir, entry, longName)) {
        // Without an entry the cluster would stay lost, so it is given back. The result of this
        // flush is dropped, and the caller gets the error that came first.
        volume_->SetNext(c, FatFree);
        volume_->FlushFat();
        return e;
    }
    return DosOk;
}

DosError FatDrive::MakeDirectory(const DrivePath& dir, std::string_view name) {
    auto d = ResolveDir(dir);
    if (!d.ok())
        return d.error;
    auto shortName = NormalizeDosName(name, false);
    if (!shortName || shortName->empty())
        return DosPathNotFound;
    return MakeDirectoryIn(d.value, *shortName, {});
}

DosError FatDrive::MakeDirectoryLong(const DrivePath& dir, std::string_view longName) {
    if (!IsSingleHostName(longName))
        return DosPathNotFound;
    auto d = ResolveDir(dir);
    if (!d.ok())
        return d.error;
    // A file and a directory of that name both stand in the way. The check goes by the long name,
    // since AliasFor would simply find another alias and let a second entry of the same name in.
    if (FindByLongName(d.value, longName))
        return DosAccessDenied;
    std::string alias = AliasFor(d.value, longName);
    std::string_view lfn = NeedsLongName(longName, alias) ? longName : std::string_view();
    if (!lfn.empty() && LongNameSlots(lfn, 0).empty())
        return DosPathNotFound;
    return MakeDirectoryIn(d.value, alias, lfn);
}

DosError FatDrive::Delete(const DrivePath& path) {
    auto found = Find(path);
    if (!found.ok())
        return found.error;
    const FatEntry& e = found.value.entry;
    if (e.attributes & (AttrDirectory | AttrReadOnly))
        return DosAccessDenied;
    // If the entry cannot be removed, the chain is left alone, so a file still listed keeps its
    // data.
    if (DosError err = RemoveFatEntry(*volume_, found.value.dir, e))
        return err;
    volume_->FreeChain(e.firstCluster);
    return volume_->FlushFat();
}

DosError FatDrive::RemoveDirectory(const DrivePath& path) {
    if (path.empty())
        return DosAccessDenied;
    auto found = Find(path);
    // For a directory to remove, a missing last name counts as a path not found, not as a file not
    // found as in Delete.
    if (!found.ok())
        return DosPathNotFound;
    const FatEntry& e = found.value.entry;
    if (!(e.attributes & AttrDirectory))
        return DosPathNotFound;
    if (e.firstCluster >= 2) {
        auto inside = volume_->ReadDirectory({e.firstCluster});
        if (!inside.ok())
            return inside.error;
        // This test relies on "." and ".." not being among the parsed entries, as MakeDirectoryIn
        // writes both into each directory it makes.
        if (!inside.value.entries.empty())
            return DosAccessDenied;
    }
    if (DosError err = RemoveFatEntry(*volume_, found.value.dir, e))
        return err;
    volume_->FreeChain(e.firstCluster);
    return volume_->FlushFat();
}

DosError FatDrive::Rename(const DrivePath& from, const DrivePath& toDir, std::string_view toName) {
    auto found = Find(from);
    if (!found.ok())
        return found.error;
    auto newName = NormalizeDosName(toName, false);
    if (!newName || newName->empty())
        return DosAccessDenied;
    FatEntry e = found.value.entry;
    bool isDir = e.attributes & AttrDirectory;
    // A directory cannot move into itself or below it.
    if (isDir && toDir.size() >= from.size() &&
        std::equal(from.begin(), from.end(), toDir.begin(), [](const auto& a, const auto& b) {
            return UpperCaseGerman(a) == UpperCaseGerman(b);
        })) {
        return DosAccessDenied;
    }
    auto target = ResolveDir(toDir);
    if (!target.ok())
        return target.error;
    const FatEntry* clash = FindFatEntry(target.value, *newName);
    bool sameDir = target.value.ref == found.value.dir.ref;
    // The entry may clash with itself, so renaming a file to the name it already has goes through.
    if (clash && !(sameDir && clash->offset == e.offset))
        return DosAccessDenied;
    FatDirectory& src = found.value.dir;
    if (sameDir) {
        // The old long name goes first; then the short entry takes its new name.
        for (std::size_t off = e.lfnOffset; off < e.offset; off += 32) src.bytes[off] = 0xE5;
        if (e.lfnOffset < e.offset) {
            if (DosError err = volume_->WriteDirectory(src, e.lfnOffset, e.offset))
                return err;
        }
        std::string name11 = ToEntryName(*newName);
        // Only the 11 name bytes change; attributes, time, cluster and size stay as they are in
        // the slot. The long name had to go because its checksum belongs to the old short name.
        std::memcpy(&src.bytes[e.offset], name11.data(), 11);
        return volume_->WriteDirectory(src, e.offset, e.offset + 32);
    }
    // Out of the old directory first: a cut between the two leaves lost clusters, never two
    // entries on one chain.
    if (DosError err = RemoveFatEntry(*volume_, src, e))
        return err;
    auto dst = ResolveDir(toDir);
    if (!dst.ok())
        return dst.error;
    // The copy takes over cluster, size, time and attributes, so no data is moved; AddFatEntry
    // sets new offsets for the target directory.
    FatEntry moved = e;
    moved.shortName = *newName;
    std::string_view noLongName;
    if (DosError err = AddFatEntry(*volume_, dst.value, moved, noLongName))
        return err;
    if (isDir && e.firstCluster >= 2) {
        auto inside = volume_->ReadDirectory({e.firstCluster});
        if (!inside.ok())
            return inside.error;
        // ".." is the second slot of a directory, and it must name the new parent or the way up
        // would lead to the old one. Bytes 26 and 27 hold the cluster, low byte first: parent
        // cluster 261 is stored as 5 and 1.
        uint8_t* dotdot = &inside.value.bytes[32];
        if (dotdot[0] == '.' && dotdot[1] == '.') {
            dotdot[26] = static_cast<uint8_t>(dst.value.ref.firstCluster);
            dotdot[27] = static_cast<uint8_t>(dst.value.ref.firstCluster >> 8);
            return volume_->WriteDirectory(inside.value, 32, 64);
        }
    }
    return DosOk;
}

DosError FatDrive::SetAttributes(const DrivePath& path, uint8_t attributes) {
    if (path.empty())
        return DosAccessDenied;
    auto found = Find(path);
    if (!found.ok())
        return found.error;
    const FatEntry& e = found.value.entry;
    uint8_t* raw = &found.value.dir.bytes[e.offset];
    // Byte 11 of a slot holds the attributes. The directory bit is carried over from the entry, so
    // a caller that leaves it out does not turn a directory into a file; the other bits are
    // replaced, not added to.
    raw[11] = static_cast<uint8_t>((e.attributes & AttrDirectory) | attributes);
    return volume_->WriteDirectory(found.value.dir, e.offset, e.offset + 32);
}

DosResult<DiskSpace> FatDrive::FreeSpace() {
    if (DosError e = volume_->Mount())
        return {{}, e};
    const FatParameters& p = volume_->Parameters();
    DiskSpace s;
    s.sectorsPerCluster = static_cast<uint16_t>(p.sectorsPerCluster);
    s.bytesPerSector = 512;
    // FAT12 has fewer than 4085 clusters, so the counts fit in 16 bits. The byte totals are worked
    // out in 64 bits: 2847 free clusters of 512 bytes are 1457664 bytes.
    uint32_t free = volume_->FreeClusters();
    s.freeClusters = static_cast<uint16_t>(free);
    s.totalClusters = static_cast<uint16_t>(p.clusters);
    s.freeBytes = uint64_t{free} * p.ClusterBytes();
    s.totalBytes = uint64_t{p.clusters} * p.ClusterBytes();
    return {s, DosOk};
}

}  // namespace kx

namespace kx {

ImageDriveFactory MakeFatDriveFactory(const FloppyUnits& units) {
    // The units are captured by copy, so the factory keeps working after the caller's FloppyUnits
    // is gone.
    return [units](char letter, const DriveSpec&) -> std::unique_ptr<Drive> {
        FloppyUnit* unit = units.ForLetter(letter);
        if (!unit)
            return nullptr;
        // ForLetter gives a bare pointer, which serves only to tell whether the letter is a
        // floppy. The drive needs the shared one, so that the unit lives as long as the drive
        // does.
        std::shared_ptr<FloppyUnit> shared = letter == 'A' || letter == 'a' ? units.a : units.b;
        return std::make_unique<FatDrive>(shared);
    };
}

}  // namespace kx
