// The console of the virtual PC: screen memory, its display (terminal or headless), keyboard
// and mouse input (terminal or key script), screen dumps, the clock and the end of the program.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/console/clock.h"
#include "platform/console/input_event.h"
#include "platform/console/screen.h"

namespace kx {

struct ConsoleOptions {
    std::string programName = "kollix";   // prefix of the console's own messages
    bool headless = false;                // KX_SCREEN=headless, or no terminal (below)
    bool noTerminal = false;              // headless only because stdin/stdout is no terminal
    std::optional<std::string> keys;      // KX_KEYS: the key script itself
    std::optional<std::string> keysFile;  // KX_KEYS_FILE: a file holding it (KX_KEYS wins)
    std::optional<std::string> dumpPath;  // KX_DUMP
    std::optional<std::string> clock;     // KX_CLOCK "YYYY-MM-DD HH:MM:SS"
    std::string term;                     // TERM: picks the key decoder's profile
    bool mono = false;                    // video mode 7: monochrome attributes (profile)
};

// Reads KX_SCREEN, KX_KEYS, KX_KEYS_FILE, KX_DUMP, KX_CLOCK and TERM; without
// KX_SCREEN=headless and with stdin or stdout not a terminal the console is headless too
// (noTerminal tells so), silently: only a wait for a key without a key script then says on
// stderr why the program ends (exit code 124). Everything else is set by the caller.
ConsoleOptions ReadConsoleOptions();
ConsoleOptions ReadConsoleOptions(const std::function<const char*(const char*)>& getEnv,
                                  bool haveTerminal);

class Display;
class InputSource;

// Button state and the pointer position of the mouse driver model; the position moves by the
// deltas the input reports and may be put anywhere (home) by the toolkit.
struct MouseState {
    int column = 40;
    int row = 13;
    bool leftDown = false;
    bool rightDown = false;
};

class Console;

struct ConsoleOpenResult {
    std::unique_ptr<Console> console;  // empty on failure
    int exitCode = 0;                  // 2 on failure
    std::string message;               // UTF-8, for stderr, on failure
};

// Opens the terminal (raw mode, alternate screen, mouse) or the headless screen and the key
// source. Fails (exit code 2 and a message) for a terminal smaller than 80x25, a malformed key
// script, an unreadable KX_KEYS_FILE or a malformed KX_CLOCK.
ConsoleOpenResult OpenConsole(const ConsoleOptions& options);

// A headless console for tests; aborts on a malformed script (a test's own mistake).
std::unique_ptr<Console> MakeHeadlessConsole(std::string_view keyScript = "",
                                             std::optional<std::string> dumpPath = {},
                                             std::optional<std::string> clock = {});

class Console {
  public:
    ~Console();  // Shutdown()
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    Screen& TextScreen() { return screen_; }
    const Screen& TextScreen() const { return screen_; }
    Clock& SystemClock() { return clock_; }
    const ConsoleOptions& Options() const { return options_; }
    bool IsHeadless() const { return options_.headless; }
    bool IsMono() const { return options_.mono; }
    bool IsScripted() const { return scripted_; }

    // Shows the screen memory on the display (only the cells that changed).
    void Present();
    // Called once at the start of every wait for a key: presents the screen and writes the
    // KX_DUMP image.
    void BeginKeyWait();
    void AppendDump();

    // Called at every poll while the console waits for input (the clock of the programs).
    void SetIdleHook(std::function<void()> hook) { idleHook_ = std::move(hook); }
    // Called for a disk change typed or scripted while a program waits for input (drive
    // letter, and the disk as InputEvent::ChangeDisk has it).
    void SetDiskChangeHook(std::function<void(char drive, int disk)> hook) {
        diskChangeHook_ = std::move(hook);
    }
    void RunIdleHook();

    // The next input event, waiting at most timeoutMs (< 0: without limit, 0: only what is
    // there). The idle hook runs at every poll. A wait without limit on a used-up key script
    // ends the program with exit code 124. Mouse state follows the events handed out.
    std::optional<InputEvent> NextEvent(int timeoutMs);
    // Puts an event back in front (the toolkit looks ahead while it waits for a release).
    void UngetEvent(const InputEvent& event) { pending_.push_front(event); }
    // Without waiting: is a key / a button press among the input that has arrived?
    bool KeyPending();
    bool ButtonPending();
    // Discards the input that has arrived (script steps not reached yet stay).
    void FlushInput();
    // Places a key in the keyboard buffer, as a program stuffing the BIOS buffer does.
    void PushKey(uint8_t code) { pending_.push_back(InputEvent::Key(code)); }

    MouseState& Mouse() { return mouse_; }
    // Passes time: sleeps on a terminal, advances virtual time headless; used-up script
    // Wait steps count as time that has passed.
    void Sleep(int ms);

    // The terminal bell (nothing headless); counted either way.
    void Bell();
    int BellCount() const { return bellCount_; }

    // The program ends through here: the installed handler (the program's exit routine) runs,
    // then the console shuts down and the process exits with the code.
    // Runs at every end of the program, also one asked for by SIGTERM or SIGHUP.
    void SetEndHandler(std::function<void(int exitCode)> handler);
    [[noreturn]] void EndProgram(int exitCode);
    // Last dump, terminal restored; idempotent, also run at process exit and on signals.
    void Shutdown();

    // A child program takes over the terminal: restore it now, take it back with a full
    // redraw later.
    void Suspend();
    void Resume();

  private:
    friend ConsoleOpenResult OpenConsole(const ConsoleOptions& options);
    Console(ConsoleOptions options, Clock clock);

    void Apply(const InputEvent& event);
    bool Fetch(int timeoutMs);  // moves what the source has into pending_
    [[noreturn]] void ScriptUsedUp();

    ConsoleOptions options_;
    Screen screen_;
    Clock clock_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<InputSource> input_;
    std::deque<InputEvent> pending_;
    MouseState mouse_;
    std::function<void()> idleHook_;
    std::function<void(char, int)> diskChangeHook_;
    std::function<void(int)> endHandler_;
    bool scripted_ = false;
    bool shutDown_ = false;
    bool ending_ = false;
    int dumpCount_ = 0;
    int bellCount_ = 0;
    int64_t idleSinceUsedUpMs_ = 0;
};

}  // namespace kx
