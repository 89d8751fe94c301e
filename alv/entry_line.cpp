// Formatting of ALV's entry and totals lines.
#include "alv/entry_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "alv/alv_texts.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx::alv {
namespace {

constexpr uint8_t ZipEndRecordMethod = 99;
constexpr std::size_t DotPosition = 8;  // 0-based: the ninth character

std::string RightAligned(std::string text, std::size_t width) {
    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');
    return text;
}

// A number wider than its column widens the column: one blank always stands before it, so
// it never runs into the column on its left.
std::string NumberColumn(int64_t value, std::size_t width) {
    std::string text = std::to_string(value);
    return text.size() < width ? RightAligned(text, width) : " " + text;
}

// What a line may fill of the entry area: a character in its last column would wrap.
constexpr std::size_t LineWidth = EntryAreaWidth - 1;

}  // namespace

std::string AlignedName(std::string_view name) {
    std::string out(name);
    std::size_t dot = out.find('.');
    if (dot != std::string::npos && dot < DotPosition)
        out.insert(dot, DotPosition - dot, ' ');
    out.resize(NameColumnWidth, ' ');
    return out;
}

int64_t EntryRate(const ArchiveEntry& e) {
    if (e.Method == ZipEndRecordMethod || e.OrigSize == 0)
        return 0;
    // Sizes a ZIP64 header claims can be too large to multiply by 100 in 64 bits.
    if (e.PackedSize > INT64_MAX / 100 || e.PackedSize < INT64_MIN / 100)
        return 100 - static_cast<int64_t>(static_cast<long double>(e.PackedSize) * 100 /
                                          static_cast<long double>(e.OrigSize));
    return 100 - e.PackedSize * 100 / e.OrigSize;
}

std::string FormatEntryLine(const ArchiveEntry& e) {
    uint16_t date = static_cast<uint16_t>(e.DateTime >> 16);
    int year = 1980 + (date >> 9);
    // Two digits also from 2000 on, where the year less 1900 would need three.
    char when[16];
    std::snprintf(when, sizeof when, "%2d.%2d. %02d", date & 31, (date >> 5) & 15, year % 100);
    std::string line = AlignedName(VisibleName(e.Name.view()));
    line += "   ";
    line += when;
    line += NumberColumn(e.OrigSize, 10);
    line += NumberColumn(e.PackedSize, 10);
    line += NumberColumn(EntryRate(e), 8) + "%";
    // Columns that widened take their room from the blanks in front of the method name.
    std::string method(MethodName(e.Method));
    std::size_t methodWidth = 16;
    if (line.size() + methodWidth > LineWidth)
        methodWidth = std::max(method.size() + 1, LineWidth - std::min(line.size(), LineWidth));
    line += RightAligned(" " + method, methodWidth);
    return line.substr(0, LineWidth);
}

std::string FormatPathLine(const ArchiveEntry& e) {
    // The last column stays free: text reaching it would wrap and leave an empty line.
    return VisibleName(e.Path.view().substr(0, LineWidth));
}

int64_t ArchiveRate(int64_t totalOrig, uint32_t fileSizeBytes) {
    if (totalOrig == 0)
        return 0;
    return 100 - int64_t{fileSizeBytes} * 100 / totalOrig;
}

std::string FormatTotals(int64_t totalOrig, uint32_t fileSizeBytes) {
    std::string text = Cp(TotalsOrigText) + std::to_string(totalOrig) + Cp(TotalsPackedText) +
                       std::to_string(fileSizeBytes) + Cp(TotalsRateText) +
                       std::to_string(ArchiveRate(totalOrig, fileSizeBytes)) +
                       Cp(TotalsPercentText);
    if (text.size() >= TotalsWidth)
        return text.substr(0, TotalsWidth);
    std::size_t left = (TotalsWidth - text.size()) / 2;
    text.insert(0, left, ' ');
    text.resize(TotalsWidth, ' ');
    return text;
}

}  // namespace kx::alv
