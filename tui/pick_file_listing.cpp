// Reading a directory listing for the file selection window, its sort, and the mask analysis.
#include <utility>

#include "platform/text/text.h"
#include "tui/pick_file_internal.h"

namespace kx {

// Turns typed text into a directory and mask, lists that place as entries in memory, and orders
// them by a chosen key. The PickPlace that AnalyseMask returns is what ReadListing expects, with a
// final backslash on its directory. ReadListing leaves entries in the order found and numbers
// them, so SortEntries must follow for another order and can bring the found order back with
// PickSort::Dos. Heap taken for entries is not given back here.
PickerSettings LoopPickerSettings(const PickerSettings& base) {
    PickerSettings s = base;
    s.Column = 0;
    s.TopRow = 2;
    s.ListRows = 10;
    // Exactly 10h makes ReadListing skip its file pass, so only subdirectories are listed.
    s.SearchAttr = 0x10;
    s.InfoArea = true;
    s.StartSort = PickSort::Dos;
    s.Ascending = true;
    s.StartZoomed = false;
    s.Columns = 5;
    s.EnlargedBottom = 23;
    s.FrameStyle = 1;
    s.HelpAllowed = s.EnlargeAllowed = s.SortAllowed = s.DriveChangeAllowed = s.TypingAllowed =
        s.ZoomAllowed = true;
    s.ReturnDirOnEnter = false;
    s.RestoreScreen = true;
    return s;
}

uint8_t PickerFrameStyle(uint8_t frameArg) {
    // 1..4 become 6..9, so 2 gives 7. They must be handled first, as the next test would turn them
    // into 0.
    if (frameArg >= 1 && frameArg <= 4)
        return static_cast<uint8_t>(frameArg + 5);
    if (frameArg <= 9)
        return 0;
    return frameArg;
}

namespace {

// The comparisons are strict, so equal entries never count as out of order. Otherwise SortEntries
// would swap them forever.
bool OutOfOrder(const PickEntry& a, const PickEntry& b, PickSort key) {
    switch (key) {
        case PickSort::Dos:
            return a.Order > b.Order;
        case PickSort::Name:
            return std::pair(a.Name, a.Ext) > std::pair(b.Name, b.Ext);
        case PickSort::Ext:
            return std::pair(a.Ext, a.Name) > std::pair(b.Ext, b.Name);
        case PickSort::Size:
            return a.Size > b.Size;
        case PickSort::Time:
            // With the date in the high word, one comparison orders by date first and then by
            // time.
            return a.Time > b.Time;
    }
    return false;
}

}  // namespace

void SortEntries(std::vector<PickEntry>& entries, PickSort key) {
    const std::size_t n = entries.size();
    // Five entries use gaps 2 and 1; none or one gives gap 0 and no pass. The final gap of 1
    // repeats until nothing swaps, which guarantees full order.
    for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
        bool swapped;
        do {
            swapped = false;
            for (std::size_t i = 0; i + gap < n; ++i) {
                if (OutOfOrder(entries[i], entries[i + gap], key)) {
                    std::swap(entries[i], entries[i + gap]);
                    swapped = true;
                }
            }
        } while (swapped);
    }
}

std::string WithBackslash(std::string dir) {
    if (dir.empty() || dir.back() != '\\')
        dir += '\\';
    return dir;
}

std::optional<PickPlace> AnalyseMask(Dos& dos, std::string_view baseDir, std::string_view text) {
    std::string s = UpperCaseGerman(text);
    std::string dirPart, filePart;
    std::size_t slash = s.rfind('\\');
    // Whatever follows the last backslash is the mask, even if it names a directory: "C:\DOS"
    // lists "C:\" with mask "DOS", while "C:\DOS\" lists the directory with "*.*".
    if (slash != std::string::npos) {
        dirPart = s.substr(0, slash + 1);
        filePart = s.substr(slash + 1);
    } else if (s.size() >= 2 && s[1] == ':') {
        dirPart = s.substr(0, 2);
        filePart = s.substr(2);
    } else {
        filePart = s;
    }
    if (filePart.empty())
        filePart = "*.*";

    std::string dir;
    if (dirPart.empty()) {
        dir = std::string(baseDir);
    } else if (dirPart.size() >= 2 && dirPart[1] == ':') {
        char drive = dirPart[0];
        if (!dos.DriveExists(drive))
            return std::nullopt;
        if (dirPart.size() == 2 || dirPart[2] != '\\') {
            // "X:" and "X:SUB\" start at that drive's own current directory.
            auto here = dos.CurrentDirectoryPath(drive);
            if (!here.ok())
                return std::nullopt;
            dir = WithBackslash(here.value) + dirPart.substr(2);
        } else {
            dir = dirPart;
        }
    } else if (dirPart[0] == '\\') {
        // The drive comes from the first two characters of baseDir, which must therefore start
        // with one: "C:\WORK\" and "\DOS\" give "C:\DOS\".
        dir = std::string(baseDir.substr(0, 2)) + dirPart;
    } else {
        dir = WithBackslash(std::string(baseDir)) + dirPart;
    }
    auto full = dos.FullPath(dir);
    if (!full.ok())
        return std::nullopt;
    PickPlace place{WithBackslash(full.value), filePart};
    // The directory itself must be there: a find on it tells a missing path from an empty one.
    FindData probe;
    DosError e = dos.FindFirst(place.Dir + "*.*", 0x16, probe);
    if (e != DosOk && e != DosFileNotFound && e != DosNoMoreFiles)
        return std::nullopt;
    return place;
}

namespace {

PickEntry EntryFrom(const FindData& found, uint16_t order) {
    PickEntry e;
    // Splitting at the first dot would leave the parent entry with an empty name and "." as
    // extension.
    if (found.name == "..") {
        e.Name = "..";
    } else {
        std::size_t dot = found.name.find('.');
        e.Name = found.name.substr(0, dot);
        if (dot != std::string::npos)
            e.Ext = found.name.substr(dot + 1);
    }
    // Directories count as 0 bytes, so the listing's Total sums files only.
    e.Size = found.attributes & 0x10 ? 0 : found.size;
    e.Time = static_cast<uint32_t>(found.date) << 16 | found.time;
    e.Attributes = found.attributes;
    e.Order = order;
    return e;
}

}  // namespace

// Place must not refer into out, which is cleared before place is copied. On NoMemory, out keeps
// the entries read so far and their heap stays taken.
ListingOutcome ReadListing(FilePicker& picker, const PickPlace& place, PickListing& out) {
    const PickerSettings& s = picker.Settings;
    Dos& dos = picker.Dos_;
    out = PickListing{};
    out.Place = place;
    uint16_t order = 0;
    // Each entry keeps its 32 bytes until the window closes; the first needs room for two.
    auto add = [&](const FindData& found) {
        // The first entry needs 64 bytes free but takes 32; with 40 free it fails, though a later
        // entry would fit.
        uint32_t need = out.Entries.empty() ? 64 : 32;
        if (picker.Heap.MaxAvail() < need || !picker.Heap.Take(32))
            return false;
        PickEntry e = EntryFrom(found, ++order);
        out.Total += e.Size;
        if (e.IsDirectory())
            ++out.DirCount;
        out.Entries.push_back(std::move(e));
        return true;
    };

    const bool directories = (s.DriveChangeAllowed || s.ReturnDirOnEnter) && (s.SearchAttr & 0x10);
    if (directories) {
        FindData found;
        for (DosError e = dos.FindFirst(place.Dir + "*.*", 0x10, found); e == DosOk;
             e = dos.FindNext(found)) {
            // A directory with further attributes, such as hidden (12h), is left out; ".." stays
            // as the way up.
            if (found.attributes != 0x10 || found.name == ".")
                continue;
            if (!add(found))
                return ListingOutcome::NoMemory;
        }
    }
    if (s.SearchAttr != 0x10) {
        FindData found;
        // The mask keeps the read-only, hidden, system and archive bits: 31h becomes 21h, so
        // directories are not asked for again.
        for (DosError e = dos.FindFirst(place.Dir + place.Mask,
                                        static_cast<uint8_t>(s.SearchAttr & 0x27), found);
             e == DosOk; e = dos.FindNext(found)) {
            if (found.attributes & 0x10)
                continue;
            if (!add(found))
                return ListingOutcome::NoMemory;
        }
    }
    return ListingOutcome::Read;
}

}  // namespace kx
