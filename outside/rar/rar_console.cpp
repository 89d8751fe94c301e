// RAR.EXE's standard handles: data, messages, questions, redirection and the break signal.
#include "outside/rar/rar_console.h"

#include <termios.h>
#include <unistd.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx::rar {
namespace {

// Shared with the signal handler, hence atomic. The count is not reset, so once a break has come
// BreakRequested stays true for the rest of the run.
std::atomic<int> breakCount{0};
// A counter instead of a flag because waits nest: Ask holds one while ReadLine adds a second, and
// the end of the inner one must not end the outer.
std::atomic<int> waitingForAnswer{0};

constexpr int BreakExitCode = 255;

// fetch_add returns the old count. The first break sees 0 and just leaves its mark for the code
// that polls BreakRequested; the second sees 1 and ends the program. _exit may be called from a
// signal handler, unlike exit.
void OnBreak(int) {
    if (breakCount.fetch_add(1) > 0 || waitingForAnswer.load() > 0) {
        // Nothing half-written replaces anything: the old archive is still in its place.
        _exit(BreakExitCode);
    }
}

// Waiting for an answer: a break ends the program at once instead of waiting for Enter.
struct AnswerWait {
    AnswerWait() {
        // Raising the counter before testing breakCount closes the gap between them: an earlier
        // break is found by the test, a later one finds the counter raised in OnBreak.
        ++waitingForAnswer;
        // A break that came just before the wait began would otherwise be waited out.
        if (breakCount.load() > 0)
            _exit(BreakExitCode);
    }
    ~AnswerWait() { --waitingForAnswer; }
};

}  // namespace

void InstallBreakHandler() {
    struct sigaction action {};
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    // The three signals share one count, so SIGINT followed by SIGTERM is already the second
    // break.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool BreakRequested() {
    return breakCount.load() > 0;
}

RarConsole::RarConsole(Dos& dos, bool quiet, bool assumeYes)
    : dos_(dos), quiet_(quiet), assumeYes_(assumeYes) {}

// Closes just a handle that Redirect opened; otherwise out_ is not this object's to close.
RarConsole::~RarConsole() {
    if (redirected_)
        dos_.Close(out_);
}

DosError RarConsole::Redirect(const Redirection& redirection) {
    DosResult<uint16_t> opened{};
    if (redirection.append) {
        opened = dos_.Open(redirection.target, OpenAccess::Write);
        if (opened.ok())
            dos_.Seek(opened.value, 0, SeekOrigin::End);
    }
    // Appending falls back to creating the file when it does not exist. Other open errors are
    // returned, so an existing file that cannot be opened is not replaced.
    if (!redirection.append || opened.error == DosFileNotFound)
        opened = dos_.Create(redirection.target);
    if (!opened.ok())
        return opened.error;
    out_ = opened.value;
    redirected_ = true;
    return DosOk;
}

bool RarConsole::Data(std::string_view cp437) {
    while (!cp437.empty()) {
        auto written = dos_.Write(out_, cp437);
        // A write may take part of the text, and the loop sends the rest. Zero bytes without an
        // error also counts as failure; otherwise the loop would never end.
        if (!written.ok() || written.value == 0)
            return false;
        cp437.remove_prefix(written.value);
    }
    return true;
}

void RarConsole::Write(uint16_t handle, std::string_view utf8Line) {
    dos_.Write(handle, Utf8ToCp437(utf8Line, Cp437Mode::Text) + "\r\n");
}

void RarConsole::DataLine(std::string_view utf8) {
    Data(Utf8ToCp437(utf8, Cp437Mode::Text) + "\r\n");
}

// In quiet mode messages move to handle 2, so that out_ carries data alone.
void RarConsole::Message(std::string_view utf8) {
    if (quiet_) {
        Write(2, utf8);
    } else {
        DataLine(utf8);
    }
}

void RarConsole::Error(std::string_view utf8) {
    Write(2, utf8);
}

// Bytes read past a line end stay in input_ for the next call. The input "J\r\nN" gives "J", then
// "N" although no line end follows, then an empty optional.
std::optional<std::string> RarConsole::ReadLine() {
    AnswerWait wait;
    for (;;) {
        std::size_t end = input_.find('\n');
        if (end != std::string::npos) {
            std::string line = input_.substr(0, end);
            input_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        if (inputEnded_) {
            if (input_.empty())
                return std::nullopt;
            std::string line;
            line.swap(input_);
            return line;
        }
        char buffer[512];
        auto got = dos_.Read(0, buffer, sizeof buffer);
        if (!got.ok() || got.value == 0) {
            inputEnded_ = true;
        } else {
            input_.append(buffer, got.value);
        }
    }
}

// Returns the first non-blank character in upper case, with Y turned into J so that callers test
// one letter. Zero means a blank line or the end of input.
char RarConsole::Ask(std::string_view questionUtf8) {
    if (assumeYes_)
        return 'J';
    // Begins before the question is written, so a break while it is being shown also ends the
    // program at once.
    AnswerWait wait;
    dos_.Write(2, Utf8ToCp437(questionUtf8, Cp437Mode::Text) + " ");
    std::optional<std::string> line = ReadLine();
    if (!line) {
        Error("");
        return 0;
    }
    std::size_t first = line->find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    char answer = static_cast<char>(UpperCaseGerman(static_cast<uint8_t>((*line)[first])));
    return answer == 'Y' ? 'J' : answer;
}

std::optional<std::string> RarConsole::ReadSecret(std::string_view promptUtf8) {
    Error(promptUtf8);
    termios saved{};
    const bool terminal = ::isatty(0) && ::tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        // Just the echo is switched off; the terminal still collects a whole line. If handle 0 is
        // not a terminal, the line is read without touching any settings.
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(0, TCSAFLUSH, &quiet);
    }
    std::optional<std::string> line = ReadLine();
    if (terminal) {
        ::tcsetattr(0, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the cursor is moved to a new line here.
        Error("");
    }
    return line;
}

// Reading stops at a line holding a single dot, at a line starting with Ctrl+Z, or at the end of
// input. Empty lines are kept: "a", "" and "." give "a\r\n\r\n".
std::string RarConsole::ReadText(std::string_view promptUtf8) {
    Error(promptUtf8);
    std::string text;
    while (std::optional<std::string> line = ReadLine()) {
        if (*line == "." || (!line->empty() && line->front() == '\x1A'))
            break;
        text += *line + "\r\n";
    }
    return text;
}

bool RarConsole::Interactive() const {
    return !redirected_ && !dos_.StdioRaw() && ::isatty(0) == 1 && ::isatty(1) == 1;
}

}  // namespace kx::rar
