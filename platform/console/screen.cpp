// Screen memory: cells, rectangles, scrolling, the cursor and the text form of a screen.
#include "platform/console/screen.h"

#include <algorithm>

#include "platform/text/cp437.h"

namespace kx {

// Keeps an 80x25 text screen as one flat byte array and gives clipped access to it. A single cell
// passes Inside before Offset turns its 1-based position into a byte index; rectangle operations
// clip their edges first, then build on those cell writes or copy whole row spans. A saved region
// carries its clipped bounds along with the cells, so it goes back to the same place. Text output
// reads characters through CharAt and converts them to UTF-8. The cursor is separate state that
// writing cells does not move.
Screen::Screen() {
    Clear(DefaultAttr);
}

// Offset does no checking of its own, so this test has to come first: column 0 of row 2 would give
// byte 158, which is column 80 of row 1.
bool Screen::Inside(int column, int row) {
    return column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows;
}

uint8_t Screen::CharAt(int column, int row) const {
    return Inside(column, row) ? image_[Offset(column, row)] : 0;
}

uint8_t Screen::AttrAt(int column, int row) const {
    return Inside(column, row) ? image_[Offset(column, row) + 1] : 0;
}

void Screen::Put(int column, int row, uint8_t ch, uint8_t attr) {
    if (!Inside(column, row))
        return;
    image_[Offset(column, row)] = ch;
    image_[Offset(column, row) + 1] = attr;
}

void Screen::PutChar(int column, int row, uint8_t ch) {
    if (Inside(column, row))
        image_[Offset(column, row)] = ch;
}

void Screen::PutAttr(int column, int row, uint8_t attr) {
    if (Inside(column, row))
        image_[Offset(column, row) + 1] = attr;
}

void Screen::Write(int column, int row, std::string_view cp437, uint8_t attr) {
    // The column keeps counting past the edge and Put drops what falls outside. "ABCD" at column
    // 79 leaves A and B; a start left of column 1 loses the leading characters instead.
    for (char ch : cp437) Put(column++, row, static_cast<uint8_t>(ch), attr);
}

void Screen::Fill(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr) {
    for (int row = std::max(top, 1); row <= std::min(bottom, ScreenRows); ++row) {
        for (int col = std::max(left, 1); col <= std::min(right, ScreenColumns); ++col) {
            Put(col, row, ch, attr);
        }
    }
}

void Screen::FillAttr(int left, int top, int right, int bottom, uint8_t attr) {
    for (int row = std::max(top, 1); row <= std::min(bottom, ScreenRows); ++row) {
        for (int col = std::max(left, 1); col <= std::min(right, ScreenColumns); ++col) {
            PutAttr(col, row, attr);
        }
    }
}

void Screen::Scroll(int left, int top, int right, int bottom, int lines, uint8_t attr) {
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, ScreenColumns);
    bottom = std::min(bottom, ScreenRows);
    if (left > right || top > bottom || lines == 0)
        return;
    int height = bottom - top + 1;
    // No row would survive such a shift, and the row arithmetic below relies on the distance being
    // smaller than the height.
    if (lines >= height || -lines >= height) {
        Fill(left, top, right, bottom, ' ', attr);
        return;
    }
    auto copyRow = [&](int from, int to) {
        std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(Offset(left, from)),
                    (right - left + 1) * 2,
                    image_.begin() + static_cast<std::ptrdiff_t>(Offset(left, to)));
    };
    if (lines > 0) {
        for (int row = top; row <= bottom - lines; ++row) copyRow(row + lines, row);
        Fill(left, bottom - lines + 1, right, bottom, ' ', attr);
    } else {
        // The opposite order for the same reason; lines is negative here. For rows 1 to 5 and
        // lines -2, row 5 takes row 3, 4 takes 2, 3 takes 1, then 1 and 2 are blanked.
        for (int row = bottom; row >= top - lines; --row) copyRow(row + lines, row);
        Fill(left, top, right, top - lines - 1, ' ', attr);
    }
}

ScreenRegion Screen::SaveRegion(int left, int top, int right, int bottom) const {
    ScreenRegion region;
    region.left = std::max(left, 1);
    region.top = std::max(top, 1);
    region.right = std::min(right, ScreenColumns);
    region.bottom = std::min(bottom, ScreenRows);
    for (int row = region.top; row <= region.bottom; ++row) {
        for (int col = region.left; col <= region.right; ++col) {
            region.cells.push_back(CharAt(col, row));
            region.cells.push_back(AttrAt(col, row));
        }
    }
    return region;
}

void Screen::RestoreRegion(const ScreenRegion& region) {
    std::size_t i = 0;
    for (int row = region.top; row <= region.bottom; ++row) {
        for (int col = region.left; col <= region.right; ++col, i += 2) {
            if (i + 1 >= region.cells.size())
                return;
            Put(col, row, region.cells[i], region.cells[i + 1]);
        }
    }
}

void Screen::SetCursor(int column, int row) {
    cursorColumn_ = std::clamp(column, 1, ScreenColumns);
    cursorRow_ = std::clamp(row, 1, ScreenRows);
}

std::string Screen::Text(int column, int row, int length) const {
    std::string out;
    for (int col = column; col < column + length; ++col) {
        AppendUtf8(out, Cp437ToUnicode(CharAt(col, row), Cp437Mode::Screen));
    }
    return out;
}

std::string Screen::RowText(int row) const {
    return Text(1, row, ScreenColumns);
}

std::string FormatScreenDump(const Screen& screen, int number) {
    std::string out = "=== screen " + std::to_string(number) + "\n";
    for (int row = 1; row <= ScreenRows; ++row) {
        out += screen.RowText(row);
        out += '\n';
    }
    return out;
}

}  // namespace kx
