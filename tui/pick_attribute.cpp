// The attribute picker: all 256 attributes as a grid with a framed cursor.
#include <array>
#include <cstdio>

#include "platform/text/cp437.h"
#include "tui/pick_list.h"

namespace kx {
namespace {

// Lets the user choose one of the 256 text attributes from a 16 by 16 grid, foreground across and
// background down. PickAttribute draws the grid and loops: MoveAttributeCursor works out the next
// cell, and GridCursor moves its frame there. The frame covers parts of the cells above and below,
// so Remove must run before the next Put, or pieces of the old frame would be saved as grid.
constexpr int GridLeft = 15, GridTop = 7;
constexpr uint8_t CursorAttr = 0x07;

int CellColumn(uint8_t attr) {
    // Each cell is three columns wide. Attribute 0x4E lies at column 15 + 3 * 14 = 57 and, by
    // CellRow, at row 7 + 4 = 11.
    return GridLeft + 3 * (attr % 16);
}
int CellRow(uint8_t attr) {
    return GridTop + attr / 16;
}

// The 3 x 3 cursor frame around a cell, with what lay beneath it.
class GridCursor {
  public:
    explicit GridCursor(Toolkit& tk) : tk_(tk) {}
    void Put(uint8_t attr) {
        left_ = CellColumn(attr);
        top_ = CellRow(attr) - 1;
        // All nine cells are read before the first frame character is written over them.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                saved_[r * 3 + c] = {tk_.ReadCharAt(left_ + c, top_ + r),
                                     tk_.ReadAttrAt(left_ + c, top_ + r)};
            }
        tk_.FastWrite(left_, top_, CursorAttr, "\xDA\xC4\xBF");
        // The middle of the frame is left alone, so the sample X keeps its own colours and can be
        // read back when chosen.
        tk_.FastWrite(left_, top_ + 1, CursorAttr, "\xB3");
        tk_.FastWrite(left_ + 2, top_ + 1, CursorAttr, "\xB3");
        tk_.FastWrite(left_, top_ + 2, CursorAttr, "\xC0\xC4\xD9");
        shown_ = true;
    }
    void Remove() {
        // Makes a second Remove, or one before the first Put, do nothing.
        if (!shown_)
            return;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const auto& [ch, attr] = saved_[r * 3 + c];
                tk_.FastWrite(left_ + c, top_ + r, attr, std::string(1, static_cast<char>(ch)));
            }
        shown_ = false;
    }

  private:
    Toolkit& tk_;
    int left_ = 0, top_ = 0;
    bool shown_ = false;
    std::array<std::pair<uint8_t, uint8_t>, 9> saved_{};
};

uint8_t Attr(ColourPair c) {
    // The mask keeps the background out of bit 7, so these colours do not blink.
    return static_cast<uint8_t>((c.Background & 7) * 16 + c.Foreground);
}

}  // namespace

uint8_t MoveAttributeCursor(uint8_t attr, uint8_t key) {
    int row = attr / 16, col = attr % 16;
    switch (key) {
        case key::Up:
        case key::MouseMoveUp:
            // Adding 15 modulo 16 is one step up without going negative: row 0 becomes 15.
            row = (row + 15) % 16;
            break;
        case key::Down:
        case key::MouseMoveDown:
            row = (row + 1) % 16;
            break;
        case key::Right:
        case key::MouseMoveRight:
            // Past the right edge the cursor stays in its row, 0x4F to 0x40; only the last row
            // also wraps, 0xFF to 0x00.
            if (++col > 15) {
                col = 0;
                if (row == 15)
                    row = 0;
            }
            break;
        case key::Left:
        case key::MouseMoveLeft:
            if (--col < 0) {
                col = 15;
                if (row == 0)
                    row = 15;
            }
            break;
        case key::Home:
            col = 0;
            break;
        case key::End:
            col = 15;
            break;
        case key::PgUp:
            row = 0;
            break;
        case key::PgDn:
            row = 15;
            break;
        default:
            break;
    }
    return static_cast<uint8_t>(row * 16 + col);
}

uint8_t PickAttribute(Tui& tui, const AttributePickColours& colours, std::string_view caption,
                      int foreground, int background, bool& skipped) {
    Toolkit& tk = tui.Tk;
    skipped = false;
    tk.OpenWindow(13, 3, 64, 24, colours.Frame.Foreground, colours.Frame.Background,
                  tui.FrameStyle);
    tk.WriteCentred(3, 13, 64, MakeAttr(7, 1), " Auswahl mit Cursor+Enter, Abbruch mit ESC,F10. ");
    tk.WriteCentred(5, 13, 64, static_cast<uint8_t>((background & 7) * 16 + foreground), caption);
    // The counter is an int because a uint8_t would never reach 256 and the loop would not end.
    for (int a = 0; a < 256; ++a)
        tk.FastWrite(CellColumn(static_cast<uint8_t>(a)), CellRow(static_cast<uint8_t>(a)),
                     static_cast<uint8_t>(a), " X ");
    GridCursor cursor(tk);
    uint8_t current = 7;
    cursor.Put(current);
    for (;;) {
        char line[20];
        std::snprintf(line, sizeof line, " Attribut: %02X ", current);
        tk.WriteCentred(24, 13, 64, Attr(colours.List), line);
        uint8_t k = tk.ReadKey();
        if (k == key::Enter || k == key::MouseLeft) {
            // Read from the X in the middle of the cell, and before the window closes and takes
            // the grid away.
            uint8_t chosen = tk.ReadAttrAt(CellColumn(current) + 1, CellRow(current));
            tk.CloseWindow();
            return chosen;
        }
        // 0 is also a valid attribute, so the caller must look at `skipped` to tell giving up from
        // a choice.
        if (k == key::Esc || k == key::MouseRight) {
            skipped = true;
            tk.CloseWindow();
            return 0;
        }
        if (k == key::F10) {
            tui.EditAborted = true;
            return 0;
        }
        uint8_t next = MoveAttributeCursor(current, k);
        // Keys that do not move the cursor cause no redrawing of the frame.
        if (next != current) {
            cursor.Remove();
            current = next;
            cursor.Put(current);
        }
    }
}

}  // namespace kx
