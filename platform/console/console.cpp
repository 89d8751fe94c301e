// The console: options from the environment, opening terminal or headless mode, the input
// loop with its idle hook and virtual time, screen dumps and the end of the program.
#include "platform/console/console.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/console/display.h"
#include "platform/console/key_script.h"
#include "platform/console/terminal.h"
#include "platform/console/terminal_input.h"

namespace kx {

// Where the keys come from: a key script, the terminal, or nothing at all.
class InputSource {
  public:
    // --- key script ---
    bool scripted = false;
    std::vector<ScriptStep> steps;
    std::size_t next = 0;
    // -1 means that the Wait step in front has not been started, so its full length is still to be
    // loaded.
    int waitLeftMs = 0;  // what is left of a Wait step partly used up

    // Also true for an empty list, so a console with neither script nor terminal counts as used up
    // from the start.
    bool UsedUp() const { return next >= steps.size(); }
    bool AtEvent() const { return !UsedUp() && steps[next].kind == ScriptStep::Kind::Event; }
    // Call only when AtEvent() is true; there is no bounds check here.
    InputEvent TakeEvent() { return steps[next++].event; }
    // Drops the rest of a partly used Wait too; the reset to -1 makes the next Wait start at its
    // full length.
    void SkipWaits() {
        while (!UsedUp() && steps[next].kind == ScriptStep::Kind::Wait) ++next;
        waitLeftMs = -1;
    }
    // Uses up to ms of the Wait steps in front; returns how much of it they took.
    int ConsumeWait(int ms) {
        // A Wait of 250 asked for in steps of 100 gives 100, 100 and 50. The last call returns 50
        // if an event follows, but goes on into another Wait directly behind it.
        int used = 0;
        while (used < ms && !UsedUp() && steps[next].kind == ScriptStep::Kind::Wait) {
            if (waitLeftMs < 0)
                waitLeftMs = steps[next].waitMs;
            int take = std::min(waitLeftMs, ms - used);
            used += take;
            waitLeftMs -= take;
            if (waitLeftMs == 0) {
                ++next;
                waitLeftMs = -1;
            }
        }
        // A Wait:0 in front is used up without time.
        while (!UsedUp() && steps[next].kind == ScriptStep::Kind::Wait && steps[next].waitMs == 0) {
            ++next;
        }
        return used;
    }

    // --- terminal ---
    std::unique_ptr<TerminalInput> terminal;
};

namespace {

// Longest single wait inside NextEvent, and so the usual gap between two runs of the idle hook.
constexpr int PollStepMs = 100;
// A program that keeps waiting with time limits after the script is used up is taken as
// waiting for ever after this much (virtual) time.
constexpr int64_t UsedUpPatienceMs = 10 * 60 * 1000;

// Not owned. OpenConsole points it at the console opened last, and that console's destructor
// clears it, so the exit hook never sees a destroyed one.
Console* g_exitConsole = nullptr;  // the console the process-exit hook shuts down
bool g_exitHookInstalled = false;

void ShutdownAtExit() {
    if (g_exitConsole)
        g_exitConsole->Shutdown();
}

ConsoleOpenResult Fail(const ConsoleOptions& options, const std::string& text) {
    ConsoleOpenResult r;
    r.exitCode = 2;
    r.message = options.programName + ": " + text;
    return r;
}

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

}  // namespace

// Both stdin and stdout must be terminals, as keys are read from one and the screen goes to the
// other.
ConsoleOptions ReadConsoleOptions() {
    return ReadConsoleOptions([](const char* name) { return std::getenv(name); },
                              ::isatty(0) && ::isatty(1));
}

// The environment and the terminal test are passed in, so the result depends on the arguments
// alone.
ConsoleOptions ReadConsoleOptions(const std::function<const char*(const char*)>& getEnv,
                                  bool haveTerminal) {
    ConsoleOptions o;
    auto get = [&](const char* name) -> std::optional<std::string> {
        const char* v = getEnv(name);
        if (!v)
            return std::nullopt;
        // Unset and empty stay distinct here. An empty KX_DUMP or KX_CLOCK is dropped below, while
        // an empty KX_KEYS still counts as a key script.
        return std::string(v);
    };
    o.headless = get("KX_SCREEN") == std::optional<std::string>("headless");
    if (!o.headless && !haveTerminal) {
        o.headless = true;
        o.noTerminal = true;
    }
    o.keys = get("KX_KEYS");
    o.keysFile = get("KX_KEYS_FILE");
    o.dumpPath = get("KX_DUMP");
    if (o.dumpPath && o.dumpPath->empty())
        o.dumpPath.reset();
    o.clock = get("KX_CLOCK");
    if (o.clock && o.clock->empty())
        o.clock.reset();
    o.term = get("TERM").value_or("");
    return o;
}

// Clock and key script are checked before the terminal is touched, so a failure there leaves no
// terminal mode to undo.
ConsoleOpenResult OpenConsole(const ConsoleOptions& options) {
    std::optional<DateTime> fixed;
    if (options.clock) {
        fixed = ParseClock(*options.clock);
        if (!fixed) {
            return Fail(options, "KX_CLOCK: ungültige Zeitangabe " + Quote(*options.clock) +
                                     " (erwartet JJJJ-MM-TT HH:MM:SS)");
        }
    }
    auto input = std::make_unique<InputSource>();
    if (options.keys || options.keysFile) {
        // KX_KEYS wins when both are set.
        std::string text;
        const char* variable = "KX_KEYS";
        if (options.keys) {
            text = *options.keys;
        } else {
            variable = "KX_KEYS_FILE";
            std::ifstream in(*options.keysFile, std::ios::binary);
            if (!in) {
                return Fail(options,
                            "KX_KEYS_FILE: Datei " + Quote(*options.keysFile) + " nicht lesbar");
            }
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        KeyScript script = ParseKeyScript(text);
        if (!script.ok())
            return Fail(options, std::string(variable) + ": " + script.error);
        input->scripted = true;
        input->steps = std::move(script.steps);
        // Makes the first Wait step load its own length.
        input->waitLeftMs = -1;
    }

    ConsoleOptions effective = options;
    std::unique_ptr<Display> display;
    if (!effective.headless) {
        int columns = 0, rows = 0;
        // If the size cannot be found out, opening goes ahead; only a known size that is too small
        // is refused.
        if (Terminal::QuerySize(columns, rows) && (columns < ScreenColumns || rows < ScreenRows)) {
            ConsoleOpenResult r;
            r.exitCode = 2;
            r.message = TerminalTooSmallMessage(options.programName, columns, rows);
            return r;
        }
        std::string error;
        auto terminal = Terminal::Open(TerminalSetup{}, error);
        if (terminal) {
            // With a key script the terminal only displays: `input->terminal` stays empty, and
            // Fetch tests that pointer to choose between terminal and script.
            if (!input->scripted) {
                // Must come before the std::move below, which hands the terminal to the display
                // and leaves `terminal` empty.
                input->terminal =
                    std::make_unique<TerminalInput>(*terminal, ProfileForTerm(options.term));
            }
            display = MakeTerminalDisplay(std::move(terminal), options.mono, options.programName);
        } else {
            // A terminal that cannot be opened is no error: the console goes on headless, and
            // `noTerminal` lets ScriptUsedUp explain a later end.
            effective.headless = true;
            effective.noTerminal = true;
        }
    }
    if (!display)
        display = MakeHeadlessDisplay();

    ConsoleOpenResult result;
    // Uses `effective`, not `options`, so that the fallback to headless gets virtual time as well.
    // The constructor is private, which rules out std::make_unique.
    result.console.reset(new Console(effective, Clock(fixed, effective.headless)));
    Console& c = *result.console;
    c.display_ = std::move(display);
    c.scripted_ = input->scripted;
    c.input_ = std::move(input);
    g_exitConsole = &c;
    // The hook is registered once per process, however many consoles are opened; it looks up the
    // current one through g_exitConsole.
    if (!g_exitHookInstalled) {
        g_exitHookInstalled = true;
        std::atexit(ShutdownAtExit);
    }
    return result;
}

std::unique_ptr<Console> MakeHeadlessConsole(std::string_view keyScript,
                                             std::optional<std::string> dumpPath,
                                             std::optional<std::string> clock) {
    ConsoleOptions o;
    o.headless = true;
    o.keys = std::string(keyScript);
    o.dumpPath = std::move(dumpPath);
    o.clock = std::move(clock);
    ConsoleOpenResult r = OpenConsole(o);
    if (!r.console) {
        std::fprintf(stderr, "%s\n", r.message.c_str());
        std::abort();
    }
    return std::move(r.console);
}

Console::Console(ConsoleOptions options, Clock clock)
    : options_(std::move(options)), clock_(clock) {}

Console::~Console() {
    // Runs while the members still exist, as the last dump needs screen_ and the restore needs
    // display_.
    Shutdown();
    if (g_exitConsole == this)
        g_exitConsole = nullptr;
}

void Console::Present() {
    if (display_)
        display_->Show(screen_);
}

void Console::BeginKeyWait() {
    // The hook goes first, so that what it draws is both shown and dumped.
    RunIdleHook();
    Present();
    AppendDump();
}

void Console::AppendDump() {
    if (!options_.dumpPath)
        return;
    // Opened for appending and closed again for each dump, so earlier images stay in the file and
    // each one is written out by the time this returns.
    std::FILE* f = std::fopen(options_.dumpPath->c_str(), "ab");
    if (!f) {
        static bool warned = false;  // one warning per process is enough
        if (!warned && options_.headless) {
            std::fprintf(stderr, "%s: KX_DUMP: %s nicht beschreibbar\n",
                         options_.programName.c_str(), options_.dumpPath->c_str());
        }
        warned = true;
        return;
    }
    // The number goes up only once the file is open, so a failed dump leaves no gap in the
    // numbering.
    std::string text = FormatScreenDump(screen_, ++dumpCount_);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void Console::RunIdleHook() {
    if (idleHook_)
        idleHook_();
}

// Updates the mouse model as events are handed out, not as they arrive, so Mouse() matches what
// the program has seen. The position stops at the screen edges: column 2 moved by -5 becomes 1.
// Keys and the wheel change nothing here.
void Console::Apply(const InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Kind::ButtonDown:
        case InputEvent::Kind::ButtonUp: {
            bool down = e.kind == InputEvent::Kind::ButtonDown;
            (e.button == MouseButton::Left ? mouse_.leftDown : mouse_.rightDown) = down;
            break;
        }
        case InputEvent::Kind::Motion:
            mouse_.column = std::clamp(mouse_.column + e.dx, 1, ScreenColumns);
            mouse_.row = std::clamp(mouse_.row + e.dy, 1, ScreenRows);
            break;
        default:
            break;
    }
}

void Console::SetEndHandler(std::function<void(int exitCode)> handler) {
    // Stored before the next call, so that an end signal handled from then on finds the handler in
    // place.
    endHandler_ = std::move(handler);
    Terminal::DeliverEndSignals();
}

bool Console::Fetch(int timeoutMs) {
    // Asked to end (window closed, kill): as if the user had left, exit handler and all.
    if (int sig = Terminal::PendingEndSignal())
        EndProgram(128 + sig);
    InputSource& in = *input_;
    if (in.terminal) {
        std::vector<InputEvent> events;
        if (!in.terminal->Poll(timeoutMs, events)) {
            // The terminal has gone (hang-up): nobody can answer any more.
            EndProgram(129);
        }
        // Asked again because a signal may have come in while Poll was waiting. The exit code
        // follows the shell's convention: SIGTERM, 15, gives 143.
        if (int sig = Terminal::PendingEndSignal())
            EndProgram(128 + sig);
        if (display_ && !display_->Visible()) {
            // Keys typed at a screen the user cannot see are not let through.
            return false;
        }
        pending_.insert(pending_.end(), events.begin(), events.end());
        return !events.empty();
    }
    // Script: events arrive up to and including the next key or button press, and only
    // when none is waiting already (the script types one key at a time).
    for (const InputEvent& e : pending_) {
        if (e.kind == InputEvent::Kind::Key || e.kind == InputEvent::Kind::ButtonDown) {
            return false;
        }
    }
    bool got = false;
    // For the steps move, press, release, key, the first call delivers move and press. Release and
    // key follow once the press has left pending_. A Wait step ends the loop as well.
    while (in.AtEvent()) {
        InputEvent e = in.TakeEvent();
        pending_.push_back(e);
        got = true;
        if (e.kind == InputEvent::Kind::Key || e.kind == InputEvent::Kind::ButtonDown)
            break;
    }
    return got;
}

// Each round first hands out what is pending or can be fetched, then checks the time limit, then
// waits one slice and runs the idle hook. The limit covers the whole call; a disk change does not
// restart it.
std::optional<InputEvent> Console::NextEvent(int timeoutMs) {
    InputSource& in = *input_;
    int64_t start = clock_.TicksMs();
    for (;;) {
        // pending_ comes before the source, so events put back and keys pushed by the program are
        // delivered first.
        if (!pending_.empty() || Fetch(0)) {
            InputEvent e = pending_.front();
            pending_.pop_front();
            if (e.kind == InputEvent::Kind::DiskChange) {
                // The machine's business, not the program's: the wait goes on.
                if (diskChangeHook_)
                    diskChangeHook_(static_cast<char>(e.code), e.dx);
                continue;
            }
            Apply(e);
            // The patience counter measures a stretch without any event handed out, across calls,
            // so it starts again here.
            idleSinceUsedUpMs_ = 0;
            return e;
        }
        // Skipped waits add nothing to the clock. Without a script there are no steps at all, so
        // such a read ends the program at once.
        if (timeoutMs < 0 && !in.terminal) {
            // A read without time limit takes the next key, whatever the script waits first.
            in.SkipWaits();
            if (in.AtEvent())
                continue;
            ScriptUsedUp();
        }
        int64_t elapsed = clock_.TicksMs() - start;
        // With a limit of 0 this returns after a single fetch, before any sleep or idle hook.
        if (timeoutMs >= 0 && elapsed >= timeoutMs)
            return std::nullopt;
        // A limit of 250 ms is split into slices of 100, 100 and 50, so the wait does not run past
        // it.
        int slice = timeoutMs < 0
                        ? PollStepMs
                        : static_cast<int>(std::min<int64_t>(PollStepMs, timeoutMs - elapsed));
        if (in.terminal) {
            if (Fetch(slice))
                continue;
        } else if (!in.UsedUp()) {
            // Sleeps only as long as the script's Wait lasts: with 30 ms left in a slice of 100,
            // the clock moves 30 and the next round delivers the event on time.
            clock_.Sleep(in.ConsumeWait(slice));
        } else {
            clock_.Sleep(slice);
            idleSinceUsedUpMs_ += slice;
            // Adds up over many short waits too, so a program polling with small limits also comes
            // to an end: full slices of 100 ms reach it at the 6001st.
            if (idleSinceUsedUpMs_ > UsedUpPatienceMs)
                ScriptUsedUp();
        }
        RunIdleHook();
        Present();
    }
}

// Looks without taking: what is fetched stays in pending_ for NextEvent. A scripted key behind a
// Wait step is not seen until NextEvent or Sleep has used up that wait.
bool Console::KeyPending() {
    Fetch(0);
    for (const InputEvent& e : pending_) {
        if (e.kind == InputEvent::Kind::Key)
            return true;
    }
    return false;
}

// An untaken key in pending_ holds back the rest of the script, so a scripted press behind it is
// not reported yet.
bool Console::ButtonPending() {
    Fetch(0);
    for (const InputEvent& e : pending_) {
        if (e.kind == InputEvent::Kind::ButtonDown)
            return true;
    }
    return false;
}

void Console::FlushInput() {
    // Only the terminal is read here, to catch what was typed already. Fetching from a script
    // would throw away a step the program has not reached.
    if (input_->terminal)
        Fetch(0);
    // The buttons still change state: a release thrown away must not leave one held.
    for (const InputEvent& e : pending_) Apply(e);
    pending_.clear();
}

void Console::Sleep(int ms) {
    if (ms <= 0)
        return;
    InputSource& in = *input_;
    if (in.terminal) {
        clock_.Sleep(ms);
        return;
    }
    in.ConsumeWait(ms);
    // The full time passes even if the script's waits were shorter: Sleep(200) in front of a Wait
    // of 150 uses up the wait and moves the clock by 200.
    clock_.Sleep(ms);
    // Needed for programs that only sleep and ask KeyPending: they never get into NextEvent, where
    // the patience is otherwise counted.
    if (in.UsedUp() && pending_.empty()) {
        idleSinceUsedUpMs_ += ms;
        if (idleSinceUsedUpMs_ > UsedUpPatienceMs)
            ScriptUsedUp();
    }
}

void Console::Bell() {
    ++bellCount_;
    if (display_)
        display_->Bell();
}

void Console::ScriptUsedUp() {
    // Brings the display up to date with the screen memory the program leaves behind.
    Present();
    if (!scripted_ && options_.noTerminal) {
        std::fprintf(stderr,
                     "%s: kein Terminal und kein KX_KEYS: Programmende beim Warten auf eine "
                     "Taste\n",
                     options_.programName.c_str());
    }
    EndProgram(124);
}

void Console::EndProgram(int exitCode) {
    // Keeps the handler from running twice. If it calls EndProgram itself, or reads input and a
    // pending signal does so, the inner call skips it, shuts down and exits with its own code.
    if (!ending_) {
        ending_ = true;
        if (endHandler_)
            endHandler_(exitCode);
    }
    // Before the flush, so that buffered output reaches the terminal after it has been restored.
    // The exit hook run by std::exit then finds the work done.
    Shutdown();
    std::fflush(stdout);
    std::exit(exitCode);
}

void Console::Shutdown() {
    if (shutDown_)
        return;
    // Set before the work starts, so that a nested or later call returns at once and the last dump
    // is written only once.
    shutDown_ = true;
    AppendDump();
    if (display_)
        display_->Restore();
}

void Console::Suspend() {
    if (display_)
        display_->Suspend();
}

void Console::Resume() {
    if (display_)
        display_->Resume();
    // Shows what was changed in the screen memory while the display was suspended.
    Present();
}

}  // namespace kx
