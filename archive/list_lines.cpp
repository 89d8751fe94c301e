// Column parsing of ARJ.EXE and RAR.EXE list lines into entries.
#include "archive/list_lines.h"

#include <string>

namespace kx {
namespace {

// A cursor over the line that drops characters from its front; past the end it is empty.
class LineCursor {
  public:
    explicit LineCursor(std::string_view line) : rest_(line) {}
    void Drop(size_t n) { rest_.remove_prefix(std::min(n, rest_.size())); }
    void DropBlanks() {
        while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
    }
    std::string_view Peek(size_t n) const { return rest_.substr(0, n); }
    char At(size_t i) const { return i < rest_.size() ? rest_[i] : '\0'; }
    // The text up to the next blank; the blank itself is dropped too.
    std::string_view Word() {
        size_t blank = rest_.find(' ');
        std::string_view word = rest_.substr(0, blank);
        Drop(blank == std::string_view::npos ? rest_.size() : blank + 1);
        return word;
    }

  private:
    std::string_view rest_;
};

int32_t NumberOr(std::string_view text, int32_t fallback) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    auto value = ReadWholeNumber(text);
    return value ? *value : fallback;
}

// Two-digit years: the lists print 95 for 1995 and 05 for 2005.
int YearFrom(std::string_view digits) {
    int32_t yy = NumberOr(digits, -1);
    if (yy < 0 || yy > 99)
        return 1980;
    return yy < 80 ? 2000 + yy : 1900 + yy;
}

// Name, unpacked and packed size: the first three columns of both lists.
void ReadNameAndSizes(LineCursor& c, ArchiveEntry& e) {
    e.Name = c.Word();
    c.DropBlanks();
    e.OrigSize = NumberOr(c.Word(), 0);
    c.DropBlanks();
    e.PackedSize = NumberOr(c.Word(), 0);
}

int TwoDigits(LineCursor& c, int fallback, size_t dropAfter) {
    int value = NumberOr(c.Peek(2), fallback);
    c.Drop(dropAfter);
    return value;
}

}  // namespace

bool IsArjListHeading(std::string_view line) {
    return line.substr(0, 8) == "Filename" || line.substr(0, 9) == "Dateiname";
}

bool IsRarListHeading(std::string_view line) {
    return line.substr(0, 5) == " Name";
}

bool IsListEndLine(std::string_view line) {
    return line.substr(0, 12) == "------------";
}

ListLine ParseArjListLine(std::string_view line) {
    ListLine out;
    ArchiveEntry& e = out.Entry;
    LineCursor c(line);
    ReadNameAndSizes(c, e);
    c.Drop(6);  // ratio column and its blank
    int year = YearFrom(c.Peek(2));
    c.Drop(3);
    int month = TwoDigits(c, 1, 3);
    int day = TwoDigits(c, 1, 3);
    int hour = TwoDigits(c, 0, 3);
    int minute = TwoDigits(c, 0, 3);
    int second = TwoDigits(c, 0, 12);  // seconds, blank, CRC and its blank
    e.DateTime = PackDosDateTime(year, month, day, hour, minute, second);
    e.Attr = static_cast<uint8_t>((c.At(0) == 'A' ? 32 : 0) | (c.At(1) == 'S' ? 4 : 0) |
                                  (c.At(2) == 'H' ? 2 : 0) | (c.At(3) == 'R' ? 1 : 0));
    c.Drop(7);
    char method = c.At(0);
    e.Method = method >= '0' && method <= '4' ? static_cast<uint8_t>(160 + method - '0') : 0;
    c.Drop(1);
    out.Encrypted = c.At(0) == 'G';
    return out;
}

ListLine ParseRarListLine(std::string_view line) {
    ListLine out;
    ArchiveEntry& e = out.Entry;
    out.Encrypted = !line.empty() && line.front() == '*';
    LineCursor c(line);
    c.Drop(1);
    ReadNameAndSizes(c, e);
    c.Drop(7);
    int day = TwoDigits(c, 1, 3);
    int month = TwoDigits(c, 1, 3);
    int year = YearFrom(c.Peek(2));
    c.Drop(3);
    int hour = TwoDigits(c, 0, 3);
    int minute = TwoDigits(c, 0, 3);
    e.DateTime = PackDosDateTime(year, month, day, hour, minute, 0);
    std::string attributes(c.Peek(6));
    attributes.resize(6, '\0');
    bool narrow = attributes[5] == ' ';
    e.Attr = static_cast<uint8_t>((attributes[4] == 'A' ? 32 : 0) | (attributes[3] == 'S' ? 4 : 0) |
                                  (attributes[2] == 'H' ? 2 : 0) | (attributes[1] == 'R' ? 1 : 0));
    c.Drop(narrow ? 17 : 18);
    char method = c.At(0);
    e.Method = method >= '0' && method <= '5' ? static_cast<uint8_t>(210 + method - '0') : 0;
    return out;
}

}  // namespace kx
