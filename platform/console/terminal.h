// The host terminal while a program owns it: raw mode, alternate screen, mouse reporting,
// size, and putting everything back on every exit path and signal.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kx {

struct TerminalSetup {
    bool alternateScreen = true;  // full-screen programs; the key checker prints lines instead
    bool mouse = true;            // xterm mouse reporting with SGR coordinates
};

class Terminal {
  public:
    // Takes over stdin/stdout; nothing (and the reason in error) when they are no terminal.
    static std::unique_ptr<Terminal> Open(const TerminalSetup& setup, std::string& error);
    // Size of the terminal stdout is on; false when it cannot be told.
    static bool QuerySize(int& columns, int& rows);
    // SIGTERM and SIGHUP (the terminal window closed) restore the terminal and end the
    // process at once, unless a program with an exit handler asks for them: then the signal
    // is noted, the wake-up pipe fires, and the program ends itself at its next wait, through
    // its handler. A second one does not wait. Works without a terminal too.
    static void DeliverEndSignals();
    static int PendingEndSignal();  // 0 = none
    ~Terminal();  // Restore()
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    void Write(std::string_view bytes);

    int InputFd() const { return 0; }
    // Becomes readable when a signal the program must react to arrived.
    int WakeFd() const;
    void DrainWake();
    // Signals seen since the last call: the size changed; the program came back from a stop
    // (the screen must be drawn in full).
    bool TakeResized();
    bool TakeContinued();

    // Terminal as it was before Open (a child program takes it over), and back again.
    void Suspend();
    void Resume();
    void Restore();

  private:
    explicit Terminal(const TerminalSetup& setup) : setup_(setup) {}
    void Enter();

    TerminalSetup setup_;
    int columns_ = 80;
    int rows_ = 25;
    bool suspended_ = false;
    bool restored_ = false;
};

}  // namespace kx
