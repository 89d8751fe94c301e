// Raw mode, the escape sequences that set the terminal up and put it back, and the signal
// handlers that put it back when the program is killed, stopped or crashes.
#include "platform/console/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kx {
namespace {

// xterm mouse: 1000 clicks, 1002 drags, 1003 every movement (the pointer's movement codes),
// 1006 SGR coordinates.
constexpr const char MouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr const char MouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// Everything a signal handler needs, set up before the handlers are installed; only
// async-signal-safe calls touch it from there.
struct SignalState {
    termios saved{};
    char enter[128] = {};
    std::size_t enterLength = 0;
    char leave[160] = {};
    std::size_t leaveLength = 0;
    termios raw{};
    std::atomic<bool> active{false};  // raw mode in force (not suspended, not restored)
    std::atomic<bool> resized{false};
    std::atomic<bool> continued{false};
    std::atomic<int> endSignal{0};  // SIGTERM or SIGHUP waiting for the program's own end
    int wakeRead = -1;
    int wakeWrite = -1;
};
SignalState g_state;  // the process has one terminal; handlers cannot carry a context
std::atomic<bool> g_handlersInstalled{false};
std::atomic<bool> g_deliverEnd{false};

void WriteAll(const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(1, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void Wake() {
    if (g_state.wakeWrite >= 0) {
        char b = 1;
        [[maybe_unused]] ssize_t ignored = ::write(g_state.wakeWrite, &b, 1);
    }
}

void LeaveTerminal() {
    WriteAll(g_state.leave, g_state.leaveLength);
    ::tcsetattr(0, TCSAFLUSH, &g_state.saved);
}

void EnterTerminal() {
    ::tcsetattr(0, TCSAFLUSH, &g_state.raw);
    WriteAll(g_state.enter, g_state.enterLength);
}

void OnFatalSignal(int sig) {
    if (g_state.active.exchange(false))
        LeaveTerminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// The program ends itself at its next wait, through its exit handler; a second request does
// not wait for that.
void OnEndRequest(int sig) {
    int expected = 0;
    if (!g_state.endSignal.compare_exchange_strong(expected, sig)) {
        OnFatalSignal(sig);
        return;
    }
    int savedErrno = errno;
    Wake();
    errno = savedErrno;
}

void OnStop(int) {
    int savedErrno = errno;
    bool wasActive = g_state.active.exchange(false);
    if (wasActive)
        LeaveTerminal();
    ::signal(SIGTSTP, SIG_DFL);
    // The handler runs with SIGTSTP blocked; unblocked, the stop happens right here.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // Running again (SIGCONT): take the terminal back.
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTSTP, &sa, nullptr);
    if (wasActive) {
        EnterTerminal();
        g_state.active = true;
    }
    g_state.continued = true;
    Wake();
    errno = savedErrno;
}

void OnContinue(int) {
    int savedErrno = errno;
    // After a stop the handler above has done the work; after SIGSTOP the shell may have
    // changed the modes, so they are set once more.
    if (g_state.active)
        ::tcsetattr(0, TCSANOW, &g_state.raw);
    g_state.continued = true;
    Wake();
    errno = savedErrno;
}

void OnResize(int) {
    int savedErrno = errno;
    g_state.resized = true;
    Wake();
    errno = savedErrno;
}

void RestoreAtExit() {
    if (g_state.active.exchange(false))
        LeaveTerminal();
}

void Install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

void MakeWakePipe() {
    if (g_state.wakeWrite >= 0)
        return;
    int fds[2];
    if (::pipe(fds) == 0) {
        for (int fd : fds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        g_state.wakeRead = fds[0];
        g_state.wakeWrite = fds[1];
    }
}

void InstallEndHandlers() {
    for (int sig : {SIGTERM, SIGHUP}) {
        if (g_deliverEnd)
            Install(sig, OnEndRequest, 0);
        else
            Install(sig, OnFatalSignal, SA_RESETHAND);
    }
}

void InstallHandlers() {
    if (g_handlersInstalled.exchange(true))
        return;
    MakeWakePipe();
    auto install = Install;
    for (int sig : {SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE}) {
        install(sig, OnFatalSignal, SA_RESETHAND);
    }
    InstallEndHandlers();
    install(SIGTSTP, OnStop, SA_RESTART);
    install(SIGCONT, OnContinue, SA_RESTART);
    install(SIGWINCH, OnResize, SA_RESTART);
    std::atexit(RestoreAtExit);
}

void SetSequence(char* buf, std::size_t cap, std::size_t& len, const std::string& s) {
    len = std::min(cap, s.size());
    std::memcpy(buf, s.data(), len);
}

}  // namespace

void Terminal::DeliverEndSignals() {
    MakeWakePipe();
    g_deliverEnd = true;
    InstallEndHandlers();
}

int Terminal::PendingEndSignal() {
    return g_state.endSignal.load();
}

bool Terminal::QuerySize(int& columns, int& rows) {
    winsize ws{};
    if (::ioctl(1, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

std::unique_ptr<Terminal> Terminal::Open(const TerminalSetup& setup, std::string& error) {
    if (!::isatty(0) || !::isatty(1)) {
        error = "no terminal";
        return nullptr;
    }
    if (g_state.active) {
        error = "terminal already in use";
        return nullptr;
    }
    std::unique_ptr<Terminal> t(new Terminal(setup));
    if (::tcgetattr(0, &g_state.saved) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    QuerySize(t->columns_, t->rows_);
    g_state.raw = g_state.saved;
    // Every key reaches the program as bytes, Ctrl-C and Ctrl-Z included, as on the PC.
    ::cfmakeraw(&g_state.raw);
    g_state.raw.c_cc[VMIN] = 1;
    g_state.raw.c_cc[VTIME] = 0;

    std::string enter, leave;
    if (setup.alternateScreen)
        enter += "\x1b[?1049h\x1b[H\x1b[2J";
    enter += "\x1b[?7l";  // no autowrap: the last cell of the screen must not scroll it
    if (setup.mouse)
        enter += MouseOn;
    if (setup.mouse)
        leave += MouseOff;
    leave += "\x1b[0m";
    // After leaving the alternate screen: some terminals bring back its saved modes.
    if (setup.alternateScreen)
        leave += "\x1b[?1049l";
    leave += "\x1b[0 q\x1b[?25h\x1b[?7h";
    SetSequence(g_state.enter, sizeof g_state.enter, g_state.enterLength, enter);
    SetSequence(g_state.leave, sizeof g_state.leave, g_state.leaveLength, leave);

    InstallHandlers();
    t->Enter();
    return t;
}

Terminal::~Terminal() {
    Restore();
}

void Terminal::Enter() {
    EnterTerminal();
    g_state.active = true;
}

void Terminal::Write(std::string_view bytes) {
    WriteAll(bytes.data(), bytes.size());
}

int Terminal::WakeFd() const {
    return g_state.wakeRead;
}

void Terminal::DrainWake() {
    char buf[64];
    while (g_state.wakeRead >= 0 && ::read(g_state.wakeRead, buf, sizeof buf) > 0) {
    }
}

bool Terminal::TakeResized() {
    if (!g_state.resized.exchange(false))
        return false;
    QuerySize(columns_, rows_);
    return true;
}

bool Terminal::TakeContinued() {
    return g_state.continued.exchange(false);
}

void Terminal::Suspend() {
    if (suspended_ || restored_)
        return;
    suspended_ = true;
    if (g_state.active.exchange(false))
        LeaveTerminal();
}

void Terminal::Resume() {
    if (!suspended_ || restored_)
        return;
    suspended_ = false;
    QuerySize(columns_, rows_);
    Enter();
}

void Terminal::Restore() {
    if (restored_)
        return;
    restored_ = true;
    if (g_state.active.exchange(false))
        LeaveTerminal();
}

}  // namespace kx
