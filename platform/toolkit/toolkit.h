// The window toolkit the programs call: framed windows that save the screen beneath, fast
// text writing, CRT-style stream output, cursor, key and mouse reading, idle hook and sound.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/key_codes.h"
#include "platform/console/screen.h"
#include "platform/toolkit/frame_chars.h"

namespace kx {

// ((bg * 16) and 7Fh) or (fg and 0Fh): never sets the blink bit.
constexpr uint8_t MakeAttr(int foreground, int background) {
    return static_cast<uint8_t>(((background * 16) & 0x7F) | (foreground & 0x0F));
}

constexpr int MaxWindows = 10;
constexpr uint8_t ShadowAttr = 0x08;
// Exit code when a program opens more windows than the toolkit holds.
constexpr int WindowLimitExitCode = 255;

class Toolkit {
  public:
    explicit Toolkit(Console& console);

    Console& GetConsole() { return console_; }
    Screen& TextScreen() { return console_.TextScreen(); }

    // --- windows ---
    // Saves what lies beneath (with the shadow area and the cursor), draws the frame in
    // MakeAttr(frameColour, backgroundColour) and fills the inside with blanks. Styles 5..9
    // add a shadow (attribute 8, characters kept) one column right and one row below when the
    // left edge is beyond column 1. An eleventh window ends the program with a message.
    void OpenWindow(int left, int top, int right, int bottom, int frameColour, int backgroundColour,
                    int frameStyle);
    // Puts back exactly what lay beneath the most recent window, and the cursor.
    void CloseWindow();
    int OpenWindowCount() const { return static_cast<int>(windows_.size()); }

    // --- fast writing (absolute positions, the cursor stays) ---
    void FastWrite(int column, int row, uint8_t attr, std::string_view cp437);
    void WriteText(int column, int row, int foreground, int background, std::string_view cp437) {
        FastWrite(column, row, MakeAttr(foreground, background), cp437);
    }
    // Centred between the columns left..right (inclusive) on the row; cut to that width.
    void WriteCentred(int row, int left, int right, uint8_t attr, std::string_view cp437);
    void FillArea(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr);
    void SetAttrArea(int left, int top, int right, int bottom, uint8_t attr);
    uint8_t ReadCharAt(int column, int row) const;
    uint8_t ReadAttrAt(int column, int row) const;

    // --- CRT-style stream output inside the text window ---
    void ClrScr();  // the text window in the text attribute, cursor home
    void ClrEol();
    // Restricts stream output to the rectangle (absolute, 1-based); GotoXY is relative to it.
    void TextWindow(int left, int top, int right, int bottom);
    void ResetTextWindow() { TextWindow(1, 1, ScreenColumns, ScreenRows); }
    void GotoXY(int x, int y);
    int WhereX() const;
    int WhereY() const;
    void SetTextAttr(uint8_t attr) { textAttr_ = attr; }
    uint8_t TextAttr() const { return textAttr_; }
    // CP437 text; CR, LF, BS and BEL act as on the console; scrolls inside the text window.
    void Write(std::string_view cp437);
    void WriteLn(std::string_view cp437 = {});

    // --- cursor (absolute) ---
    void SetCursorPos(int column, int row);
    int CursorColumn() const;
    int CursorRow() const;
    void SetCursorShape(CursorShape shape);
    CursorShape GetCursorShape() const;

    // --- keys and mouse ---
    // With mouse movement codes; the pointer is put home at every read.
    uint8_t ReadKey();
    uint8_t ReadKeyNoMove();
    // At most timeoutMs (in 100 ms steps); 0 when nothing was pressed. Keys and buttons count,
    // movement does not.
    uint8_t ReadKeyTimeout(int timeoutMs);
    bool KeyPressed();
    void FlushKeys();
    // Left or right button held (or pressed and not yet seen).
    bool MouseButtonDown();
    // Home position and sensitivity: a movement further than the sensitivity from home is
    // reported (KOLLIX: more than 1 row, more than 3 columns).
    void SetMouseHome(int column, int row);
    void SetMouseSensitivity(int columns, int rows);
    // Forgets buttons and movement seen so far (after a child program used the mouse).
    void ResetMouse();

    // Sees every key a read returns, before the caller does, and may change it; not called
    // again for the keys it reads itself. Empty for none.
    void SetKeyHook(std::function<void(uint8_t& key)> hook) { keyHook_ = std::move(hook); }

    // Called at every poll while a read waits (the clock); empty for none.
    void SetIdleHook(std::function<void()> hook) { console_.SetIdleHook(std::move(hook)); }
    // Gives up the time slice to the host.
    void ReleaseTimeSlice();
    void Delay(int ms);

    // --- sound: the terminal bell, nothing headless ---
    void Beep() { Tone(500, 50); }
    void Tone(int frequencyHz, int durationMs);

  private:
    struct SavedWindow {
        ScreenRegion beneath;
        int cursorColumn, cursorRow;
        CursorShape cursorShape;
    };
    uint8_t ReadKeyWith(bool movement);
    uint8_t ReadKeyTimeoutWith(int timeoutMs);
    uint8_t Hooked(uint8_t code);
    void WaitForRelease(MouseButton button);
    void NewLine();

    Console& console_;
    std::vector<SavedWindow> windows_;
    int winLeft_ = 1, winTop_ = 1, winRight_ = ScreenColumns, winBottom_ = ScreenRows;
    uint8_t textAttr_ = DefaultAttr;
    int homeColumn_ = 40, homeRow_ = 13;
    int sensitivityColumns_ = 3, sensitivityRows_ = 1;
    std::function<void(uint8_t&)> keyHook_;
    bool inKeyHook_ = false;
};

}  // namespace kx
