// The display behind the console: where the screen memory is shown (a terminal, or nowhere).
#pragma once

#include <memory>
#include <string>

#include "platform/console/screen.h"

namespace kx {

class Terminal;

class Display {
  public:
    virtual ~Display() = default;
    // Brings what is shown up to date with the screen memory and its cursor.
    virtual void Show(const Screen& screen) = 0;
    virtual void Bell() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // Puts the terminal back as it was; idempotent.
    virtual void Restore() = 0;
    virtual Terminal* HostTerminal() { return nullptr; }
    // False while the user cannot see the screen (terminal smaller than 80x25).
    virtual bool Visible() const { return true; }
};

std::unique_ptr<Display> MakeHeadlessDisplay();
// programName prefixes the message shown while the terminal is too small.
std::unique_ptr<Display> MakeTerminalDisplay(std::unique_ptr<Terminal> terminal, bool mono,
                                             std::string programName);

// The SGR sequence ("ESC[...m") that shows a text attribute: DOS colours in ANSI order, bright
// foregrounds as 90-97, blink as 5; in mono mode the monochrome adapter's underline, normal,
// bright, reverse and invisible.
std::string SgrForAttr(uint8_t attr, bool mono);
// DECSCUSR and visibility for a cursor shape.
std::string CursorShapeSequence(CursorShape shape);

// The message shown (and, at start, printed) when the terminal is smaller than 80x25.
std::string TerminalTooSmallMessage(const std::string& programName, int columns, int rows);

}  // namespace kx
