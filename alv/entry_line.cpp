// Formatting of ALV's entry and totals lines.
#include "alv/entry_line.h"

#include <cstdio>

#include "alv/alv_texts.h"
#include "platform/text/cp437.h"

namespace kx::alv {
namespace {

constexpr uint8_t ZipEndRecordMethod = 99;
constexpr std::size_t DotPosition = 8;  // 0-based: the ninth character

std::string RightAligned(std::string text, std::size_t width) {
    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');
    return text;
}

}  // namespace

std::string AlignedName(std::string_view name) {
    std::string out(name);
    std::size_t dot = out.find('.');
    if (dot != std::string::npos && dot < DotPosition)
        out.insert(dot, DotPosition - dot, ' ');
    out.resize(NameColumnWidth, ' ');
    return out;
}

// In 64 bits: a packed size above 21 MB times 100 leaves 32 bits.
int64_t EntryRate(const ArchiveEntry& e) {
    if (e.Method == ZipEndRecordMethod || e.OrigSize == 0)
        return 0;
    return 100 - int64_t{e.PackedSize} * 100 / e.OrigSize;
}

std::string FormatEntryLine(const ArchiveEntry& e) {
    uint16_t date = static_cast<uint16_t>(e.DateTime >> 16);
    int year = 1980 + (date >> 9);
    // Two digits also from 2000 on, where the year less 1900 would need three.
    char when[16];
    std::snprintf(when, sizeof when, "%2d.%2d. %02d", date & 31, (date >> 5) & 15, year % 100);
    std::string line = AlignedName(e.Name.view());
    line += "   ";
    line += when;
    line += RightAligned(std::to_string(e.OrigSize), 10);
    line += RightAligned(std::to_string(e.PackedSize), 10);
    line += RightAligned(std::to_string(EntryRate(e)), 8) + "%";
    line += RightAligned(std::string(MethodName(e.Method)), 16);
    return line;
}

std::string FormatPathLine(const ArchiveEntry& e) {
    // The last column stays free: text reaching it would wrap and leave an empty line.
    return std::string(e.Path.view().substr(0, EntryAreaWidth - 1));
}

int64_t ArchiveRate(int32_t totalOrig, uint32_t fileSizeBytes) {
    if (totalOrig == 0)
        return 0;
    return 100 - int64_t{fileSizeBytes} * 100 / totalOrig;
}

std::string FormatTotals(int32_t totalOrig, uint32_t fileSizeBytes) {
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
