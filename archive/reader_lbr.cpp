// LBR libraries: a run of 32-byte slots from offset 0, the first describing the directory.
#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {
namespace {

// Lists one directory slot per call. The call at position 0 checks the directory's own slot and
// sets LbrSlotsLeft from its sector count; later calls use that count up, passing over slots whose
// first byte is not 0. ReadPosition and LbrSlotsLeft carry the walk from call to call, so it has
// to start at 0.
constexpr int32_t LbrSlotBytes = 32;

// Day 1 is 1 January 1978; dates before 1980 have no DOS form and give 0.
uint16_t LbrDosDate(uint16_t dayNumber) {
    int d = dayNumber;
    int year = 1978;
    auto yearDays = [](int y) { return y % 4 == 0 ? 366 : 365; };
    while (d > yearDays(year)) d -= yearDays(year++);
    static constexpr int MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 1;
    while (month <= 12) {
        int length = MonthDays[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
        if (d <= length)
            break;
        d -= length;
        ++month;
    }
    if (year < 1980)
        return 0;
    // Day 731 loses 365 days each for 1978 and 1979, leaving 1 January 1980: 0 * 512 + 1 * 32 + 1
    // = 33.
    return static_cast<uint16_t>((year - 1980) * 512 + month * 32 + d);
}

// The 8 name bytes without spaces and control characters at either end.
std::string_view TrimName(std::string_view name) {
    auto blank = [](char c) { return static_cast<uint8_t>(c) <= ' '; };
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    while (!name.empty() && blank(name.back())) name.remove_suffix(1);
    return name;
}

}  // namespace

bool ReadLbrEntry(ArchiveReader& r, ArchiveEntry& e) {
    uint8_t s[LbrSlotBytes] = {};
    for (;;) {
        if (r.ReadPosition != 0) {
            // Skipped slots are counted too, so the loop ends even when no active slot is left.
            if (--r.LbrSlotsLeft < 0)
                return false;
            if (!r.File->Seek(r.ReadPosition))
                return false;
        }
        if (!ReadExact(r, s, LbrSlotBytes))
            return false;
        if (r.ReadPosition == 0)
            break;
        if (s[0] == 0)
            break;
        r.ReadPosition += LbrSlotBytes;  // a free or deleted slot
    }
    bool directorySlot = r.ReadPosition == 0;
    uint16_t index = Le16(s + 12);
    uint16_t sectors = Le16(s + 14);
    if (directorySlot) {
        e.Method = 180;
        if (s[0] != 0 || index != 0 || sectors == 0) {
            r.LbrSlotsLeft = 0;
            return false;
        }
        // A 128-byte sector holds four slots, and this one is already read: 2 sectors leave 7.
        r.LbrSlotsLeft = sectors * 4 - 1;
    } else {
        e.Method = 181;
    }

    uint16_t changeDate = Le16(s + 20);
    uint16_t changeTime = Le16(s + 24);
    if (changeTime == 0)
        changeTime = Le16(s + 22);
    if (changeDate == 0)
        changeDate = Le16(s + 18);

    std::string name(TrimName(std::string_view(reinterpret_cast<const char*>(s + 1), 8)));
    std::string_view ext(reinterpret_cast<const char*>(s + 9), 3);
    if (ext != "   ")
        name += "." + std::string(ext);
    e.Name = name;

    if (directorySlot) {
        // Here the size is a number of slots, not bytes, so it stays out of the totals.
        e.OrigSize = r.LbrSlotsLeft;
        e.PackedSize = 0;
    } else {
        // Sectors are whole, so s[26] takes off the unused tail: 3 sectors and 28 give 384 - 28 =
        // 356.
        e.OrigSize = static_cast<int32_t>(sectors) * 128 - s[26];
        e.PackedSize = e.OrigSize;
        AddTotals(r, e);
    }
    e.DateTime = static_cast<uint32_t>(LbrDosDate(changeDate)) << 16 | changeTime;
    e.HeaderPos = r.ReadPosition;
    e.HeaderLen = LbrSlotBytes;
    r.ReadPosition += LbrSlotBytes;
    return true;
}

}  // namespace kx
