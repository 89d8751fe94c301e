// The pull-down menu engine: bar, pull-downs, keys and mouse, and the numbers it returns.
#include "tui/menu.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/console/screen.h"
#include "platform/exec/heap_model.h"
#include "platform/text/text.h"
#include "tui/menu_geometry.h"

namespace kx {

namespace {

// Items count from 1, so 0 is free to mean that no pull-down is open, both in menuItem and towards
// KeyHook.
constexpr int NoItem = 0;

bool OnScreen(int column, int row) {
    return column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows;
}

// Expects the upper-cased key. Codes outside this set go on to the key switch in Run, so such a
// letter in a title or item cannot be chosen by typing it.
bool IsHotKey(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == key::CapitalAe ||
           c == key::CapitalOe || c == key::CapitalUe;
}

// Which way lines leave a cell of a frame row; two frames drawn over one row (the bar's bottom
// line and a pull-down's top line) meet by joining their ways.
enum Ways : unsigned { WayLeft = 1, WayRight = 2, WayUp = 4, WayDown = 8 };

// Picks the character by the set of ways. Where a pull-down's left top corner (right, down) falls
// inside the bar's bottom line (left, right), the union is left, right, down: a T downwards. Where
// both lines start in the same column, the union is right, up, down, drawn as a plain vertical.
uint8_t FrameCharFor(unsigned ways, const FrameChars& f) {
    switch (ways) {
        case WayUp | WayRight:
            return f.bottomLeft;
        case WayUp | WayLeft:
            return f.bottomRight;
        case WayDown | WayRight:
            return f.topLeft;
        case WayDown | WayLeft:
            return f.topRight;
        case WayLeft | WayRight | WayDown:
            return f.teeDown;
        case WayLeft | WayRight | WayUp:
            return f.teeUp;
        case WayLeft | WayUp | WayDown:
            return f.teeLeft;
        case WayUp | WayDown:
        case WayRight | WayUp | WayDown:
            return f.vertical;  // the style has no T to the right
        case WayLeft | WayRight | WayUp | WayDown:
            return f.teeDown;
        default:
            return f.horizontal;
    }
}

// The ways of a horizontal frame line from `left` to `right` at `column`; `corner` is the way
// its two ends turn (up for a bottom line, down for a top line).
unsigned LineWays(int column, int left, int right, unsigned corner) {
    // No ways outside the line, so a caller can OR two lines of different length without testing
    // where they overlap.
    if (column < left || column > right)
        return 0;
    if (column == left)
        return WayRight | corner;
    if (column == right)
        return WayLeft | corner;
    return WayLeft | WayRight;
}

// One run of the menu, from drawing the bar to the returned numbers. The constructor saves the
// screen before anything is drawn; Close copies from that image to remove a pull-down, and Run can
// put all of it back at the end. Run turns keys into Select, Open, Close and MoveItem, which share
// current_, open_ and highlighted_. The settings are held by reference and must outlive the
// object.
class MenuRun {
  public:
    MenuRun(Tui& tui, const MenuSettings& s, std::vector<MenuTitle> titles)
        : tk_(tui.Tk),
          s_(s),
          titles_(std::move(titles)),
          frame_(MenuFrameChars(s.FrameStyle)),
          remembered_(titles_.size(), 1),
          saved_(tk_.TextScreen().Image()) {}

    void Run(uint8_t& menuNo, uint8_t& menuItem);

  private:
    int Count() const { return static_cast<int>(titles_.size()); }
    int ItemCount(int n) const {
        return static_cast<int>(titles_[static_cast<std::size_t>(n)].Items.size());
    }
    bool Framed() const { return s_.FrameStyle != 0; }
    int BarRight() const { return s_.Left + BarWidth(titles_, s_.Gap); }

    // Cells off the screen are skipped, so a box reaching over an edge is drawn as far as it fits.
    void Put(int column, int row, uint8_t ch, uint8_t attr) {
        if (OnScreen(column, row))
            tk_.TextScreen().Put(column, row, ch, attr);
    }
    void PutText(int column, int row, std::string_view text, uint8_t attr, bool hot);
    void DrawBar();
    void DrawBarBottomLine();
    void DrawTitle(int n, bool highlighted);
    void DrawItem(int item, bool highlighted);
    void Select(int n);
    void Open();
    void Close();
    void MoveItem(int item);

    Toolkit& tk_;
    const MenuSettings& s_;
    // Must stay declared before remembered_, which the constructor sizes from this member after
    // the titles have been moved in.
    std::vector<MenuTitle> titles_;
    FrameChars frame_;
    // The item last highlighted under each title, from 1; Close stores it and Open returns to it.
    std::vector<int> remembered_;
    ScreenImage saved_;
    int current_ = 0;  // 0-based title
    bool open_ = false;
    int highlighted_ = 1;  // 1-based item while open
};

void MenuRun::PutText(int column, int row, std::string_view text, uint8_t attr, bool hot) {
    // Without a hot letter this is npos, which no index in the loop reaches, so the whole text
    // gets `attr`.
    std::size_t hotAt = hot ? HotLetterPosition(text) : std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i)
        Put(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]),
            i == hotAt ? s_.Colours.Hot : attr);
}

void MenuRun::DrawBar() {
    const uint8_t attr = s_.Colours.Frame;
    const int left = s_.Left, right = BarRight(), row = TitleRow(s_);
    if (Framed()) {
        Put(left, s_.Top, frame_.topLeft, attr);
        Put(right, s_.Top, frame_.topRight, attr);
        for (int c = left + 1; c < right; ++c) Put(c, s_.Top, frame_.horizontal, attr);
        Put(left, row, frame_.vertical, attr);
        Put(right, row, frame_.vertical, attr);
        for (int c = left + 1; c < right; ++c) Put(c, row, ' ', attr);
        DrawBarBottomLine();
    } else {
        for (int c = left; c <= right; ++c) Put(c, row, ' ', attr);
    }
    // Comes last, since the blanks written above would wipe the titles.
    for (int n = 0; n < Count(); ++n) DrawTitle(n, n == current_);
}

// Separate from DrawBar because a pull-down's top line is drawn over this row, and Close needs the
// plain line again.
void MenuRun::DrawBarBottomLine() {
    const int left = s_.Left, right = BarRight(), row = s_.Top + 2;
    for (int c = left; c <= right; ++c)
        Put(c, row, FrameCharFor(LineWays(c, left, right, WayUp), frame_), s_.Colours.Frame);
}

void MenuRun::DrawTitle(int n, bool highlighted) {
    const std::string& text = titles_[static_cast<std::size_t>(n)].Text;
    int column = TitleColumn(titles_, s_, n);
    // A highlighted title shows no hot letter; the bar colour covers the whole text.
    PutText(column, TitleRow(s_), text, highlighted ? s_.Colours.TitleBar : s_.Colours.Normal,
            !highlighted);
    // While a pull-down is open the cursor belongs to the item bar, so the title leaves it alone.
    if (highlighted && !open_)
        tk_.SetCursorPos(column, TitleRow(s_));
}

void MenuRun::DrawItem(int item, bool highlighted) {
    const MenuTitle& title = titles_[static_cast<std::size_t>(current_)];
    PullDownBox box = PullDownBoxOf(titles_, s_, current_);
    std::string text = title.Items[static_cast<std::size_t>(item - 1)];
    // Padding to the widest item makes the bar equally long on every row. With the box at column
    // 10 and a widest item of 8, the markers stand at 11 and 20 and the text at 12 to 19.
    text.resize(title.WidestItem, ' ');
    int row = box.Top + item;
    if (highlighted) {
        Put(box.Left + 1, row, s_.LeftMarker, s_.Colours.ItemBar);
        PutText(box.Left + 2, row, text, s_.Colours.ItemBar, false);
        Put(box.Left + 2 + static_cast<int>(text.size()), row, s_.RightMarker, s_.Colours.ItemBar);
        tk_.SetCursorPos(box.Left + 1, row);
    } else {
        // The blanks wipe the markers that a highlight left on this row.
        Put(box.Left + 1, row, ' ', s_.Colours.Normal);
        PutText(box.Left + 2, row, text, s_.Colours.Normal, true);
        Put(box.Left + 2 + static_cast<int>(text.size()), row, ' ', s_.Colours.Normal);
    }
}

// Call it only with the pull-down closed: Close files the highlighted item under current_, so
// changing the title first would store it for the wrong one.
void MenuRun::Select(int n) {
    DrawTitle(current_, false);
    current_ = n;
    DrawTitle(current_, true);
}

void MenuRun::Open() {
    // Does nothing for a title without items, so callers may call it and find open_ still false.
    if (open_ || ItemCount(current_) == 0)
        return;
    PullDownBox box = PullDownBoxOf(titles_, s_, current_);
    const uint8_t attr = s_.Colours.Frame;
    // With a framed bar the box's top line is the bar's bottom line: the two frames join.
    const bool shared = Framed() && box.Top == s_.Top + 2;
    for (int c = box.Left; c <= box.Right; ++c) {
        unsigned ways = LineWays(c, box.Left, box.Right, WayDown);
        if (shared)
            ways |= LineWays(c, s_.Left, BarRight(), WayUp);
        Put(c, box.Top, FrameCharFor(ways, frame_), attr);
        Put(c, box.Bottom, FrameCharFor(LineWays(c, box.Left, box.Right, WayUp), frame_), attr);
    }
    for (int r = box.Top + 1; r < box.Bottom; ++r) {
        Put(box.Left, r, frame_.vertical, attr);
        Put(box.Right, r, frame_.vertical, attr);
    }
    Screen& screen = tk_.TextScreen();
    // The shadow changes attributes only, so the text beneath stays readable. It starts one row
    // below the top and one column in from the left. PutAttr is called directly, not through Put,
    // hence the screen tests here.
    for (int r = box.Top + 1; r <= box.Bottom + 1; ++r)
        if (OnScreen(box.Right + 1, r))
            screen.PutAttr(box.Right + 1, r, ShadowAttr);
    for (int c = box.Left + 1; c <= box.Right + 1; ++c)
        if (OnScreen(c, box.Bottom + 1))
            screen.PutAttr(c, box.Bottom + 1, ShadowAttr);

    // Set before the drawing below, because DrawTitle moves the cursor to the title while this is
    // false.
    open_ = true;
    int remembered = remembered_[static_cast<std::size_t>(current_)];
    // Run stores the caller's menuItem unchecked, so it is bounded here: 9 in a pull-down of five
    // items opens at 1.
    highlighted_ = remembered >= 1 && remembered <= ItemCount(current_) ? remembered : 1;
    for (int i = 1; i <= ItemCount(current_); ++i) DrawItem(i, i == highlighted_);
    DrawTitle(current_, true);
    DrawItem(highlighted_, true);
}

void MenuRun::Close() {
    if (!open_)
        return;
    remembered_[static_cast<std::size_t>(current_)] = highlighted_;
    open_ = false;
    // A framed bar gives up its bottom line too, since the pull-down's top line was joined into
    // it.
    const int top = Framed() ? s_.Top + 2 : s_.Top + 1;
    // The setting limits how many rows are put back: Top 1 and depth 10 restore down to row 15,
    // and a depth above 21 goes to the end of the screen.
    const int bottom = s_.RestoreDepth > 21 ? ScreenRows : s_.Top + s_.RestoreDepth + 4;
    Screen& screen = tk_.TextScreen();
    for (int r = top; r <= std::min(bottom, ScreenRows); ++r)
        for (int c = s_.Left; c <= ScreenColumns; ++c) {
            // The image holds character and attribute for each cell, row by row. On 80 columns,
            // row 2 column 3 begins at byte (80 + 2) * 2 = 164.
            std::size_t at = static_cast<std::size_t>(((r - 1) * ScreenColumns + (c - 1)) * 2);
            screen.Put(c, r, saved_[at], saved_[at + 1]);
        }
    // The image dates from before the bar was drawn, so restoring this row has removed the bar's
    // line.
    if (Framed())
        DrawBarBottomLine();
    DrawTitle(current_, true);
    // Called after the screen is restored, and also when Left or Right moves on from an open
    // pull-down. Choosing an item does not pass here, as Run then ends with the pull-down open.
    if (s_.CloseHook)
        s_.CloseHook();
}

// Expects an item between 1 and ItemCount and does not check it. The old row is redrawn before
// highlighted_ changes, or its bar would stay on the screen.
void MenuRun::MoveItem(int item) {
    if (item == highlighted_)
        return;
    DrawItem(highlighted_, false);
    highlighted_ = item;
    DrawItem(highlighted_, true);
}

void MenuRun::Run(uint8_t& menuNo, uint8_t& menuItem) {
    // A number outside the titles starts at the first one.
    current_ = menuNo >= 1 && menuNo <= Count() ? menuNo - 1 : 0;
    // Handing the item over through remembered_ lets Open below highlight it like one remembered
    // from earlier.
    if (menuItem != NoItem)
        remembered_[static_cast<std::size_t>(current_)] = menuItem;
    DrawBar();
    if (menuItem != NoItem)
        Open();

    bool leave = false, done = false;
    while (!done) {
        uint8_t key = tk_.ReadKey();
        // Sees each key before the menu acts on it, with title and item counted from 1.
        if (s_.KeyHook)
            s_.KeyHook(key, current_ + 1, open_ ? highlighted_ : NoItem);
        // Drops the key and leaves the loop without `leave`, so the numbers returned are the
        // current position; calling again with them opens the menu at the same place.
        if (s_.Redraw && *s_.Redraw)
            break;
        const uint8_t upper = UpperCaseGerman(key);
        const int count = Count();
        if (IsHotKey(upper)) {
            // With a pull-down open, only its items' letters count and title letters do nothing.
            // The first match wins when two items share a letter.
            if (open_) {
                const MenuTitle& title = titles_[static_cast<std::size_t>(current_)];
                for (int i = 1; i <= ItemCount(current_); ++i)
                    if (HotLetter(title.Items[static_cast<std::size_t>(i - 1)]) == upper) {
                        // Moves the bar first, because the number returned is taken from
                        // highlighted_.
                        MoveItem(i);
                        done = true;
                        break;
                    }
                continue;
            }
            for (int n = 0; n < count; ++n)
                if (HotLetter(titles_[static_cast<std::size_t>(n)].Text) == upper) {
                    Select(n);
                    // A title without items has nothing to open: its letter chooses it.
                    if (ItemCount(n) == 0)
                        done = true;
                    else
                        Open();
                    break;
                }
            continue;
        }
        switch (key) {
            case key::Enter:
            case ' ':
            case key::MouseLeft:
                // The first press opens the pull-down and the next one chooses. A title without
                // items is chosen at once and returns item 0.
                if (!open_ && ItemCount(current_) > 0)
                    Open();
                else
                    done = true;
                break;
            case key::Esc:
            case key::MouseRight:
                // With EscLeavesAtOnce off, the first Esc only closes the pull-down and a second
                // one may leave. When EscLeaves is off as well, Esc on the closed bar has no
                // effect.
                if (open_ && !s_.EscLeavesAtOnce)
                    Close();
                else if (s_.EscLeaves)
                    leave = done = true;
                break;
            case key::AltX:
            case key::F10:
                leave = done = true;
                break;
            case key::Left:
            case key::Right:
            case key::MouseMoveLeft:
            case key::MouseMoveRight: {
                const bool back = key == key::Left || key == key::MouseMoveLeft;
                // Only the keyboard wraps around; mouse movement stops at the first and last
                // title.
                const bool wrap = key == key::Left || key == key::Right;
                int next = current_ + (back ? -1 : 1);
                if (next < 0 || next >= count) {
                    if (!wrap)
                        break;
                    // Adding count keeps the remainder from being negative: with five titles, -1
                    // becomes 4 and 5 becomes 0.
                    next = (next + count) % count;
                }
                // Noted before Close clears it, so that the next title opens as well. After a
                // title without items the menu stays closed.
                const bool wasOpen = open_;
                Close();
                Select(next);
                if (wasOpen)
                    Open();
                break;
            }
            case key::Up:
            case key::Down:
            case key::MouseMoveUp:
            case key::MouseMoveDown: {
                const bool down = key == key::Down || key == key::MouseMoveDown;
                // On the closed bar, down opens the pull-down and up does nothing.
                if (!open_) {
                    if (down)
                        Open();
                    break;
                }
                const bool wrap = key == key::Up || key == key::Down;
                const int items = ItemCount(current_);
                int next = highlighted_ + (down ? 1 : -1);
                if (next < 1 || next > items) {
                    if (!wrap)
                        break;
                    next = next < 1 ? items : 1;
                }
                MoveItem(next);
                break;
            }
            case key::Home:
            case key::End: {
                const bool first = key == key::Home;
                if (open_)
                    MoveItem(first ? 1 : ItemCount(current_));
                else
                    Select(first ? 0 : count - 1);
                break;
            }
            default:
                break;  // keys without a meaning here
        }
    }
    // Title 0 tells the caller that the menu was left. The item is still filled in if a pull-down
    // was open, so test menuNo first.
    menuNo = leave ? 0 : static_cast<uint8_t>(current_ + 1);
    menuItem = open_ ? static_cast<uint8_t>(highlighted_) : NoItem;
    // Without this setting the bar and an open pull-down stay on the screen after the return.
    if (s_.RestoreAtEnd)
        tk_.TextScreen().SetImage(saved_);
}

}  // namespace

void PullDownMenu(Tui& tui, const MenuDefinition& def, const MenuSettings& settings,
                  uint8_t& menuNo, uint8_t& menuItem) {
    // Without a heap model the check gets the largest possible figure, so memory is no limit.
    uint32_t freeHeap =
        settings.Heap ? settings.Heap->MaxAvail() : std::numeric_limits<uint32_t>::max();
    MenuCheck check = CheckMenuDefinition(def, settings, freeHeap);
    if (!check.ok()) {
        // The program's end routine runs first, with the screen still up; the message goes out
        // once the terminal is the shell's again, or it would vanish with the screen.
        static std::function<void()> message;
        // Captures copies of the output function and the text, since both are needed after this
        // call's locals are gone.
        message = [out = settings.StandardOutput, text = "\r\n" + check.Message + "\r\n"] {
            if (out)
                out(text);
        };
        // atexit takes a plain function, so the lambda may not capture; that is why `message` is
        // static. It is constructed before this registration, so it is destroyed only after the
        // handler has run.
        std::atexit([] { message(); });
        tui.Tk.GetConsole().EndProgram(MenuDefinitionExitCode);
    }
    const uint32_t saveBytes = static_cast<uint32_t>(ScreenRows) * 160;
    // Books the size of a saved screen, two bytes for each cell, while the menu runs; the Give
    // below must return the same amount or the model's free memory would shrink with each call.
    if (settings.Heap)
        settings.Heap->Take(saveBytes);
    MenuRun(tui, settings, std::move(check.Titles)).Run(menuNo, menuItem);
    if (settings.Heap)
        settings.Heap->Give(saveBytes);
}

}  // namespace kx
