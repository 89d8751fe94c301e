// Find first/next: wildcard search with DOS's attribute rules, "." and "..", volume labels.
#include "platform/dos/dos_internal.h"
#include "platform/dos/short_name.h"
#include "platform/text/text.h"

namespace kx {
namespace {

void Fill(FindData& data, const DirEntry& e) {
    data.attributes = e.attributes;
    data.time = e.time;
    data.date = e.date;
    data.size = e.sizeBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(e.sizeBytes);
    data.sizeBytes = e.sizeBytes;
    data.name = e.shortName;
    data.longName = e.longName;
    data.inode = e.inode;
    data.device = e.device;
}

// The label in the 8.3 form a search returns it in ("KOLLIXDATEN" -> "KOLLIXDA.TEN").
std::string LabelName(const std::string& label) {
    return label.size() > 8 ? label.substr(0, 8) + "." + label.substr(8) : label;
}

std::string LabelFcb(const std::string& label) {
    std::string fcb = label;
    fcb.resize(11, ' ');
    return fcb;
}

}  // namespace

DosError Dos::FindFirst(std::string_view pattern, uint8_t attributes, FindData& data) {
    data = FindData{};
    // The name part is what follows the last separator (or the drive's colon).
    std::size_t cut = pattern.find_last_of("\\/");
    if (cut == std::string_view::npos && pattern.size() >= 2 && pattern[1] == ':')
        cut = 1;
    std::string_view dirPart = cut == std::string_view::npos ? "" : pattern.substr(0, cut + 1);
    std::string_view namePart = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
    auto r = Resolve(dirPart);
    if (!r.ok())
        return r.error == DosFileNotFound ? DosPathNotFound : r.error;
    auto ready = ReadyDrive(r.value.drive);
    if (!ready.ok())
        return ready.error;
    Drive* drive = ready.value;
    const DrivePath& dir = r.value.components;
    if (DosDirectoryTooLong(dir, dir.size()))
        return DosPathNotFound;
    if (namePart.empty())
        return DosPathNotFound;
    auto name = NormalizeDosName(namePart, true);
    if (!name)
        return DosFileNotFound;

    std::vector<DirEntry> found;
    if (attributes == AttrVolume) {
        // Since DOS 3 a search for exactly the label bit returns the label alone; it lives
        // in the root directory.
        std::string label = drive->VolumeLabel();
        if (dir.empty() && !label.empty() && FcbMatch(ToFcbPattern(*name), LabelFcb(label))) {
            DirEntry e = drive->StatKind({}).value;
            e.shortName = LabelName(label);
            e.longName = e.shortName;
            e.attributes = AttrVolume;
            e.sizeBytes = 0;
            found.push_back(e);
        }
    } else if (!HasWildcards(*name) && IsDeviceName(*name)) {
        auto device = DeviceEntry(drive, dir, *name);
        if (!device.ok())
            return device.error;
        found.push_back(device.value);
    } else {
        auto listed = drive->List(dir, *name, (attributes & AttrDirectory) != 0);
        if (!listed.ok())
            return listed.error;
        std::string fcb = ToFcbPattern(*name);
        // "." and ".." head every directory but the root, as on a FAT disk.
        if (!dir.empty() && (attributes & AttrDirectory)) {
            for (const char* dots : {".", ".."}) {
                if (!FcbMatch(fcb, ToFcbName(dots)))
                    continue;
                DrivePath of = dir;
                if (dots[1] == '.')
                    of.pop_back();
                DirEntry e = drive->StatKind(of).value;
                e.shortName = dots;
                e.longName = dots;
                e.attributes = AttrDirectory;
                e.sizeBytes = 0;
                found.push_back(e);
            }
        }
        // Hidden, system and directory entries only when the search asks for them.
        const uint8_t special = AttrHidden | AttrSystem | AttrDirectory;
        for (DirEntry& e : listed.value) {
            if ((e.attributes & special & ~attributes) == 0)
                found.push_back(std::move(e));
        }
    }
    data.pending = std::move(found);
    return FindNext(data);
}

DosError Dos::FindNext(FindData& data) {
    if (data.nextIndex >= data.pending.size())
        return DosNoMoreFiles;
    Fill(data, data.pending[data.nextIndex++]);
    return DosOk;
}

}  // namespace kx
