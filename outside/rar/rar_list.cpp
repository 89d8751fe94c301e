// Formatting the l and v listings in the columns the front end's list reader expects.
#include "outside/rar/rar_list.h"

#include <algorithm>
#include <cstdio>

#include "outside/rar/rar_dostime.h"
#include "outside/rar/rar_paths.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx::rar {
namespace {

// Turns archive headers into the text lines of the l and v listings. MakeListEntry reduces an
// archive item to display values, Line lays these out in fixed columns, and the public Format
// functions add heading, rules, comments and totals. FormatList strings head, entries and totals
// together for a complete list, while a caller that prints as it goes can call the same three in
// that order and keep the sums itself. The column positions are written out separately in Line,
// Heading and FormatListTotals, so a changed field width must be carried through all three.
constexpr std::size_t NameWidth = 12;
constexpr std::size_t LineWidth = 79;

// Counts characters, not bytes, so that a name with an umlaut, two bytes in UTF-8, is still padded
// to the right column.
std::size_t CodePoints(std::string_view utf8) {
    std::size_t n = 0;
    while (!utf8.empty()) {
        NextUtf8(utf8);
        ++n;
    }
    return n;
}

std::string PadRight(std::string s, std::size_t width) {
    std::size_t n = CodePoints(s);
    if (n < width)
        s.append(width - n, ' ');
    return s;
}

// Byte length is enough here, since the callers pass only digits and a percent sign.
std::string PadLeft(const std::string& s, std::size_t width) {
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string Ratio(uint64_t packed, uint64_t unpacked) {
    if (unpacked == 0)
        return "0%";
    // Large sizes are scaled first so that packed * 100 cannot overflow.
    uint64_t percent = unpacked > (UINT64_MAX / 100)
                           ? packed / (unpacked / 100)
                           : (packed > UINT64_MAX / 100 ? UINT64_MAX : packed * 100) / unpacked;
    // The cap keeps the text within its four columns: 50 packed from 200 gives 25%, while 30
    // packed from 2 would be 1500% and shows as 999%.
    return std::to_string(std::min<uint64_t>(percent, 999)) + "%";
}

std::string DateAndTime(uint32_t dosTime) {
    DosDateTime t = UnpackDosTime(dosTime);
    char buf[32];
    // Day comes before month, and the remainders hold each field to two digits, so 2005 prints as
    // 05 and the text is 14 characters long.
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d", t.day % 100, t.month % 100,
                  t.year % 100, t.hour % 100, t.minute % 100);
    return buf;
}

std::string Line(const ListEntry& e, ListStyle style) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", e.crc);
    // The digit is the distance from MethodStored, so the stored method shows as m0; a value
    // outside the known range shows as a question mark.
    char method = e.method >= MethodStored && e.method <= MethodBest
                      ? static_cast<char>('0' + (e.method - MethodStored))
                      : '?';
    char version[16];
    // The version is held as tens and units: 29 prints as 2.9.
    std::snprintf(version, sizeof version, "%d.%d", e.unpVer / 10, e.unpVer % 10);
    std::string line = e.encrypted ? "*" : " ";
    // Flag, name and blank fill columns 0 to 13, so the size ends at column 23, just where the
    // heading's "Size" ends. A longer name is not cut but pushes the rest of its line to the
    // right.
    line += PadRight(e.name, NameWidth) + " ";
    line += PadLeft(std::to_string(e.unpSize), 10) + " ";
    line += PadLeft(std::to_string(e.packSize), 9) + " ";
    line += PadLeft(Ratio(e.packSize, e.unpSize), 4) + "   ";
    line += DateAndTime(e.dosTime) + " ";
    line += FormatAttributes(e.dosAttr) + "  ";
    line += std::string(crc) + " m" + method + " " + version;
    if (style == ListStyle::Verbose)
        line += "  " + std::string(HostOsName(e.hostOs));
    return line;
}

// Puts `text` into `line` at column `col`, widening the line with blanks.
void Place(std::string& line, std::size_t col, std::string_view text) {
    if (line.size() < col)
        line.append(col - line.size(), ' ');
    // Overwrites what is already there and lets the text run past the end. Heading places its
    // labels from left to right without overlap, so there each one is simply appended.
    line.replace(col, std::min(text.size(), line.size() - col), text);
}

std::string Heading(ListStyle style) {
    std::string line;
    Place(line, 0, style == ListStyle::Verbose ? " Pathname" : " Name");
    Place(line, 20, "Size");
    Place(line, 28, "Packed");
    Place(line, 35, "Ratio");
    Place(line, 44, "Date");
    Place(line, 51, "Time");
    Place(line, 57, "Attr");
    Place(line, 64, "CRC-32");
    Place(line, 71, "Meth");
    Place(line, 76, "Ver");
    if (style == ListStyle::Verbose)
        Place(line, 81, "Host OS");
    return line;
}

// Comment text: CR LF or LF ends a line; each line is indented below its entry.
void AppendComment(std::vector<std::string>& lines, const std::string& comment) {
    std::size_t start = 0;
    while (start < comment.size()) {
        std::size_t end = comment.find('\n', start);
        if (end == std::string::npos)
            end = comment.size();
        std::string text = comment.substr(start, end - start);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // Fourteen blanks put the text where the size column begins. Blank lines inside a comment
        // are kept, but a final line feed adds no extra one, because the loop ends once `start`
        // reaches the size.
        lines.push_back(std::string(NameWidth + 2, ' ') + text);
        start = end + 1;
    }
}

}  // namespace

std::string Printable(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        if (b < 0x20 || b == 0x7F) {
            // The bytes C2 80 to C2 9F are the UTF-8 form of a second set of control characters.
            // Both bytes become a single question mark, while other multi-byte letters, such as C3
            // 84, pass unchanged.
            out += '?';
        } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<uint8_t>(utf8[i + 1]) >= 0x80 &&
                   static_cast<uint8_t>(utf8[i + 1]) <= 0x9F) {
            out += '?';
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

std::string FormatAttributes(uint32_t a) {
    // Each attribute has a fixed place and a dot when unset, so a read-only file with the archive
    // bit shows as ".R..A".
    std::string s = ".....";
    if (a & DosAttr::Directory)
        s[0] = 'D';
    if (a & DosAttr::ReadOnly)
        s[1] = 'R';
    if (a & DosAttr::Hidden)
        s[2] = 'H';
    if (a & DosAttr::System)
        s[3] = 'S';
    if (a & DosAttr::Archive)
        s[4] = 'A';
    return s;
}

// Brings Unix modes and DOS attributes to one form for the listing. A Unix file of mode 0644 gets
// only the archive bit, and one of mode 0444 gets read-only as well.
uint32_t DosAttributesOf(const FileHeader& header) {
    uint32_t attr = 0;
    if (header.hostOs == HostUnix || header.hostOs == HostBeOs || header.hostOs == HostMac) {
        // st_mode: S_IFDIR, and no owner write bit reads as read-only.
        if ((header.attr & 0xF000) == 0x4000)
            attr |= DosAttr::Directory;
        if (!(header.attr & 0200))
            attr |= DosAttr::ReadOnly;
        if (!(attr & DosAttr::Directory))
            attr |= DosAttr::Archive;
    } else {
        // Only the low six bits are DOS attributes; higher ones are dropped.
        attr = header.attr & 0x3F;
    }
    // Applied after both branches, so an entry its header calls a directory is listed as one even
    // if its attributes do not say so.
    if (header.IsDirectory())
        attr |= DosAttr::Directory;
    return attr;
}

ListEntry MakeListEntry(const ArchiveItem& item, ListStyle style) {
    ListEntry e;
    const FileHeader& h = item.header;
    // The name x writes: without drive, root and ".." (an empty result keeps the stored one).
    std::string written = SafeEntryPath(item.name, h.hostOs == HostUnix);
    if (written.empty())
        written = item.name;
    if (style == ListStyle::Verbose) {
        e.name = Printable(written);
        // The swap to backslashes comes last, as the path is handled with forward slashes up to
        // here; the short listing below splits at those and keeps just the last part.
        std::replace(e.name.begin(), e.name.end(), '/', '\\');
    } else {
        auto slash = written.rfind('/');
        e.name = Printable(slash == std::string::npos ? written : written.substr(slash + 1));
    }
    // A stored name never breaks the listing into lines of its own making.
    e.name = VisibleName(e.name);
    e.unpSize = h.unpSize;
    e.packSize = h.packSize;
    e.dosTime = h.dosTime;
    e.dosAttr = DosAttributesOf(h);
    e.method = h.method;
    e.unpVer = h.unpVer;
    e.hostOs = h.hostOs;
    e.crc = h.fileCrc;
    e.encrypted = h.IsEncrypted();
    e.comment = Cp437ToUtf8(
        std::string_view(reinterpret_cast<const char*>(item.comment.data()), item.comment.size()),
        Cp437Mode::Text);
    return e;
}

std::vector<std::string> FormatListHead(ListStyle style) {
    // The rule is 79 wide, or 89 to run under the host system column; FormatListTotals must use
    // the same widths.
    const std::size_t ruleWidth = style == ListStyle::Verbose ? LineWidth + 10 : LineWidth;
    return {Heading(style), std::string(ruleWidth, '-')};
}

std::vector<std::string> FormatListEntry(const ListEntry& e, ListStyle style) {
    std::vector<std::string> lines = {Line(e, style)};
    if (style == ListStyle::Verbose && !e.comment.empty())
        AppendComment(lines, e.comment);
    return lines;
}

std::vector<std::string> FormatListTotals(uint64_t count, uint64_t totalUnp, uint64_t totalPack,
                                          ListStyle style) {
    const std::size_t ruleWidth = style == ListStyle::Verbose ? LineWidth + 10 : LineWidth;
    std::string totals = " " + PadLeft(std::to_string(count), 5);
    // Padding the count to 14 columns puts the sums exactly under the size and packed columns of
    // the entries.
    totals = PadRight(totals, NameWidth + 2);
    totals += PadLeft(std::to_string(totalUnp), 10) + " ";
    totals += PadLeft(std::to_string(totalPack), 9) + " ";
    // The ratio comes from the sums, not from an average of the entries: 10 of 100 and 100 of 100
    // give 55%.
    totals += PadLeft(Ratio(totalPack, totalUnp), 4);
    return {std::string(ruleWidth, '-'), totals};
}

// An empty list still yields four lines: heading, two rules and totals of zero with a ratio of 0%.
std::vector<std::string> FormatList(const std::vector<ListEntry>& entries, ListStyle style) {
    std::vector<std::string> lines = FormatListHead(style);
    uint64_t totalUnp = 0;
    uint64_t totalPack = 0;
    for (const ListEntry& e : entries) {
        for (std::string& line : FormatListEntry(e, style)) lines.push_back(std::move(line));
        totalUnp += e.unpSize;
        totalPack += e.packSize;
    }
    for (std::string& line : FormatListTotals(entries.size(), totalUnp, totalPack, style))
        lines.push_back(std::move(line));
    return lines;
}

}  // namespace kx::rar
