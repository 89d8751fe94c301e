// The pick list: geometry, drawing, keys and its help window.
#include "tui/pick_list.h"

#include <algorithm>

#include "platform/text/cp437.h"
#include "platform/toolkit/frame_chars.h"

namespace kx {
namespace {

// Runs a modal list in a framed window in which the user moves a bar, marks lines and leaves with
// an exit key. PickList refuses unusable input and otherwise hands over to a ListRun, which
// computes the geometry once, opens the window and then loops over keys until one ends it.
// Movement goes through Show, which settles the current line and the scroll position before
// anything is redrawn. Marks are written straight into the caller's PickResult, and the counter
// text into the caller's settings. ListHelp has the signature of the settings' HelpHook, so it can
// be called from inside the key loop.
constexpr uint8_t ArrowUp = 24, ArrowDown = 25;

// Masking the background to three bits keeps it out of bit 7 of the attribute. The pair {15, 4}
// gives 4 * 16 + 15 = 79.
uint8_t Attr(ColourPair c) {
    return static_cast<uint8_t>((c.Background & 7) * 16 + c.Foreground);
}

bool IsJumpKey(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || c == key::CapitalAe || c == key::CapitalOe ||
           c == key::CapitalUe;
}

class ListRun {
  public:
    ListRun(Tui& tui, ListSettings& s, const std::vector<std::string>& lines, PickResult& r)
        : tk_(tui.Tk), s_(s), lines_(lines), r_(r), count_(static_cast<int>(lines.size())) {}

    void Run();

  private:
    void Layout();
    void DrawAll();
    void DrawLine(int n);
    void DrawArrows();
    void DrawCounter();
    // Makes n current and scrolls so that it is visible, with `first` as the wish.
    void Show(int n, int first);
    bool Scrolls() const { return visible_ < count_; }
    int LastFirst() const { return std::max(1, count_ - visible_ + 1); }

    Toolkit& tk_;
    ListSettings& s_;
    // Held by reference, as are the settings and the result, so all three must outlive the run.
    const std::vector<std::string>& lines_;
    PickResult& r_;
    int count_;
    int width_ = 0, visible_ = 0, left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
    // Line numbers count from 1, so vector accesses subtract 1. marked_ mirrors the number of set
    // entries in PickMarks and must change together with them.
    int first_ = 1, current_ = 1, marked_ = 0;
};

void ListRun::Layout() {
    width_ = s_.TextWidth;
    if (width_ == 0) {
        std::size_t longest = 0;
        for (const std::string& l : lines_) longest = std::max(longest, l.size());
        width_ = static_cast<int>(longest) + 1;
    }
    // Six extra columns: two for the frame, one for each bar marker, one for the mark and one
    // blank before the text.
    const int boxWidth = width_ + 6;
    visible_ = std::min(s_.VisibleLines == 0 ? 10 : s_.VisibleLines, count_);
    if (s_.Column == 0)
        left_ = (ScreenColumns - boxWidth) / 2;
    else if (s_.ColumnIsLeft)
        left_ = s_.Column;
    else
        left_ = s_.Column - boxWidth + 1;
    // Applies to all three placements: a box wider than the space available starts at column 1 and
    // runs over on the right.
    left_ = std::max(left_, 1);
    right_ = left_ + boxWidth - 1;
    top_ = s_.TopRow == 0 ? 7 : s_.TopRow;
    bottom_ = top_ + visible_ + 1;
    // A window reaching below the screen loses rows instead of moving up, so the list may scroll
    // although the settings asked for more lines.
    if (bottom_ > ScreenRows) {
        bottom_ = ScreenRows;
        visible_ = bottom_ - top_ - 1;
    }
    visible_ = std::max(visible_, 1);
}

// Draws one line complete with markers and padding, so a redraw also erases an old bar or mark.
// PickMarks must already hold count_ entries.
void ListRun::DrawLine(int n) {
    if (n < first_ || n >= first_ + visible_)
        return;
    const std::string& text = lines_[static_cast<std::size_t>(n - 1)];
    std::string padded = text.substr(0, static_cast<std::size_t>(width_));
    padded.resize(static_cast<std::size_t>(width_), ' ');
    const bool bar = n == current_;
    std::string row;
    row += static_cast<char>(bar ? s_.LeftMarker : ' ');
    row += static_cast<char>(r_.PickMarks[static_cast<std::size_t>(n - 1)] ? s_.MarkChar : ' ');
    row += ' ';
    row += padded;
    row += static_cast<char>(bar ? s_.RightMarker : ' ');
    const int y = top_ + 1 + (n - first_);
    tk_.FastWrite(left_ + 1, y, Attr(bar ? s_.Bar : s_.List), row);
    if (!bar) {
        // The search runs on the cut and padded text, so the highlight stays inside the column.
        // The offset 4 skips the frame, marker, mark and blank. The bar line keeps one colour
        // throughout.
        std::size_t hot = ListHotLetterPosition(padded);
        if (hot != std::string::npos)
            tk_.FastWrite(left_ + 4 + static_cast<int>(hot), y,
                          Attr({s_.HotLetter, s_.List.Background}), padded.substr(hot, 1));
    }
}

void ListRun::DrawArrows() {
    if (!Scrolls())
        return;
    const uint8_t attr = Attr(s_.Frame);
    const uint8_t side = FrameCharsForStyle(s_.FrameStyle).vertical;
    // Where nothing lies beyond the window, the frame's side character is written instead, which
    // removes an arrow drawn earlier.
    const bool above = first_ > 1, below = first_ + visible_ - 1 < count_;
    tk_.FastWrite(right_, top_ + 1, attr,
                  std::string(1, static_cast<char>(above ? ArrowUp : side)));
    tk_.FastWrite(right_, bottom_ - 1, attr,
                  std::string(1, static_cast<char>(below ? ArrowDown : side)));
}

void ListRun::DrawCounter() {
    if (!s_.ShowCounter)
        return;
    std::string n = std::to_string(marked_);
    // Right-aligned to six places, so a shorter number overwrites a longer one: 12 becomes four
    // blanks and "12".
    Text<7> counter(std::string(n.size() < 6 ? 6 - n.size() : 0, ' ') + n);
    s_.CounterText = counter;
    std::string text(counter.view());
    text += ' ';
    tk_.FastWrite(right_ - 9, bottom_, Attr(s_.TitleColours), text);
}

void ListRun::DrawAll() {
    for (int n = first_; n < first_ + visible_ && n <= count_; ++n) DrawLine(n);
    DrawArrows();
    DrawCounter();
}

void ListRun::Show(int n, int first) {
    const int oldFirst = first_, oldCurrent = current_;
    current_ = std::clamp(n, 1, count_);
    first_ = std::clamp(first, 1, LastFirst());
    if (current_ < first_)
        first_ = current_;
    if (current_ >= first_ + visible_)
        first_ = current_ - visible_ + 1;
    if (first_ != oldFirst) {
        DrawAll();
        return;
    }
    DrawLine(oldCurrent);
    DrawLine(current_);
}

void ListRun::Run() {
    Layout();
    // Must come before DrawAll, because DrawLine reads the marks.
    r_.PickMarks.assign(static_cast<std::size_t>(count_), false);
    r_.PickCurrent = 1;
    marked_ = 0;
    tk_.OpenWindow(left_, top_, right_, bottom_, s_.Frame.Foreground, s_.Frame.Background,
                   s_.FrameStyle);
    tk_.FillArea(left_ + 1, top_ + 1, right_ - 1, bottom_ - 1, ' ', Attr(s_.List));
    const int boxWidth = right_ - left_ + 1;
    if (!s_.Title.empty() && static_cast<int>(s_.Title.size()) < boxWidth - 4)
        tk_.FastWrite(left_ + 2, top_, Attr(s_.TitleColours), s_.Title);
    // The limit keeps the text clear of the counter, which starts at right_ - 9. In a box 53 wide,
    // at most 41 characters fit, ending one column before it.
    if (!s_.BottomText.empty() && static_cast<int>(s_.BottomText.size()) < boxWidth - 11)
        tk_.FastWrite(left_ + 2, bottom_, Attr(s_.TitleColours), s_.BottomText);
    DrawAll();
    uint8_t k = 0;
    for (;;) {
        k = tk_.ReadKey();
        // Runs before the tests below, so a key changed by the hook is handled as the new key.
        if (s_.HelpHook)
            s_.HelpHook(k);
        // Exit keys win over marking keys, and a key in this set ends the list whatever EscAllowed
        // says.
        if (s_.ExitKeys[k])
            break;
        if (s_.MarkingAllowed && s_.MarkKeys[k]) {
            // For vector<bool>, auto yields a proxy to the stored bit, so the assignment below
            // changes PickMarks itself. A plain bool would toggle only a copy.
            auto mark = r_.PickMarks[static_cast<std::size_t>(current_ - 1)];
            mark = !mark;
            marked_ += mark ? 1 : -1;
            DrawLine(current_);
            DrawCounter();
            // Marking moves the bar on as the Down key would, so repeated presses mark consecutive
            // lines.
            k = key::Down;
        }
        const uint8_t upper = UpperCaseGerman(k);
        if ((upper == key::Esc || upper == key::MouseRight) && s_.EscAllowed)
            break;
        if (IsJumpKey(upper)) {
            for (int step = 1; step < count_; ++step) {
                int n = (current_ - 1 + step) % count_ + 1;
                std::size_t hot = ListHotLetterPosition(lines_[static_cast<std::size_t>(n - 1)]);
                if (hot != std::string::npos &&
                    static_cast<uint8_t>(lines_[static_cast<std::size_t>(n - 1)][hot]) == upper) {
                    // A hit already in view leaves the scroll position alone; otherwise the hit
                    // becomes the top row, as far as LastFirst allows.
                    Show(n, n >= first_ && n < first_ + visible_ ? first_ : n);
                    break;
                }
            }
            continue;
        }
        switch (upper) {
            case key::Up:
            case key::MouseMoveUp:
                // The bar wraps from the first line to the last only when the whole list is in
                // view; a scrolling list stops at its ends.
                if (current_ > 1)
                    Show(current_ - 1, first_);
                else if (!Scrolls())
                    Show(count_, first_);
                break;
            case key::Down:
            case key::MouseMoveDown:
                if (current_ < count_)
                    Show(current_ + 1, first_);
                else if (!Scrolls())
                    Show(1, first_);
                break;
            case key::Home:
                Show(1, 1);
                break;
            case key::End:
                Show(count_, LastFirst());
                break;
            case key::PgUp:
                if (Scrolls())
                    Show(current_ - visible_, first_ - visible_);
                else
                    Show(1, 1);
                break;
            case key::PgDn:
                if (Scrolls())
                    Show(current_ + visible_, first_ + visible_);
                else
                    Show(count_, first_);
                break;
            default:
                if (upper == ShiftFunctionKey(3) || upper == ShiftFunctionKey(4)) {
                    const bool all = upper == ShiftFunctionKey(3);
                    r_.PickMarks.assign(static_cast<std::size_t>(count_), all);
                    marked_ = all ? count_ : 0;
                    DrawAll();
                }
                break;
        }
    }
    // Marks survive an exit by Esc too, so the caller must look at PickLastKey to tell a cancelled
    // list from a confirmed one. It holds the key before upper-casing.
    r_.PickLastKey = k;
    r_.PickCurrent = current_;
    tk_.CloseWindow();
}

}  // namespace

int PickResult::MarkedCount() const {
    return static_cast<int>(std::count(PickMarks.begin(), PickMarks.end(), true));
}

ListSettings KollixListSettings(bool mono, uint8_t frameStyle) {
    ListSettings s;
    s.FrameStyle = frameStyle;
    if (mono) {
        s.Frame = {15, 0};
        s.HotLetter = 15;
        s.List = {7, 0};
        s.Bar = {15, 0};
        s.TitleColours = {15, 0};
    }
    return s;
}

// Returns a byte index, not a line number: "readme Txt" gives 7. The cast to unsigned matters
// because CP437 capitals above 127 can be negative as plain char.
std::size_t ListHotLetterPosition(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        auto c = static_cast<uint8_t>(line[i]);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))
            return i;
        // Ç Ä Å É Æ Ö Ü Ñ
        for (uint8_t capital : {128, 142, 143, 144, 146, 153, 154, 165})
            if (c == capital)
                return i;
    }
    return std::string_view::npos;
}

void PickList(Tui& tui, ListSettings& settings, const std::vector<std::string>& lines,
              PickResult& result) {
    // Cleared before the size check, so a refused list reports no marks from an earlier run. It
    // looks like an Esc exit, with PickCurrent left as it was.
    result.PickMarks.clear();
    if (lines.empty() || lines.size() > static_cast<std::size_t>(MaxPickLines)) {
        result.PickLastKey = key::Esc;
        return;
    }
    ListRun(tui, settings, lines, result).Run();
}

// The key that closes the help window is discarded and `key` stays F1, so it cannot act on the
// list underneath.
void ListHelp(Tui& tui, uint8_t& key) {
    if (key != key::F1)
        return;
    Toolkit& tk = tui.Tk;
    const uint8_t attr = MakeAttr(1, 7);
    tk.OpenWindow(4, 9, 76, 19, 1, 7, tui.FrameStyle);
    tk.WriteCentred(9, 4, 76, attr, Cp("■■■ Hilfe Dateilistenfenster ... ■■■"));
    const char* text[] = {
        "Datei(en) auswählen mit der Leer-, TAB- oder rechten Maustaste,",
        "[Shift-F3] selektiert alle Dateien, [Shift-F4] deselektiert alle.",
        "Drücken der entsprechenden Taste eines hervorgehobenen Buchstabens",
        "springt zum nächsten Vorkommen in der Liste.",
        "Auswahl mit [Enter] oder linker Maustaste bestätigen, mit [Esc]",
        "oder [F10] abbrechen, ohne zu selektieren.",
    };
    for (int i = 0; i < 6; ++i) tk.FastWrite(7, 11 + i, attr, Cp(text[i]));
    tk.WriteCentred(18, 4, 76, static_cast<uint8_t>(0x80 | MakeAttr(7, 1)),
                    Cp("■■■ Bitte Taste drücken... ■■■"));
    tk.ReadKeyNoMove();
    tk.CloseWindow();
}

}  // namespace kx
