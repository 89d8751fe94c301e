// The lister behind ARJ.EXE: entries from the suite's ARJ reader, header fields it does not
// keep read again from the header, lines in the old fixed-column layout.
#include "outside/arj/arj_list.h"

#include <algorithm>
#include <cstdio>

#include "archive/archive_names.h"
#include "archive/archive_reader.h"
#include "platform/text/text.h"

namespace kx::arj {
namespace {

// Turns an ARJ archive into the text lines of a list command. The archive reader supplies names,
// sizes, times and header positions, while a second open file is used to read the remaining header
// fields at those positions. Each entry that is kept becomes a list item, and the items are then
// formatted together with their totals. A separate check of the command tail yields the archive
// name to list.
constexpr std::size_t HeaderBytes = 34;
constexpr uint8_t FlagGarbled = 0x01;
constexpr uint8_t TypeDirectory = 3;
constexpr uint8_t TypeVolumeLabel = 4;
constexpr uint8_t MainHeaderMethod = 169;
constexpr uint8_t VolumeLabelMethod = 168;
constexpr uint8_t HostUnix = 2;
constexpr uint8_t HostNext = 8;
// This is a minimum width: a longer name is kept whole and pushes its later columns to the right.
constexpr std::size_t NameWidth = 12;

const char* const Separator =
    "------------ ---------- ---------- ----- ----------------- -------- -----------";
const char* const ClosingSeparator = "------------ ---------- ---------- -----";

// Packed over unpacked with three decimals, as the column is five characters wide.
std::string Ratio(uint64_t packed, uint64_t orig) {
    // Adding half of orig rounds to the nearest thousandth: 2 of 3 bytes gives (2000 + 1) / 3 =
    // 667, shown as 0.667. The cap of 9999 keeps the text at five characters, and an empty file
    // shows 0.000 instead of dividing by zero.
    uint64_t permille = orig == 0 ? 0 : std::min<uint64_t>((packed * 1000 + orig / 2) / orig, 9999);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%03u", static_cast<unsigned>(permille / 1000),
                  static_cast<unsigned>(permille % 1000));
    return buf;
}

char TypeLetter(uint8_t fileType) {
    switch (fileType) {
        case 0:
            return 'B';
        case 1:
            return 'T';
        case TypeDirectory:
            return 'D';
        default:
            return '?';
    }
}

// A blank would end the name column for every reader of the list, so it is shown as "_".
std::string ListedName(std::string_view name) {
    std::string out = VisibleName(name);
    std::replace(out.begin(), out.end(), ' ', '_');
    return out;
}

// The name as given wins if it exists. ".ARJ" is tried only when the file part has no dot, so a
// dot in a directory name does not prevent it.
std::optional<std::string> WithDefaultExtension(ArchiveFileSystem& fs, std::string_view name) {
    if (fs.Exists(name))
        return std::string(name);
    std::string part = FilePart(SlashesToBackslashes(name));
    if (part.find('.') == std::string::npos) {
        std::string withArj = std::string(name) + ".ARJ";
        if (fs.Exists(withArj))
            return withArj;
    }
    return std::nullopt;
}

}  // namespace

std::optional<HeaderDetails> ReadHeaderDetails(ArchiveFile& file, uint32_t headerPos) {
    uint8_t h[HeaderBytes];
    // A failed seek, a short read or a missing 60h EAh signature all give nothing, so the fields
    // below are taken only from a full header start.
    if (!file.Seek(headerPos) || file.Read(h, HeaderBytes) != static_cast<int32_t>(HeaderBytes) ||
        h[0] != 0x60 || h[1] != 0xEA) {
        return std::nullopt;
    }
    HeaderDetails d;
    d.hostOs = h[7];
    d.flags = h[8];
    d.method = h[9];
    d.fileType = h[10];
    d.crc = Le32(h + 24);
    d.accessMode = Le16(h + 30);
    return d;
}

uint8_t DosAttributesOf(const HeaderDetails& d) {
    uint8_t attr = 0;
    if (d.hostOs == HostUnix || d.hostOs == HostNext) {
        // The top four mode bits hold the Unix file type, and 4 there means a directory. Mode
        // 41EDh gives 10h, mode 8124h (a file without owner write) gives 21h.
        if ((d.accessMode & 0xF000) == 0x4000)
            attr |= 0x10;
        if (!(d.accessMode & 0200))
            attr |= 0x01;
        // This test relies on the directory bit having been settled above.
        if (!(attr & 0x10))
            attr |= 0x20;
    } else {
        // The mask keeps the six DOS attribute bits, read-only up to archive.
        attr = static_cast<uint8_t>(d.accessMode & 0x3F);
    }
    // The header's own file type also counts, so a directory is marked even when its access mode
    // does not say so.
    if (d.fileType == TypeDirectory)
        attr |= 0x10;
    return attr;
}

std::string FormatListLine(const ListItem& item) {
    std::string line = item.name;
    if (line.size() < NameWidth)
        line.resize(NameWidth, ' ');
    // DOS packs the date as 7 bits of years since 1980, 4 of month and 5 of day: 2821h is 20, 1
    // and 1, printed as 00-01-01. Seconds are stored halved, so 29 prints as 58.
    uint16_t date = static_cast<uint16_t>(item.dosDateTime >> 16);
    uint16_t time = static_cast<uint16_t>(item.dosDateTime);
    char buf[96];
    std::snprintf(buf, sizeof buf, " %10u %10u %s %02u-%02u-%02u %02u:%02u:%02u %08X ",
                  item.origSize, item.packedSize, Ratio(item.packedSize, item.origSize).c_str(),
                  (1980u + (date >> 9)) % 100u, (date >> 5) & 15u, date & 31u, time >> 11u,
                  (time >> 5) & 63u, (time & 31u) * 2u, item.crc);
    line += buf;
    line += item.dosAttr & 0x20 ? 'A' : '-';
    line += item.dosAttr & 0x04 ? 'S' : '-';
    line += item.dosAttr & 0x02 ? 'H' : '-';
    line += item.dosAttr & 0x01 ? 'R' : '-';
    line += ' ';  // B: backup files are not marked
    line += TypeLetter(item.fileType);
    line += item.hasPath ? '+' : ' ';
    // The column holds one digit, so a method above 9 becomes '?' and does not shift what follows.
    line += item.method < 10 ? static_cast<char>('0' + item.method) : '?';
    if (item.garbled)
        line += 'G';
    return line;
}

std::vector<std::string> FormatListing(std::string_view archiveName,
                                       const std::vector<ListItem>& items) {
    std::vector<std::string> lines;
    lines.emplace_back("ARJ.EXE (Kollix) - list command");
    lines.emplace_back("");
    lines.push_back("Processing archive: " + std::string(archiveName));
    lines.emplace_back(
        "Filename       Original Compressed Ratio DateTime modified CRC-32   AttrBTPMGVX");
    lines.emplace_back(Separator);
    // The sums are 64 bits wide because several 32-bit sizes together can exceed 32 bits.
    uint64_t orig = 0, packed = 0;
    for (const ListItem& item : items) {
        lines.push_back(FormatListLine(item));
        orig += item.origSize;
        packed += item.packedSize;
    }
    lines.emplace_back(ClosingSeparator);
    char buf[96];
    // Six digits and " files" fill the twelve characters of the name column, so the totals stand
    // under the size columns.
    std::snprintf(buf, sizeof buf, "%6zu files %10llu %10llu %s", items.size(),
                  static_cast<unsigned long long>(orig), static_cast<unsigned long long>(packed),
                  Ratio(packed, orig).c_str());
    lines.emplace_back(buf);
    return lines;
}

ListResult ListArchive(ArchiveFileSystem& fs, std::string_view archiveName,
                       const ZoneSettings& zone) {
    ListResult result;
    auto name = WithDefaultExtension(fs, archiveName);
    // This file serves only the header reads; the reader below is given the name and works apart
    // from it.
    std::unique_ptr<ArchiveFile> headers = name ? fs.Open(*name) : nullptr;
    if (!headers) {
        result.exitCode = ExitCannotOpen;
        result.lines.push_back("Can't open " + std::string(archiveName));
        return result;
    }
    ArchiveReader reader(fs);
    reader.Zone = zone;
    reader.Options.DeepScan = true;  // self-extracting archives are EXE files
    reader.Options.AnyExtension = true;
    // The options widen what the reader accepts, so its kind must be checked as well. The reader
    // is closed on this path too.
    if (!OpenArchive(reader, *name) || reader.Kind != ReaderKind::Arj) {
        CloseArchive(reader);
        result.exitCode = ExitNotArj;
        result.lines.push_back(*name + " is not an ARJ archive");
        return result;
    }
    std::vector<ListItem> items;
    ArchiveEntry e;
    while (ReadEntry(reader, e)) {
        // The main header, volume labels and nameless entries are no files and enter neither the
        // lines nor the totals.
        if (e.Method == MainHeaderMethod || e.Method == VolumeLabelMethod || e.Name.empty())
            continue;
        auto details = ReadHeaderDetails(*headers, e.HeaderPos);
        // An entry whose header cannot be read again is left out, and the walk goes on with the
        // next one.
        if (!details || details->fileType == TypeVolumeLabel)
            continue;
        ListItem item;
        item.name = ListedName(e.Name.view());
        item.origSize = static_cast<uint32_t>(e.OrigSize);
        item.packedSize = static_cast<uint32_t>(e.PackedSize);
        item.dosDateTime = e.DateTime;
        item.crc = details->crc;
        item.dosAttr = DosAttributesOf(*details);
        item.method = details->method;
        item.fileType = details->fileType;
        // The path itself is not listed; it only sets the '+' mark on the line.
        item.hasPath = !e.Path.empty();
        item.garbled = (details->flags & FlagGarbled) != 0;
        items.push_back(std::move(item));
    }
    CloseArchive(reader);
    result.lines = FormatListing(*name, items);
    return result;
}

std::optional<std::string> ArchiveOfListTail(std::string_view tail) {
    std::vector<std::string> words = TailWords(tail);
    if (words.empty() || (words[0] != "l" && words[0] != "L"))
        return std::nullopt;
    std::optional<std::string> archive;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w[0] == '-' || w[0] == '/') {
            // Case is folded before the comparison, so "-jyyr" and "/JYYR" are the same switch.
            // One unknown switch rejects the whole tail.
            std::string sw = UpperAscii(w.substr(1));
            if (sw != "I" && sw != "JYYR" && sw != "JA1" && sw != "HS")
                return std::nullopt;
            continue;
        }
        if (archive)
            return std::nullopt;
        archive = w;
    }
    // Still empty when the tail held "l" and switches but no name.
    return archive;
}

}  // namespace kx::arj
