// The 80x25 text screen memory (character + attribute per cell) and the hardware cursor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr std::size_t ScreenImageBytes = ScreenColumns * ScreenRows * 2;

// Exactly the layout of text video memory: row by row, each cell the CP437 character byte
// followed by its attribute byte.
using ScreenImage = std::array<uint8_t, ScreenImageBytes>;

// Normal = underline (overwrite mode), Insert = lower half block.
enum class CursorShape { Normal, Insert, Hidden };

// Light grey on black, what the adapter shows after a mode set.
constexpr uint8_t DefaultAttr = 0x07;

// A saved rectangle of cells, as a window keeps what lay beneath it.
struct ScreenRegion {
    int left = 1, top = 1, right = 0, bottom = 0;  // 1-based, inclusive; empty when right < left
    std::vector<uint8_t> cells;                    // char, attr pairs row by row
};

// Coordinates are 1-based everywhere: column 1..80, row 1..25. Writes outside the screen are
// clipped; reads outside it give 0.
class Screen {
  public:
    Screen();  // blanks in DefaultAttr, cursor at 1,1 in the normal shape

    uint8_t CharAt(int column, int row) const;
    uint8_t AttrAt(int column, int row) const;
    void Put(int column, int row, uint8_t ch, uint8_t attr);
    void PutChar(int column, int row, uint8_t ch);
    void PutAttr(int column, int row, uint8_t attr);
    // Writes CP437 text to the right from column, row; cut at the end of the row.
    void Write(int column, int row, std::string_view cp437, uint8_t attr);
    void Fill(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr);
    void FillAttr(int left, int top, int right, int bottom, uint8_t attr);
    void Clear(uint8_t attr = DefaultAttr) { Fill(1, 1, ScreenColumns, ScreenRows, ' ', attr); }
    // Moves the rectangle's rows up (lines > 0) or down (lines < 0), filling with blanks.
    void Scroll(int left, int top, int right, int bottom, int lines, uint8_t attr);

    // Rectangles are clipped to the screen.
    ScreenRegion SaveRegion(int left, int top, int right, int bottom) const;
    void RestoreRegion(const ScreenRegion& region);

    const ScreenImage& Image() const { return image_; }
    void SetImage(const ScreenImage& image) { image_ = image; }
    // Direct access for code that writes the 4000 bytes as the program did in video memory.
    uint8_t* Memory() { return image_.data(); }

    int CursorColumn() const { return cursorColumn_; }
    int CursorRow() const { return cursorRow_; }
    CursorShape Cursor() const { return cursorShape_; }
    // Positions outside the screen are clamped to its edge.
    void SetCursor(int column, int row);
    void SetCursorShape(CursorShape shape) { cursorShape_ = shape; }

    // The characters of a row or a stretch of it as UTF-8 (screen glyphs), for tests and dumps.
    std::string RowText(int row) const;
    std::string Text(int column, int row, int length) const;

  private:
    static bool Inside(int column, int row);
    static std::size_t Offset(int column, int row) {
        return static_cast<std::size_t>(((row - 1) * ScreenColumns + (column - 1)) * 2);
    }

    ScreenImage image_{};
    int cursorColumn_ = 1;
    int cursorRow_ = 1;
    CursorShape cursorShape_ = CursorShape::Normal;
};

// The dump format: "=== screen N" and 25 lines of exactly 80 characters, each ending in "\n".
std::string FormatScreenDump(const Screen& screen, int number);

}  // namespace kx
