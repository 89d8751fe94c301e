// The file selection window: geometry, drawing, the keys, and the directory-choosing loop.
#include <algorithm>
#include <cstdio>

#include "platform/text/cp437.h"
#include "platform/text/text.h"
#include "tui/input.h"
#include "tui/message_box.h"
#include "tui/pick_file_internal.h"

namespace kx {
namespace {

// Alt + letter: 128 + the scan code of the letter's key.
constexpr uint8_t AltB = 176, AltC = 174, AltD = 160, AltE = 146, AltG = 162, AltL = 166,
                  AltN = 177, AltO = 152, AltV = 175, AltZ = 172;

// Rows count from 1 to 25; at 160 bytes a row the saved screen is charged as 4000 bytes.
constexpr int ScreenRowCount = 25;

// Each name fills four CP437 columns, its blank included, so the year starts in the same column
// for every month. The text is UTF-8 and needs Cp() before it is drawn.
const char* const MonthNames[] = {"Jan ", "Feb ", "Mär ", "Apr ", "Mai ", "Jun ",
                                  "Jul ", "Aug ", "Sep ", "Okt ", "Nov ", "Dez "};

// The blank is left out because it switches the zoom.
bool IsTypedKey(uint8_t key) {
    if (key > ' ' && key < 127)
        return true;
    switch (key) {
        case key::SmallAe:
        case key::SmallOe:
        case key::SmallUe:
        case key::CapitalAe:
        case key::CapitalOe:
        case key::CapitalUe:
        case key::SharpS:
            return true;
        default:
            return false;
    }
}

bool HasWildcard(std::string_view s) {
    return s.find_first_of("*?") != std::string_view::npos;
}

// Also cuts text that is longer than the width, so a column cannot run into the next.
std::string Pad(std::string s, std::size_t width) {
    s.resize(width, ' ');
    return s;
}

// Longer text is kept whole, so a number of more than eight digits pushes the rest of its line to
// the right.
std::string RightAlign(std::string_view s, std::size_t width) {
    return s.size() >= width ? std::string(s) : std::string(width - s.size(), ' ') + std::string(s);
}

// "C:\DIR\" stays "C:\" at a root and loses its final '\' below it.
std::string DirectoryName(std::string_view dir) {
    std::string d(dir);
    if (d.size() > 3 && d.back() == '\\')
        d.pop_back();
    return d;
}

// "C:\A\B\" gives "C:\A\". For "C:\A\" the last backslash is at index 2, which leaves "C:" and so
// "C:\"; a root is its own parent.
std::string ParentOf(std::string_view dir) {
    std::string d = DirectoryName(dir);
    std::size_t slash = d.rfind('\\');
    if (d.size() <= 3 || slash == std::string::npos)
        return WithBackslash(d);
    return WithBackslash(d.substr(0, std::max<std::size_t>(slash, 2)));
}

bool IsRoot(std::string_view dir) {
    return dir.size() <= 3;
}

// Builds one line of the zoomed list. With sizes of up to eight digits the fields add up to 52
// columns, which fit the 53 inside the zoomed frame.
std::string ZoomedLine(const PickEntry& e) {
    std::string line = " " + Pad(e.FullName(), 12);
    line += e.IsDirectory() ? RightAlign("<DIR>", 8) : RightAlign(std::to_string(e.Size), 8);
    // The DOS time stamp holds the date in its upper word and the time in its lower. A time of
    // 0x6D40 gives hour 13 from the top five bits and minute 42 from the next six.
    unsigned date = e.Time >> 16, time = e.Time & 0xFFFF;
    unsigned day = date & 31, month = (date >> 5) & 15, year = 1980 + (date >> 9);
    unsigned hour = time >> 11, minute = (time >> 5) & 63;
    char buf[32];
    std::snprintf(buf, sizeof buf, "    %02u.", day);
    line += buf;
    // The month field can hold 0 and 13 to 15; those show as blanks instead of reading outside the
    // table.
    line += Cp(month >= 1 && month <= 12 ? MonthNames[month - 1] : "    ");
    std::snprintf(buf, sizeof buf, "%04u    %2u:%02u  ", year, hour, minute);
    line += buf;
    // The DOS attribute bits for read-only, hidden, system and archive.
    line += e.Attributes & 0x01 ? 'R' : ' ';
    line += e.Attributes & 0x02 ? 'H' : ' ';
    line += e.Attributes & 0x04 ? 'S' : ' ';
    line += e.Attributes & 0x20 ? 'A' : ' ';
    line += ' ';
    return line;
}

// One run of the file selection. Run() saves the screen and loops: it reads a key and passes it to
// Key(), which moves the highlight, reads another listing or ends the pick. An empty optional
// means carry on; a string ends the pick, with the code already in PickResult. Geometry() sets the
// window's rows and columns, OpenFrame() draws the frame, and List() fills list_ and draws the
// contents.
class PickWindow {
  public:
    // Sort order, direction and zoom are copied, so changing them in the window leaves the
    // caller's settings alone. They are read through s_, which must therefore stay declared before
    // them.
    PickWindow(FilePicker& picker)
        : p_(picker),
          s_(picker.Settings),
          tk_(picker.Dialogs.Tk),
          sort_(s_.StartSort),
          ascending_(s_.Ascending),
          zoomed_(s_.StartZoomed) {}

    std::string Run(std::string_view mask);

  private:
    // A result has two parts: the code goes to the picker and the name is returned for the caller
    // to pass on.
    std::string Finish(uint8_t code, std::string name = {}) {
        p_.PickResult = code;
        return name;
    }
    int Count() const { return static_cast<int>(list_.Entries.size()); }
    // At least 1, since positions are divided by this number.
    int Cols() const { return zoomed_ ? 1 : std::max(1, s_.Columns); }
    int Page() const { return rows_ * Cols(); }
    // Descending order is made by reading the list from its end: with five entries position 0 is
    // index 4. `pos` must lie within the list.
    const PickEntry& At(int pos) const {
        return list_.Entries[static_cast<std::size_t>(ascending_ ? pos : Count() - 1 - pos)];
    }
    // 0x10 is the DOS directory attribute; only a search for exactly that counts.
    bool DirsOnly() const { return s_.SearchAttr == 0x10; }

    void Geometry();
    void OpenFrame();
    void Draw();
    void DrawInfo();
    void DrawEntries();
    void DrawEntry(int pos);
    void Reveal();
    // Reads a listing into the window; false when the heap ran out (code 2 is left).
    bool List(const PickPlace& place);
    void Resort(PickSort key);
    std::optional<std::string> AskName(std::string_view title, uint8_t first, int width);
    bool DriveChange();
    void DirectoryChange();
    void Help();
    // The empty-list window; a value when the pick ends.
    std::optional<std::string> EmptyList();
    std::optional<std::string> Typed(uint8_t first);
    std::optional<std::string> Key(uint8_t key);
    // Shows the notice, then sets the code. A caller may drop the returned name and carry on, as
    // EmptyList() does; a later Finish() then replaces the code.
    std::string Unreadable() {
        Tui& tui = p_.Dialogs;
        std::string line = Cp("  ■■■ Laufwerk nicht bereit oder anderer Fehler! ■■■  ");
        line += MarkBlink;
        MessageBox(tui, 12, line, "", "", 14, 15, tui.AlertBackground, true, 0);
        return Finish(pick::Unreadable);
    }

    FilePicker& p_;
    // A reference to the picker's settings, so they must not be replaced while the window runs.
    PickerSettings& s_;
    Toolkit& tk_;
    PickSort sort_;
    bool ascending_, zoomed_, enlarged_ = false;
    bool windowOpen_ = false;
    // listTop_ is the frame line above the list. It equals top_ when there is no info area, and
    // the drawing methods test for just that.
    int left_ = 1, right_ = 1, top_ = 1, listTop_ = 1, bottom_ = 1, rows_ = 1;
    // Both count in display order, not as indexes into the entries; At() converts. Reveal() keeps
    // first_ at the start of a row and pos_ on the page.
    int first_ = 0, pos_ = 0;
    PickListing list_;
    // The heap level above the saved screen; each new listing first releases the heap down to it.
    uint32_t listMark_ = 0;
    // Set by the drive and directory dialogs when the pick must end, because they return no name.
    // PickResult is set by then.
    bool done_ = false;
};

void PickWindow::Geometry() {
    // Each entry takes 14 columns: a blank, 12 characters and a blank. Three columns give 43,
    // which leaves 42 inside the frame.
    int width = zoomed_ ? 54 : Cols() * 14 + 1;
    if (s_.Column >= 1 && s_.Column <= 80)
        left_ = std::min(s_.Column, 80 - width);
    else
        left_ = (80 - width) / 2 + 1;
    left_ = std::max(1, left_);
    right_ = left_ + width;
    // A top row of 0 or beyond 23 falls back to row 5.
    top_ = s_.TopRow == 0 || s_.TopRow > ScreenRowCount - 2 ? 5 : s_.TopRow;
    int listRows = s_.ListRows >= 1 && s_.ListRows <= 23 ? s_.ListRows : 8;
    // The info area is four rows below the top frame line: with top row 5 the list's upper line is
    // row 10. Below row 18 there is no room, and it is left out.
    listTop_ = s_.InfoArea && top_ + 5 <= ScreenRowCount - 2 ? top_ + 5 : top_;
    bottom_ = listTop_ + listRows + 1;
    // Enlarging only moves the bottom line down; a limit above the normal bottom has no effect.
    if (enlarged_ && s_.EnlargedBottom > bottom_ && s_.EnlargedBottom <= ScreenRowCount)
        bottom_ = s_.EnlargedBottom;
    if (bottom_ > ScreenRowCount) {
        int up = bottom_ - ScreenRowCount;
        top_ = std::max(1, top_ - up);
        listTop_ = std::max(top_, listTop_ - up);
        bottom_ = ScreenRowCount;
    }
    rows_ = std::max(1, bottom_ - listTop_ - 1);
}

// Draws only the frame and an empty inside. After zooming or enlarging the caller must follow with
// Reveal() and Draw().
void PickWindow::OpenFrame() {
    // The size may have changed, so the old window is closed first, which also keeps to one list
    // window at a time.
    if (windowOpen_)
        tk_.CloseWindow();
    Geometry();
    tk_.OpenWindow(left_, top_, right_, bottom_, s_.FrameFg, s_.FrameBg, s_.FrameStyle);
    windowOpen_ = true;
    uint8_t window = MakeAttr(s_.WindowFg, s_.WindowBg);
    tk_.FillArea(left_ + 1, top_ + 1, right_ - 1, bottom_ - 1, ' ', window);
    if (listTop_ != top_) {
        // The separator meets the frame with the tee of the frame's own line style.
        int style = s_.FrameStyle >= 5 && s_.FrameStyle <= 9 ? s_.FrameStyle - 5 : s_.FrameStyle;
        uint8_t l = ' ', r = ' ', line = ' ';
        switch (style) {
            case 1:
                l = 0xC3;
                r = 0xB4;
                line = 0xC4;
                break;  // ├ ┤ ─
            case 2:
                l = 0xCC;
                r = 0xB9;
                line = 0xCD;
                break;  // ╠ ╣ ═
            case 3:
                l = 0xC7;
                r = 0xB6;
                line = 0xC4;
                break;  // ╟ ╢ ─
            case 4:
                l = 0xC6;
                r = 0xB5;
                line = 0xCD;
                break;  // ╞ ╡ ═
            default:
                break;
        }
        uint8_t frame = MakeAttr(s_.FrameFg, s_.FrameBg);
        std::string sep(static_cast<std::size_t>(right_ - left_ + 1), static_cast<char>(line));
        sep.front() = static_cast<char>(l);
        sep.back() = static_cast<char>(r);
        tk_.FastWrite(left_, listTop_, frame, sep);
    }
}

void PickWindow::DrawInfo() {
    const uint8_t window = MakeAttr(s_.WindowFg, s_.WindowBg);
    const uint8_t high = MakeAttr(s_.HighlightFg, s_.WindowBg);
    const int inner = right_ - left_ - 1;
    std::string where = list_.Place.Dir + list_.Place.Mask;
    int room = (listTop_ == top_ ? inner - 2 : inner - 2);
    // A long path loses its beginning, not its mask: with room for 40 characters, 45 become an
    // arrow and the last 39.
    if (static_cast<int>(where.size()) > room)
        where = "\x11" + where.substr(where.size() - static_cast<std::size_t>(room - 1));
    const std::string enter = "\x11\xD9";
    // The listing counts directories separately; only files are shown in the number.
    const int files = Count() - list_.DirCount;
    if (listTop_ == top_) {
        // Without the info area the place stands in the top frame line.
        tk_.FastWrite(left_ + 1, top_, MakeAttr(s_.FrameFg, s_.FrameBg), " " + where + " ");
        return;
    }
    tk_.FillArea(left_ + 1, top_ + 1, right_ - 1, listTop_ - 1, ' ', window);
    // One or two entry columns leave at most 28 columns inside, too few for the wide heading, so a
    // shorter one is drawn.
    if (!zoomed_ && Cols() < 3) {
        tk_.FastWrite(left_ + 1, top_ + 1, high, enter);
        tk_.FastWrite(left_ + 3, top_ + 1, window, " Selektieren");
        tk_.FastWrite(left_ + 1, top_ + 3, window, "Dateien: " + std::to_string(files));
        tk_.FastWrite(left_ + 1, top_ + 2, window,
                      where.substr(0, static_cast<std::size_t>(inner)));
        return;
    }
    if (s_.HelpAllowed) {
        tk_.FastWrite(left_ + 2, top_ + 1, high, "F1");
        tk_.FastWrite(left_ + 5, top_ + 1, window, "Hilfe");
    }
    // Centred in the room between "F1 Hilfe" and "Leertaste Umschalten".
    int middle = left_ + 10 + (right_ - left_ - 44) / 2;
    tk_.FastWrite(middle, top_ + 1, high, enter);
    tk_.FastWrite(middle + 3, top_ + 1, window, "Selektiert");
    if (s_.ZoomAllowed) {
        tk_.FastWrite(right_ - 21, top_ + 1, high, "Leertaste");
        tk_.FastWrite(right_ - 11, top_ + 1, window, "Umschalten");
    }
    tk_.FastWrite(left_ + 2, top_ + 2, window, where);
    tk_.FastWrite(left_ + 2, top_ + 3, window, "Passende Dateien: " + std::to_string(files));
    std::string total = "Bytes total: " + std::to_string(list_.Total);
    // Right-aligned so that one blank stays before the frame.
    tk_.FastWrite(right_ - 1 - static_cast<int>(total.size()), top_ + 3, window, total);
    // Only the hint depends on this; Key() obeys F9 and F10 in any listing.
    if (DirsOnly()) {
        tk_.FastWrite(left_ + 2, top_ + 4, high, "F9");
        tk_.FastWrite(left_ + 4, top_ + 4, window, ": Rootdirectory");
        std::string done = Cp(": Wahl abschließen");
        int at = right_ - 1 - static_cast<int>(done.size());
        tk_.FastWrite(at - 3, top_ + 4, high, "F10");
        tk_.FastWrite(at, top_ + 4, window, done);
    }
}

void PickWindow::DrawEntry(int pos) {
    // Positions outside the page are ignored, so callers can ask for any position without checking
    // it.
    if (pos < first_ || pos >= first_ + Page() || pos >= Count())
        return;
    const PickEntry& e = At(pos);
    int offset = pos - first_;
    // With left_ 19, three columns and offset 4 the entry lands in column 34, in the second list
    // row.
    int column = left_ + 1 + 14 * (offset % Cols());
    int row = listTop_ + 1 + offset / Cols();
    // The highlight wins over the directory colour.
    uint8_t attr = pos == pos_       ? MakeAttr(s_.BarFg, s_.BarBg)
                   : e.IsDirectory() ? MakeAttr(s_.DirFg, s_.DirBg)
                                     : MakeAttr(s_.WindowFg, s_.WindowBg);
    tk_.FastWrite(column, row, attr, zoomed_ ? ZoomedLine(e) : " " + Pad(e.FullName(), 12) + " ");
}

void PickWindow::DrawEntries() {
    // Clears what a fuller page left behind, since only existing entries are drawn afterwards.
    tk_.FillArea(left_ + 1, listTop_ + 1, right_ - 1, bottom_ - 1, ' ',
                 MakeAttr(s_.WindowFg, s_.WindowBg));
    if (Count() == 0) {
        tk_.FastWrite(left_ + 2, listTop_ + 1, MakeAttr(s_.WindowFg, s_.WindowBg),
                      "Keine Dateien ... ");
        return;
    }
    for (int i = first_; i < std::min(Count(), first_ + Page()); ++i) DrawEntry(i);
}

void PickWindow::Draw() {
    DrawInfo();
    DrawEntries();
}

void PickWindow::Reveal() {
    const int cols = Cols();
    // Zooming changes the number of columns, so first_ may no longer be the start of a row.
    first_ -= first_ % cols;
    if (pos_ < first_)
        first_ = pos_ - pos_ % cols;
    else if (pos_ >= first_ + Page())
        first_ = (pos_ / cols - rows_ + 1) * cols;
    first_ = std::max(0, first_);
}

bool PickWindow::List(const PickPlace& place) {
    // The old listing's heap is given back before the new one is read, so both never have to fit.
    // After a failure there is no going back, and callers end the pick with NoMemory.
    p_.Heap.Release(listMark_);
    // 0x80 makes the notice blink. It stands on the first list row and vanishes when Draw()
    // repaints the list.
    tk_.FastWrite(left_ + 2, listTop_ + 1, MakeAttr(s_.WindowFg | 0x80, s_.WindowBg),
                  "Lese Dateien");
    if (ReadListing(p_, place, list_) == ListingOutcome::NoMemory)
        return false;
    // DOS order is simply the order the entries were read in.
    if (sort_ != PickSort::Dos)
        SortEntries(list_.Entries, sort_);
    first_ = pos_ = 0;
    Draw();
    return true;
}

void PickWindow::Resort(PickSort key) {
    sort_ = key;
    tk_.FastWrite(left_ + 2, listTop_ + 1, MakeAttr(s_.WindowFg | 0x80, s_.WindowBg),
                  "Sortiere Dateien");
    // Called for DOS order as well, unlike in List(), because the entries may already have been
    // sorted another way.
    SortEntries(list_.Entries, key);
    first_ = pos_ = 0;
    Draw();
}

std::optional<std::string> PickWindow::AskName(std::string_view title, uint8_t first, int width) {
    Tui& tui = p_.Dialogs;
    // Centres the box: width 50 gives columns 14 to 67, with the field from 16 to 65 and a blank
    // on each side.
    int l = (80 - width - 4) / 2 + 1;
    tk_.OpenWindow(l, 11, l + width + 3, 13, s_.FrameFg, s_.FrameBg, s_.FrameStyle);
    tk_.WriteCentred(11, l, l + width + 3, MakeAttr(s_.FrameFg, s_.FrameBg), title);
    ScopedInputSettings keep(tui);
    tui.Input.CursorAtStart = false;
    std::string text;
    // The key that opened the dialog becomes the first character of the name, so it need not be
    // typed twice; 0 starts with an empty field.
    if (first)
        text = std::string(1, static_cast<char>(first));
    EditLine(tui, l + 2, 12, width, tui.Input.FieldForeground, tui.Input.FieldBackground,
             field::Upper, text);
    tk_.CloseWindow();
    // Giving up returns no value, an empty entry returns an empty string; both callers treat the
    // two alike.
    uint8_t k = tui.LastEditKey;
    if (k == key::Esc || k == key::F10 || k == key::MouseRight)
        return std::nullopt;
    return text;
}

std::optional<std::string> PickWindow::Typed(uint8_t first) {
    auto entered = AskName(Cp("  Name eingeben (oder Esc)  "), UpperCaseGerman(first), 50);
    if (!entered || entered->empty())
        return std::nullopt;
    std::string name = *entered;
    // A bare drive such as "B:" becomes "B:*.*" and so leads to a listing.
    if (name.back() == ':')
        name += "*.*";
    // A mask or a directory only changes the listing, and the pick goes on.
    if (HasWildcard(name) || name.back() == '\\') {
        auto place = AnalyseMask(p_.Dos_, list_.Place.Dir, name);
        if (!place)
            return Unreadable();
        if (!List(*place))
            return Finish(pick::NoMemory);
        return std::nullopt;
    }
    // A plain name belongs to the directory on display. One with a backslash or colon is returned
    // as typed, and neither is checked for existence here.
    if (name.find_first_of("\\:") == std::string::npos)
        name = list_.Place.Dir + name;
    return Finish(pick::Chosen, name);
}

std::optional<std::string> PickWindow::EmptyList() {
    // Asks until there is something to list or the user gives up. Key() cannot work on an empty
    // list.
    while (Count() == 0) {
        auto entered = AskName(Cp("  Keine Dateien - Name eingeben  "), 0, 50);
        if (!entered || entered->empty())
            return Finish(pick::EmptyList);
        const std::string& name = *entered;
        if (HasWildcard(name) || name.back() == '\\') {
            if (auto place = AnalyseMask(p_.Dos_, list_.Place.Dir, name)) {
                if (!List(*place))
                    return Finish(pick::NoMemory);
            } else {
                // Here the notice is only a warning and the question comes again, whereas Typed()
                // ends the pick.
                Unreadable();
            }
            continue;
        }
        if (name.find_first_of("\\:") == std::string::npos)
            return Finish(pick::Chosen, list_.Place.Dir + name);
    }
    return std::nullopt;
}

// False means that the key named no listed drive, and Key() then ends the pick as escaped. After
// true, done_ tells whether the pick ends or goes on.
bool PickWindow::DriveChange() {
    Dos& dos = p_.Dos_;
    std::string letters = dos.DriveLetters();
    std::string prompt = " Welches Laufwerk ? (Enter = aktuelles) ";
    // Each drive letter is shown behind a blank, so many drives can need more room than the
    // prompt.
    int width =
        std::max<int>(static_cast<int>(prompt.size()), static_cast<int>(letters.size()) * 2 + 1);
    tk_.OpenWindow(17, 13, 17 + width + 1, 16, s_.FrameFg, s_.FrameBg, s_.FrameStyle);
    uint8_t window = MakeAttr(s_.WindowFg, s_.WindowBg);
    tk_.FillArea(18, 14, 17 + width, 15, ' ', window);
    tk_.FastWrite(18, 14, window, prompt);
    std::string shown;
    for (char c : letters) {
        shown += ' ';
        shown += c;
    }
    tk_.FastWrite(18, 15, MakeAttr(s_.HighlightFg, s_.WindowBg), shown);
    uint8_t k = UpperCaseGerman(tk_.ReadKeyNoMove());
    tk_.CloseWindow();
    char drive;
    if (k == key::Enter) {
        // The current drive here is the one on display, not necessarily the one DOS stands on.
        drive = list_.Place.Dir.empty() ? dos.CurrentDrive() : list_.Place.Dir[0];
    } else if (k < 128 && letters.find(static_cast<char>(k)) != std::string::npos) {
        drive = static_cast<char>(k);
        // One floppy drive answering as A: and B: is listed once, as A:.
        if (drive == 'B' && dos.PhysicalDrive('B') == 'A')
            drive = 'A';
    } else {
        return false;
    }
    // The mask is kept, but no directory is given: with "*.*" drive A gives "A:*.*".
    auto place = AnalyseMask(dos, list_.Place.Dir, std::string(1, drive) + ":" + list_.Place.Mask);
    if (!place) {
        Unreadable();
        done_ = true;
        return true;
    }
    if (!List(*place)) {
        Finish(pick::NoMemory);
        done_ = true;
    }
    return true;
}

void PickWindow::DirectoryChange() {
    Tui& tui = p_.Dialogs;
    // A copy, because reading another directory fills list_ anew and the way back needs the old
    // place.
    const PickPlace previous = list_.Place;
    int l = 12;
    tk_.OpenWindow(l, 11, l + 56, 13, s_.FrameFg, s_.FrameBg, s_.FrameStyle);
    tk_.WriteCentred(11, l, l + 56, MakeAttr(s_.FrameFg, s_.FrameBg), "  Dateiverzeichnis  ");
    std::string text = previous.Dir + previous.Mask;
    EditLine(tui, l + 2, 12, 53, tui.Input.FieldForeground, tui.Input.FieldBackground, field::Upper,
             text);
    tk_.CloseWindow();
    if (tui.LastEditKey == key::Esc || tui.LastEditKey == key::MouseRight)
        return;
    auto place = AnalyseMask(p_.Dos_, previous.Dir, text);
    if (place && !List(*place)) {
        Finish(pick::NoMemory);
        done_ = true;
        return;
    }
    // A new place is kept only if it lists something; otherwise the cases below decide.
    if (place && Count() > 0)
        return;
    // A floppy root without directories is a valid answer when only directories are wanted.
    if (place && DirsOnly() && (place->Dir == "A:\\" || place->Dir == "B:\\")) {
        Finish(pick::NoSubdirs, place->Dir);
        done_ = true;
        return;
    }
    // An unreadable place and an empty one end alike: a tone, and the former directory is read
    // again.
    tk_.Tone(800, 200);
    if (!List(previous)) {
        Finish(pick::NoMemory);
        done_ = true;
    }
}

void PickWindow::Help() {
    // The box is 55 columns wide, so a start beyond column 25 is replaced by 11 to keep it on the
    // screen.
    int l = left_ > 25 ? 11 : left_;
    // The box ends 15 rows below its top, which must therefore not lie below row 10.
    int t = std::min(top_, ScreenRowCount - 15);
    uint8_t frame = MakeAttr(s_.FrameFg, s_.FrameBg), window = MakeAttr(s_.WindowFg, s_.WindowBg);
    uint8_t high = MakeAttr(s_.HighlightFg, s_.WindowBg);
    tk_.OpenWindow(l, t, l + 54, t + 15, s_.FrameFg, s_.FrameBg, 1);
    tk_.FillArea(l + 1, t + 1, l + 53, t + 14, ' ', window);
    tk_.WriteCentred(t, l, l + 54, frame, Cp(" Taste drücken ... "));
    struct Line {
        const char* key;
        const char* text;
    };
    const Line lines[] = {
        {"Alt-D", "sortiert wie DOS"},
        {"Alt-N", "sortiert nach Dateinamen"},
        {"Alt-E", "sortiert nach Extension"},
        {"Alt-G", "sortiert nach Dateigröße"},
        {"Alt-Z", "sortiert nach Dateidatum/-zeit"},
        {"Alt-O",
         s_.SortAllowed ? "sortieren in auf- oder absteigender Folge" : "SORTIEREN NICHT ERLAUBT"},
        {"Alt-V", "Fenster vergrößern/verkleinern"},
        {"Alt-L", "Laufwerk wechseln"},
        {"Alt-C", "Verzeichnis wechseln"},
        {"Alt-B", "zurück zum Ursprungsverzeichnis"},
    };
    int row = t + 2;
    for (const Line& line : lines) {
        tk_.FastWrite(l + 3, row, high, line.key);
        tk_.FastWrite(l + 10, row, window, Cp(line.text));
        ++row;
    }
    // Indexed by the numeric value of PickSort, so the names must stay in the order of that
    // enumeration.
    static const char* const SortNames[] = {"", " DOS", " NAME", " EXT", " SIZE", " TIME"};
    std::string now = " Aktuell: ";
    now += SortNames[static_cast<int>(sort_)];
    now += ascending_ ? " aufsteigende Folge" : " absteigende Folge";
    now += zoomed_ ? " (Gezoomed) " : " (nicht Gezoomed) ";
    tk_.WriteCentred(t + 15, l, l + 54, frame, now);
    tk_.ReadKeyNoMove();
    tk_.CloseWindow();
}

// Handles one key and needs a list that is not empty: it reads the highlighted entry, and `move`
// clamps to n - 1. Moves leave the switch by break and are repainted at the end; other keys return
// from their case.
std::optional<std::string> PickWindow::Key(uint8_t k) {
    const int cols = Cols();
    const int n = Count();
    const int old = pos_, oldFirst = first_;
    auto move = [&](int to) { pos_ = std::clamp(to, 0, n - 1); };
    switch (k) {
        case key::Enter:
        case key::MouseLeft: {
            const PickEntry& e = At(pos_);
            if (!e.IsDirectory())
                return Finish(pick::Chosen, list_.Place.Dir + e.FullName());
            // The target is built before List() runs, because `e` points into the list that List()
            // refills.
            std::string target =
                e.Name == ".." ? ParentOf(list_.Place.Dir) : list_.Place.Dir + e.Name + "\\";
            // With this setting Enter returns the directory without its final backslash instead of
            // opening it.
            if (s_.ReturnDirOnEnter)
                return Finish(pick::Chosen, DirectoryName(target));
            if (!List({target, list_.Place.Mask}))
                return Finish(pick::NoMemory);
            return std::nullopt;
        }
        case key::Esc:
            return Finish(pick::Escaped);
        case ' ':
            if (!s_.ZoomAllowed)
                break;
            // pos_ stays on the same entry; Reveal() brings first_ into line with the new number
            // of columns.
            zoomed_ = !zoomed_;
            OpenFrame();
            Reveal();
            Draw();
            return std::nullopt;
        case key::Up:
        case key::MouseMoveUp:
            // In the top row the highlight stays put rather than jumping to the first entry.
            if (pos_ >= cols)
                move(pos_ - cols);
            break;
        case key::Down:
        case key::MouseMoveDown:
            // When the row below is too short the last entry is taken: with ten entries in three
            // columns, position 8 goes to 9.
            if (pos_ + cols < n)
                move(pos_ + cols);
            else if (pos_ / cols < (n - 1) / cols)
                move(n - 1);
            break;
        case key::Left:
            // The arrow keys run on into the neighbouring row, while the mouse movements below
            // stay within theirs.
            move(pos_ - 1);
            break;
        case key::Right:
            move(pos_ + 1);
            break;
        case key::MouseMoveLeft:
            if (pos_ % cols > 0)
                move(pos_ - 1);
            break;
        case key::MouseMoveRight:
            if (pos_ % cols < cols - 1)
                move(pos_ + 1);
            break;
        case key::Home:
            move(cols == 1 ? 0 : pos_ - pos_ % cols);
            break;
        case key::End:
            // In the last, shorter row the clamp in `move` stops at the last entry.
            move(cols == 1 ? n - 1 : pos_ - pos_ % cols + cols - 1);
            break;
        case key::CtrlHome:
            move(0);
            break;
        case key::CtrlEnd:
            move(n - 1);
            break;
        case key::PgUp:
            // The page moves along with the highlight; Reveal() alone would scroll just far enough
            // to show it.
            first_ = std::max(0, first_ - Page());
            move(pos_ - Page());
            break;
        case key::PgDn: {
            // The first position of the last full page. With 30 entries, three columns and eight
            // rows it is (9 - 8 + 1) * 3 = 6, so from the top first_ goes to 6 and the highlight
            // to 24.
            int lastRowFirst = ((n - 1) / cols - rows_ + 1) * cols;
            first_ = std::clamp(first_ + Page(), 0, std::max(0, lastRowFirst));
            move(pos_ + Page());
            break;
        }
        case key::F10:
        case key::MouseRight: {
            const PickEntry& e = At(pos_);
            // On a file the directory on display is meant, on a directory entry that directory
            // itself.
            std::string target = !e.IsDirectory() ? list_.Place.Dir
                                 : e.Name == ".." ? ParentOf(list_.Place.Dir)
                                                  : list_.Place.Dir + e.Name + "\\";
            if (!List({target, list_.Place.Mask}))
                return Finish(pick::NoMemory);
            return Finish(pick::Directory, DirectoryName(target));
        }
        case FunctionKey(9): {
            // The first three characters are the root, such as "C:\". Drive and directory are
            // changed at once, before the pick returns.
            std::string root = list_.Place.Dir.substr(0, 3);
            p_.Dos_.SetCurrentDrive(root[0]);
            p_.Dos_.ChangeDirectory(root);
            return Finish(pick::Root, root);
        }
        case AltD:
        case AltN:
        case AltE:
        case AltG:
        case AltZ:
            if (s_.SortAllowed) {
                PickSort key = k == AltD   ? PickSort::Dos
                               : k == AltN ? PickSort::Name
                               : k == AltE ? PickSort::Ext
                               : k == AltG ? PickSort::Size
                                           : PickSort::Time;
                Resort(key);
            }
            return std::nullopt;
        case AltO:
            if (s_.SortAllowed) {
                // No sorting is needed: At() reads the same list from its other end.
                ascending_ = !ascending_;
                first_ = pos_ = 0;
                DrawEntries();
            }
            return std::nullopt;
        case AltV:
            if (s_.EnlargeAllowed) {
                enlarged_ = !enlarged_;
                OpenFrame();
                Reveal();
                Draw();
            }
            return std::nullopt;
        case AltL:
            if (s_.DriveChangeAllowed && !DriveChange())
                return Finish(pick::Escaped);
            // DriveChange() has already set the code, so only an empty name is returned.
            if (done_)
                return std::string();
            return std::nullopt;
        case AltC:
            if (s_.DriveChangeAllowed)
                DirectoryChange();
            // DirectoryChange() drops the name it passed to Finish(), so the directory is taken
            // from the listing again.
            if (done_)
                return std::string(p_.PickResult == pick::NoSubdirs ? list_.Place.Dir : "");
            return std::nullopt;
        case AltB:
            // At a root the condition stops before List() is called, and nothing is read.
            if (s_.DriveChangeAllowed && !IsRoot(list_.Place.Dir) &&
                !List({ParentOf(list_.Place.Dir), list_.Place.Mask}))
                return Finish(pick::NoMemory);
            return std::nullopt;
        case FunctionKey(1):
            if (s_.HelpAllowed)
                Help();
            return std::nullopt;
        default:
            if (s_.TypingAllowed && IsTypedKey(k))
                return Typed(k);
            return std::nullopt;
    }
    // A move: scroll by one row when the highlight left the window, else repaint two cells.
    Reveal();
    // first_ changes only when the page scrolled. Otherwise repainting the old and the new
    // position is enough.
    if (first_ != oldFirst) {
        DrawEntries();
    } else if (old != pos_) {
        DrawEntry(old);
        DrawEntry(pos_);
    }
    return std::nullopt;
}

std::string PickWindow::Run(std::string_view mask) {
    HeapModel& heap = p_.Heap;
    const uint32_t mark = heap.Mark();
    Screen& screen = tk_.TextScreen();
    // Leaves without `close`, since nothing has been saved or drawn yet.
    if (!heap.Take(ScreenRowCount * 160))
        return Finish(pick::NoMemory);
    const ScreenImage saved = screen.Image();
    const int cursorColumn = tk_.CursorColumn(), cursorRow = tk_.CursorRow();
    const CursorShape shape = tk_.GetCursorShape();
    tk_.SetCursorShape(CursorShape::Hidden);
    const int windowsAtStart = tk_.OpenWindowCount();
    // Each exit from here on goes through this. Windows opened since the start are closed before
    // the saved image is put back, so the image has the last word; the heap is released at the
    // end.
    auto close = [&](std::string name) {
        while (tk_.OpenWindowCount() > windowsAtStart) tk_.CloseWindow();
        if (s_.RestoreScreen)
            screen.SetImage(saved);
        tk_.SetCursorShape(shape);
        tk_.SetCursorPos(cursorColumn, cursorRow);
        heap.Release(mark);
        return name;
    };

    // A current directory removed behind the program's back cannot be read either.
    auto here = p_.Dos_.CurrentDirectoryPath();
    // Trying "*.*" first separates an unusable current directory from a bad mask, which gets its
    // own notice below.
    if (!here.ok() || !AnalyseMask(p_.Dos_, WithBackslash(here.value), "*.*"))
        return close(Finish(pick::NoCurrentDirectory));
    auto place = AnalyseMask(p_.Dos_, WithBackslash(here.value), mask);
    if (!place)
        return close(Unreadable());
    // Taken after the screen's share, so releasing a listing does not give back that share too.
    listMark_ = heap.Mark();
    OpenFrame();
    if (!List(*place))
        return close(Finish(pick::NoMemory));
    for (;;) {
        // Must come before the key is read, as Key() expects at least one entry.
        if (Count() == 0) {
            if (auto result = EmptyList())
                return close(*result);
            continue;
        }
        uint8_t k = UpperCaseGerman(tk_.ReadKey());
        if (auto result = Key(k))
            return close(*result);
    }
}

}  // namespace

std::string PickFile(FilePicker& picker, std::string_view mask) {
    // A new window object for each call, so zoom, sorting and position do not carry over to the
    // next pick.
    PickWindow window(picker);
    return window.Run(mask);
}

std::string PickFileLoop(FilePicker& picker, const PickerSettings& home) {
    // `home` must not refer to picker.Settings itself: this line overwrites the settings, and
    // `home` is needed to restore them at the end.
    picker.Settings = LoopPickerSettings(home);
    std::string name;
    for (;;) {
        name = PickFile(picker, "*.*");
        uint8_t code = picker.PickResult;
        // Any other code opens the window again, starting from the current directory with "*.*".
        if ((code >= 1 && code <= 7) || code == pick::NoCurrentDirectory)
            break;
    }
    if (picker.PickResult == pick::NoSubdirs) {
        if (auto full = picker.Dos_.FullPath(name); full.ok())
            name = full.value;
    }
    // An empty name means that no directory was chosen, and the current one is kept.
    if (!name.empty()) {
        // A failed change leaves the directory as it was; the caller sees where it stands.
        if (picker.Dos_.ChangeDirectory(name) == DosOk && name.size() >= 2 && name[1] == ':')
            picker.Dos_.SetCurrentDrive(name[0]);
    }
    picker.Settings = home;
    return name;
}

}  // namespace kx
