// The DIR layout.
#include "outside/command/dir_listing.h"

#include <cstdio>

#include "platform/text/cp437.h"

namespace kx {

// Lays out directory entries that were gathered beforehand as DIR text, without reading a disk
// itself. The full form writes a header, one line per entry and the totals, while the bare form
// writes names only. Numbers get a dot wherever the count of digits still to come is a multiple of
// three, so 1234567 becomes 1.234.567.
std::string GroupThousands(uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return out;
}

namespace {

// Text wider than the column is returned whole, so a large number is not cut; LeftAligned does
// cut.
std::string RightAligned(std::string_view s, std::size_t width) {
    return s.size() >= width ? std::string(s) : std::string(width - s.size(), ' ') + std::string(s);
}

std::string LeftAligned(std::string_view s, std::size_t width) {
    std::string out(s.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace

std::string DirLine(const DirListingEntry& e) {
    std::string base = e.name, ext;
    // Splitting "." or ".." at the dot would leave an empty base name, so both stay whole.
    if (e.name != "." && e.name != "..") {
        std::size_t dot = e.name.find('.');
        if (dot != std::string::npos) {
            base = e.name.substr(0, dot);
            ext = e.name.substr(dot + 1);
        }
    }
    std::string line = LeftAligned(base, 8) + " " + LeftAligned(ext, 3);
    // Both forms are 14 characters wide, which keeps the date column in place.
    line += (e.attributes & AttrDirectory) ? std::string("    <DIR>     ")
                                           : RightAligned(GroupThousands(e.sizeBytes), 14);
    char stamp[32];
    // The year field counts from 1980: 45 gives (45 + 80) % 100 = 25.
    std::snprintf(stamp, sizeof stamp, " %02u.%02u.%02u  %2u:%02u", e.date & 31u,
                  (e.date >> 5) & 15u, ((e.date >> 9) + 80u) % 100u, (e.time >> 11) & 31u,
                  (e.time >> 5) & 63u);
    return line + stamp;
}

std::string FormatDirListing(const DirListing& listing) {
    std::string out = "\r\n";
    std::string drive{listing.drive};
    if (listing.label.empty()) {
        out += Cp(" Datenträger in Laufwerk ") + drive + Cp(": hat keine Bezeichnung\r\n");
    } else {
        out += Cp(" Datenträger in Laufwerk ") + drive + ": ist " + listing.label + "\r\n";
    }
    out += " Verzeichnis von " + listing.directory + "\r\n\r\n";
    // An empty listing ends after the header, without the totals or the free space.
    if (listing.entries.empty())
        return out + "Datei nicht gefunden\r\n";
    uint64_t total = 0;
    for (const DirListingEntry& e : listing.entries) {
        out += DirLine(e) + "\r\n";
        if (!(e.attributes & AttrDirectory))
            total += e.sizeBytes;
    }
    // The count includes directories, the byte total only files.
    out += RightAligned(std::to_string(listing.entries.size()), 9) + " Datei(en)" +
           RightAligned(GroupThousands(total), 15) + " Bytes\r\n";
    // Width 34 is 9 + 10 + 15, the count, " Datei(en)" and the total above, so both byte figures
    // end in the same column.
    out += RightAligned(GroupThousands(listing.freeBytes), 34) + " Bytes frei\r\n";
    return out;
}

std::string FormatBareListing(const DirListing& listing) {
    std::string out;
    for (const DirListingEntry& e : listing.entries) {
        if (e.name == "." || e.name == "..")
            continue;
        out += e.name + "\r\n";
    }
    return out;
}

}  // namespace kx
