// FAT12 structures on disk: parameter block, allocation table, chains, directories, long names.
#include "platform/fat/fat_volume.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text/cp437.h"

namespace kx {
namespace {

// Disk fields are little-endian and may sit at odd offsets (the boot sector has one at byte 11),
// so values are assembled byte by byte and neither host byte order nor alignment matters.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Get32(const uint8_t* p) {
    // The top byte is widened to unsigned before its shift: as a promoted int, a value of 80h or
    // more shifted by 24 would run into the sign bit.
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, static_cast<uint16_t>(v));
    Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Character positions of the 13 UTF-16 units in a long-name slot.
constexpr int SlotChars[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Turns the UTF-16 units gathered from the slots into UTF-8, stopping at the first zero unit, so
// the FFFF padding after it never gets into the name. A name that fills its slots has no zero and
// ends with the vector.
std::string DecodeLongName(const std::vector<uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u == 0)
            break;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // Joins a surrogate pair and steps over its second half: D83D DE00 gives 10000h + (3Dh
            // << 10) + 200h = 1F600h. A surrogate without its partner is passed on as it stands.
            u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        AppendUtf8(out, u);
    }
    return out;
}

}  // namespace

// `writing` matters only for a status without a case of its own, which becomes a write or a read
// fault.
DosError DosErrorFromBios(uint8_t status, bool writing) {
    switch (status) {
        case BiosOk:
            return DosOk;
        case BiosWriteProtected:
            return DosWriteProtected;
        case BiosNotReady:
            return DosNotReady;
        case BiosSectorNotFound:
            return 27;  // sector not found
        default:
            return writing ? DosWriteFault : DosReadFault;
    }
}

// Builds the 11-byte padded form without the dot: "README.TXT" becomes "README", two spaces,
// "TXT". The split is at the first dot, and longer parts are cut to 8 and 3 bytes. Case is left
// alone, so the caller must pass the name as it is to be stored.
std::string ToEntryName(std::string_view shortName) {
    std::string out(11, ' ');
    // The dot entries would otherwise be split at their first dot and lose their name.
    if (shortName == "." || shortName == "..") {
        out.replace(0, shortName.size(), shortName);
        return out;
    }
    std::size_t dot = shortName.find('.');
    std::string_view base = shortName.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? "" : shortName.substr(dot + 1);
    out.replace(0, std::min<std::size_t>(base.size(), 8), base.substr(0, 8));
    out.replace(8, std::min<std::size_t>(ext.size(), 3), ext.substr(0, 3));
    // A name whose first byte is E5 is kept as 05, so it is not taken for a deleted entry.
    if (static_cast<uint8_t>(out[0]) == 0xE5)
        out[0] = 0x05;
    return out;
}

// The reverse of ToEntryName: padding is dropped, the dot comes back only when there is an
// extension, and a leading 05 becomes E5 again.
std::string FromEntryName(const uint8_t* name11) {
    std::string base(reinterpret_cast<const char*>(name11), 8);
    std::string ext(reinterpret_cast<const char*>(name11) + 8, 3);
    if (!base.empty() && static_cast<uint8_t>(base[0]) == 0x05)
        base[0] = static_cast<char>(0xE5);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

// Rotates the 8-bit sum right by one bit before adding each byte of the padded name. Every
// long-name slot carries the result, and ReadDirectory uses it to tell whether the slots belong to
// the short entry after them.
uint8_t LongNameChecksum(const uint8_t* name11) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
    return sum;
}

// Gives the slots in disk order, ready to be placed right before the short entry. An empty result
// means the name cannot be stored: it is empty, does not decode, contains a zero or U+FFFD, or
// exceeds 255 UTF-16 units.
std::vector<std::array<uint8_t, 32>> LongNameSlots(std::string_view utf8, uint8_t checksum) {
    std::vector<uint16_t> units;
    std::string_view rest = utf8;
    while (!rest.empty()) {
        char32_t u = NextUtf8(rest);
        if (u == 0xFFFD || u == 0)
            return {};
        if (u >= 0x10000) {
            u -= 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (u >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (u & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(u));
        }
    }
    if (units.empty() || units.size() > 255)
        return {};
    // Rounds up: 14 units need (14 + 12) / 13 = 2 slots. The second then holds one unit, the
    // terminator and eleven FFFF, and goes to disk first with 42h as its first byte, followed by
    // the slot with 01h.
    std::size_t count = (units.size() + 12) / 13;
    // A name that fills its last slot exactly has no terminator; otherwise 0000 then FFFF.
    if (units.size() % 13 != 0)
        units.push_back(0);
    units.resize(count * 13, 0xFFFF);
    std::vector<std::array<uint8_t, 32>> slots(count);
    for (std::size_t n = 0; n < count; ++n) {
        // Disk order: the last part of the name comes first, flagged with 40h.
        std::size_t part = count - 1 - n;
        std::array<uint8_t, 32>& s = slots[n];
        s.fill(0);
        s[0] = static_cast<uint8_t>((part + 1) | (n == 0 ? 0x40 : 0));
        s[11] = 0x0F;
        s[13] = checksum;
        for (int i = 0; i < 13; ++i) Put16(&s[SlotChars[i]], units[part * 13 + i]);
    }
    return slots;
}

void FillEntry(uint8_t* raw, const FatEntry& e) {
    std::string name = ToEntryName(e.shortName);
    std::memcpy(raw, name.data(), 11);
    raw[11] = e.attributes;
    // Clears bytes 12 to 21, among them 20 and 21, which FAT12 does not use for the cluster
    // number; the fields inside this range must therefore be set afterwards.
    std::memset(raw + 12, 0, 10);
    Put16(raw + 14, e.time);  // creation time and date as the first write
    Put16(raw + 16, e.date);
    Put16(raw + 18, e.date);
    Put16(raw + 22, e.time);
    Put16(raw + 24, e.date);
    Put16(raw + 26, e.firstCluster);
    Put32(raw + 28, e.sizeBytes);
}

// Reads and checks the parameter block and loads the first FAT copy into memory. Everything is
// built in locals and stored only at the end, so a mount that fails halfway does not mix the new
// disk's layout with the old disk's table.
DosError FatVolume::Mount() {
    const FloppyGeometry* g = unit_.DiskGeometry();
    uint8_t boot[512];
    uint8_t status = unit_.ReadSectors(0, 1, boot);  // no disk, or none of a readable format
    if (status != BiosOk || !g) {
        // No unit generation is meant to equal this value, so the volume no longer counts as
        // mounted from the earlier disk.
        generation_ = ~uint64_t{0};
        return status == BiosNotReady ? DosNotReady : DosGeneralFailure;
    }
    FatParameters p;
    p.sectorsPerCluster = boot[13];
    p.reservedSectors = Get16(boot + 14);
    p.fats = boot[16];
    p.rootEntries = Get16(boot + 17);
    p.totalSectors = Get16(boot + 19);
    p.media = boot[21];
    p.sectorsPerFat = Get16(boot + 22);
    // These checks protect the arithmetic below: a zero cluster size would divide by zero, and a
    // root directory that is not a multiple of 16 entries would not fill whole 512-byte sectors.
    bool sane = Get16(boot + 11) == 512 && p.sectorsPerCluster >= 1 &&
                (p.sectorsPerCluster & (p.sectorsPerCluster - 1)) == 0 && p.reservedSectors >= 1 &&
                p.fats >= 1 && p.fats <= 2 && p.rootEntries >= 16 && p.rootEntries % 16 == 0 &&
                p.sectorsPerFat >= 1 && p.totalSectors <= g->TotalSectors();
    if (!sane) {
        generation_ = ~uint64_t{0};
        return DosGeneralFailure;
    }
    // With 1 reserved sector, 2 FATs of 9 sectors, 224 root entries and 2880 sectors in all, the
    // root starts at 19, the data at 19 + 14 = 33, and there are 2847 clusters of one sector.
    p.rootStart = p.reservedSectors + p.fats * p.sectorsPerFat;
    p.dataStart = p.rootStart + p.rootEntries * 32 / 512;
    if (p.dataStart >= p.totalSectors)
        return DosGeneralFailure;
    p.clusters = (p.totalSectors - p.dataStart) / p.sectorsPerCluster;
    // FAT12 only: more clusters than 4084, or a FAT too small for them, is not our disk.
    if (p.clusters > 4084 || (p.clusters + 2) * 3 / 2 > p.sectorsPerFat * 512)
        return DosGeneralFailure;
    std::vector<uint8_t> fat(p.sectorsPerFat * 512);
    if (uint8_t s = unit_.ReadSectors(p.reservedSectors, p.sectorsPerFat, fat.data()))
        return DosErrorFromBios(s, false);
    p_ = p;
    fat_ = std::move(fat);
    dirtyFrom_ = SIZE_MAX;
    generation_ = unit_.Generation();
    return DosOk;
}

// Entries are 12 bits wide, so two share three bytes: cluster 4 is the low 12 bits of the word at
// byte 6, cluster 5 the high 12 bits of the word at byte 7. A number beyond the table reads as an
// end mark, which stops a walk along the chain.
uint16_t FatVolume::Next(uint16_t cluster) const {
    std::size_t at = cluster * 3u / 2;
    if (at + 1 >= fat_.size())
        return FatEnd;
    uint16_t word = Get16(&fat_[at]);
    return cluster & 1 ? word >> 4 : word & 0xFFF;
}

// Changes only the table in memory, keeping the four bits of the word that belong to the
// neighbouring entry. Nothing reaches the disk until FlushFat, which starts at the lowest offset
// noted here.
void FatVolume::SetNext(uint16_t cluster, uint16_t value) {
    std::size_t at = cluster * 3u / 2;
    if (at + 1 >= fat_.size())
        return;
    uint16_t word = Get16(&fat_[at]);
    if (cluster & 1)
        word = static_cast<uint16_t>((word & 0x000F) | (value << 4));
    else
        word = static_cast<uint16_t>((word & 0xF000) | (value & 0xFFF));
    Put16(&fat_[at], word);
    dirtyFrom_ = std::min(dirtyFrom_, at);
}

DosError FatVolume::FlushFat() {
    if (dirtyFrom_ == SIZE_MAX)
        return DosOk;
    // From the sector of the first change in the first FAT to the end of the last copy: one
    // transfer covers every copy, and the sectors between hold what is already on disk.
    uint32_t firstSector = static_cast<uint32_t>(dirtyFrom_ / 512);
    // With 2 FATs of 9 sectors and the first change at byte 1030, firstSector is 2 and count is
    // 16: sectors 2 to 8 of the first copy, then all 9 of the second, where the modulo starts
    // again at 0.
    uint32_t count = p_.sectorsPerFat * p_.fats - firstSector;
    std::vector<uint8_t> out(static_cast<std::size_t>(count) * 512);
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t inFat = (firstSector + s) % p_.sectorsPerFat;
        std::memcpy(&out[s * 512u], &fat_[inFat * 512u], 512);
    }
    if (uint8_t s = unit_.WriteSectors(p_.reservedSectors + firstSector, count, out.data()))
        return DosErrorFromBios(s, true);
    // Reached only after a successful write; after a failure the change stays marked and the next
    // flush sends it again.
    dirtyFrom_ = SIZE_MAX;
    return DosOk;
}

uint32_t FatVolume::FreeClusters() const {
    uint32_t free = 0;
    // Cluster numbers start at 2, so the last valid one is clusters + 1.
    for (uint32_t c = 2; c < p_.clusters + 2; ++c) {
        if (Next(static_cast<uint16_t>(c)) == FatFree)
            ++free;
    }
    return free;
}

// Returns the lowest free clusters, fewer than asked when the disk is nearly full, so callers must
// check the size. Nothing is reserved: until SetNext marks them, another call finds the same ones.
std::vector<uint16_t> FatVolume::FindFree(std::size_t count) const {
    std::vector<uint16_t> out;
    for (uint32_t c = 2; c < p_.clusters + 2 && out.size() < count; ++c) {
        if (Next(static_cast<uint16_t>(c)) == FatFree)
            out.push_back(static_cast<uint16_t>(c));
    }
    return out;
}

// Lists the clusters of a chain in order. A start of 0, as in an empty file, gives an empty list;
// a link out of range, to a free or bad mark, or back to a cluster already seen ends the list, so
// a damaged table cannot loop forever.
std::vector<uint16_t> FatVolume::Chain(uint16_t first) const {
    std::vector<uint16_t> out;
    std::vector<bool> seen(p_.clusters + 2, false);
    for (uint16_t c = first; c >= 2 && c < p_.clusters + 2 && !seen[c];) {
        seen[c] = true;
        out.push_back(c);
        uint16_t next = Next(c);
        if (IsEnd(next) || next == FatFree || next == FatBad)
            break;
        c = next;
    }
    return out;
}

void FatVolume::FreeChain(uint16_t first) {
    // The whole chain is collected before the first entry is cleared, since clearing an entry
    // erases the link to the next. The caller still has to flush the table.
    for (uint16_t c : Chain(first)) SetNext(c, FatFree);
}

DosError FatVolume::ReadSectors(uint32_t lba, uint32_t count, void* buffer) {
    return DosErrorFromBios(unit_.ReadSectors(lba, count, buffer), false);
}

DosError FatVolume::WriteSectors(uint32_t lba, uint32_t count, const void* buffer) {
    return DosErrorFromBios(unit_.WriteSectors(lba, count, buffer), true);
}

// Loads a directory's raw bytes and parses them into entries, keeping the sector list so that
// WriteDirectory can put changed bytes back. First cluster 0 means the root, a fixed run of
// sectors before the data area; others follow their cluster chain.
DosResult<FatDirectory> FatVolume::ReadDirectory(FatDirRef ref) {
    FatDirectory dir;
    dir.ref = ref;
    if (ref.firstCluster == 0) {
        for (uint32_t s = 0; s < p_.rootEntries * 32 / 512; ++s)
            dir.sectors.push_back(p_.rootStart + s);
    } else {
        dir.clusters = Chain(ref.firstCluster);
        for (uint16_t c : dir.clusters) {
            for (uint32_t s = 0; s < p_.sectorsPerCluster; ++s)
                dir.sectors.push_back(ClusterSector(c) + s);
        }
    }
    dir.bytes.resize(dir.sectors.size() * 512);
    // Runs of consecutive sectors in one transfer.
    for (std::size_t i = 0; i < dir.sectors.size();) {
        std::size_t j = i + 1;
        while (j < dir.sectors.size() && dir.sectors[j] == dir.sectors[j - 1] + 1) ++j;
        if (DosError e =
                ReadSectors(dir.sectors[i], static_cast<uint32_t>(j - i), &dir.bytes[i * 512])) {
            return {{}, e};
        }
        i = j;
    }
    std::vector<uint16_t> lfn;
    // The ordinal of the slot awaited next: 0 when no long name is being gathered, -1 when one is
    // complete. Slots 42h, 01h take it from 2 to 1 to -1.
    int lfnExpect = 0;
    uint8_t lfnSum = 0;
    std::size_t lfnStart = 0;
    // A directory without a zero entry is full, and its end is the end of its bytes.
    dir.endOffset = dir.bytes.size();
    for (std::size_t off = 0; off < dir.bytes.size(); off += 32) {
        const uint8_t* raw = &dir.bytes[off];
        if (raw[0] == 0x00) {
            dir.endOffset = off;
            break;
        }
        if (raw[0] == 0xE5) {
            lfnExpect = 0;
            continue;
        }
        uint8_t attr = raw[11];
        if ((attr & 0x3F) == 0x0F) {
            int ordinal = raw[0] & 0x1F;
            if (raw[0] & 0x40) {
                // The slot flagged 40h comes first and holds the last part, so its ordinal gives
                // the length of the whole name and the parts are filled in from back to front.
                lfn.assign(static_cast<std::size_t>(ordinal) * 13, 0);
                lfnExpect = ordinal;
                lfnSum = raw[13];
                lfnStart = off;
            } else if (ordinal != lfnExpect || raw[13] != lfnSum) {
                lfnExpect = 0;
                continue;
            }
            // Catches what the branches above let through, such as ordinal 0, which would index
            // before the start of the name.
            if (lfnExpect == 0 || ordinal != lfnExpect || ordinal == 0) {
                lfnExpect = 0;
                continue;
            }
            for (int i = 0; i < 13; ++i)
                lfn[static_cast<std::size_t>(ordinal - 1) * 13 + i] = Get16(raw + SlotChars[i]);
            --lfnExpect;
            if (lfnExpect == 0)
                lfnExpect = -1;  // complete: the next entry must be its short entry
            continue;
        }
        FatEntry e;
        e.shortName = FromEntryName(raw);
        e.attributes = attr;
        e.time = Get16(raw + 22);
        e.date = Get16(raw + 24);
        e.firstCluster = Get16(raw + 26);
        e.sizeBytes = Get32(raw + 28);
        e.offset = off;
        e.lfnOffset = off;
        // Slots whose checksum does not match this short name are left over from another entry;
        // the file then appears under its short name alone, and lfnOffset stays at the entry
        // itself.
        if (lfnExpect == -1 && LongNameChecksum(raw) == lfnSum) {
            e.longName = DecodeLongName(lfn);
            e.lfnOffset = lfnStart;
        }
        lfnExpect = 0;
        // A volume label is never listed as a file; the first one in the root becomes the disk's
        // label, read as 11 plain characters without a dot.
        if (attr & AttrVolume) {
            if (ref.firstCluster == 0 && dir.label.empty()) {
                std::string label(reinterpret_cast<const char*>(raw), 11);
                while (!label.empty() && label.back() == ' ') label.pop_back();
                dir.label = label;
            }
            continue;
        }
        if (e.shortName == "." || e.shortName == "..")
            continue;
        dir.entries.push_back(std::move(e));
    }
    return {std::move(dir), DosOk};
}

// Writes whole sectors covering the bytes `from` up to but not including `to`, last sector first.
// For 480 to 544 that is sector 1, then sector 0. An error stops the loop with the later sectors
// already written.
DosError FatVolume::WriteDirectory(const FatDirectory& dir, std::size_t from, std::size_t to) {
    if (to <= from)
        return DosOk;
    std::size_t first = from / 512, last = (to - 1) / 512;
    // The sector holding the short entry goes first: a cut after it leaves a file that is
    // whole, only without its long name.
    for (std::size_t s = last + 1; s-- > first;) {
        if (DosError e = WriteSectors(dir.sectors[s], 1, &dir.bytes[s * 512]))
            return e;
    }
    return DosOk;
}

// Adds one zeroed cluster to a subdirectory, on disk and in `dir` alike. A full disk gives the
// same error as the root.
DosError FatVolume::GrowDirectory(FatDirectory& dir) {
    if (dir.ref.firstCluster == 0 || dir.clusters.empty())
        return DosAccessDenied;  // the root directory has a fixed size
    auto free = FindFree(1);
    if (free.empty())
        return DosAccessDenied;
    uint16_t c = free[0];
    std::vector<uint8_t> zero(p_.ClusterBytes(), 0);
    // The zeros must be on disk before the chain reaches the cluster: old data there would be read
    // as entries, while a zero first byte marks the end of the directory.
    if (DosError e = WriteSectors(ClusterSector(c), p_.sectorsPerCluster, zero.data()))
        return e;
    SetNext(c, FatEnd);
    SetNext(dir.clusters.back(), c);
    if (DosError e = FlushFat())
        return e;
    dir.clusters.push_back(c);
    for (uint32_t s = 0; s < p_.sectorsPerCluster; ++s) dir.sectors.push_back(ClusterSector(c) + s);
    // Extends the bytes in memory with the same zeros, so that sectors and bytes keep matching. In
    // a directory that was full, endOffset now points at the first new entry.
    dir.bytes.resize(dir.sectors.size() * 512, 0);
    return DosOk;
}

}  // namespace kx
