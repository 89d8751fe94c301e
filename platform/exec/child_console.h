// The PC's console as a child program sees it: an 80x25 pseudo-terminal whose output a
// terminal emulator turns into the PC's screen memory, and whose keyboard is the PC's.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/console/console.h"
#include "platform/dos/dos_types.h"
#include "platform/exec/console_waits.h"

namespace kx {

class ChildConsole {
  public:
    explicit ChildConsole(Console& console);
    ~ChildConsole();
    ChildConsole(const ChildConsole&) = delete;
    ChildConsole& operator=(const ChildConsole&) = delete;

    // Opens the pseudo-terminal and puts the PC's screen and cursor into the emulator, so the
    // child writes on where the screen stands. A DOS error when the host has no terminal left.
    DosError Open();
    // The terminal side the child gets as standard handles and controlling terminal.
    int SlaveFd() const { return slave_; }
    std::string SlaveName() const { return slaveName_; }
    // The parent's copy, closed once the child has its own.
    void CloseSlave();

    // Until the child has ended: its output goes onto the screen, the PC's keys and mouse to
    // the child. Returns the child's wait status. What the child left on the screen stays.
    int Run(pid_t child);

    // The text the emulator gets fed, for tests: shows the screen memory with its colours.
    static std::string ScreenAsTerminalText(const Screen& screen);

  private:
    struct Emulator;

    void Feed(const char* bytes, std::size_t count);
    void CopyToScreen();
    void SendEvent(const InputEvent& event);
    void SendToChild(const char* bytes, std::size_t count);
    KeyWait ChildKeyWait(pid_t child) const;

    Console& console_;
    std::unique_ptr<Emulator> emulator_;
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
};

}  // namespace kx
