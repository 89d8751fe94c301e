// The child terminal: a pseudo-terminal, libvterm reading what the child writes, the emulated
// screen copied into the PC's screen memory, and the PC's keys sent back as terminal input.
#include "platform/exec/child_console.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/console/terminal.h"
#include "platform/exec/child_keys.h"
#include "platform/text/cp437.h"

namespace kx {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int PollSliceMs = 20;
// A scripted key goes to the child once it has waited for input on its terminal this long,
// as a person would type at a prompt (a read that only takes the terminal's answer to a
// query ends sooner). Where the kernel does not show what the child waits in, it must also
// have been quiet the longer time. With nothing left in reach of the script after it has
// asked for the longest time, the script counts as used up.
constexpr auto ScriptAskTime = std::chrono::milliseconds(40);
constexpr auto ScriptQuietTime = std::chrono::milliseconds(150);
constexpr auto ScriptGiveUpTime = std::chrono::milliseconds(1500);

// DOS colour order (blue = 1, red = 4) against ANSI order (red = 1, blue = 4); the same
// table turns either into the other.
constexpr int SwapRedBlue[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text palette.
constexpr std::array<std::array<int, 3>, 16> DosPalette{{{0x00, 0x00, 0x00},
                                                         {0x00, 0x00, 0xAA},
                                                         {0x00, 0xAA, 0x00},
                                                         {0x00, 0xAA, 0xAA},
                                                         {0xAA, 0x00, 0x00},
                                                         {0xAA, 0x00, 0xAA},
                                                         {0xAA, 0x55, 0x00},
                                                         {0xAA, 0xAA, 0xAA},
                                                         {0x55, 0x55, 0x55},
                                                         {0x55, 0x55, 0xFF},
                                                         {0x55, 0xFF, 0x55},
                                                         {0x55, 0xFF, 0xFF},
                                                         {0xFF, 0x55, 0x55},
                                                         {0xFF, 0x55, 0xFF},
                                                         {0xFF, 0xFF, 0x55},
                                                         {0xFF, 0xFF, 0xFF}}};

int NearestDosColour(int r, int g, int b) {
    int best = 0;
    long bestDistance = LONG_MAX;
    for (int i = 0; i < 16; ++i) {
        long dr = r - DosPalette[i][0], dg = g - DosPalette[i][1], db = b - DosPalette[i][2];
        long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

std::string SgrFor(uint8_t attr) {
    int fg = attr & 15;
    int bg = (attr >> 4) & 7;
    std::string s = "\x1b[0;";
    s += std::to_string((fg & 8 ? 90 : 30) + SwapRedBlue[fg & 7]);
    s += ';';
    s += std::to_string(40 + SwapRedBlue[bg]);
    if (attr & 0x80)
        s += ";5";
    s += 'm';
    return s;
}

}  // namespace

struct ChildConsole::Emulator {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    VTermState* state = nullptr;
    VTermScreenCallbacks callbacks{};
    bool cursorVisible = true;
    CursorShape shapeBefore = CursorShape::Normal;

    ~Emulator() {
        if (vt)
            vterm_free(vt);
    }
};

ChildConsole::ChildConsole(Console& console) : console_(console) {}

ChildConsole::~ChildConsole() {
    CloseSlave();
    if (master_ >= 0)
        ::close(master_);
}

void ChildConsole::CloseSlave() {
    if (slave_ >= 0)
        ::close(slave_);
    slave_ = -1;
}

DosError ChildConsole::Open() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return DosTooManyOpenFiles;
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        return DosGeneralFailure;
    }
    slaveName_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        return DosGeneralFailure;
    struct winsize size {};
    size.ws_row = ScreenRows;
    size.ws_col = ScreenColumns;
    ::ioctl(slave_, TIOCSWINSZ, &size);
    struct termios modes;
    if (::tcgetattr(slave_, &modes) == 0) {
        modes.c_iflag |= IUTF8;
        ::tcsetattr(slave_, TCSANOW, &modes);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    emulator_ = std::make_unique<Emulator>();
    Emulator& e = *emulator_;
    e.vt = vterm_new(ScreenRows, ScreenColumns);
    vterm_set_utf8(e.vt, 1);
    e.state = vterm_obtain_state(e.vt);
    vterm_state_set_bold_highbright(e.state, 1);
    e.screen = vterm_obtain_screen(e.vt);
    e.callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<ChildConsole*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE)
            self->emulator_->cursorVisible = value->boolean;
        return 1;
    };
    e.callbacks.bell = [](void* user) {
        static_cast<ChildConsole*>(user)->console_.Bell();
        return 1;
    };
    vterm_screen_set_callbacks(e.screen, &e.callbacks, this);
    vterm_screen_enable_altscreen(e.screen, 1);
    vterm_screen_reset(e.screen, 1);
    vterm_output_set_callback(
        e.vt,
        [](const char* bytes, size_t count, void* user) {
            static_cast<ChildConsole*>(user)->SendToChild(bytes, count);
        },
        this);

    const Screen& screen = console_.TextScreen();
    e.shapeBefore = screen.Cursor();
    std::string start = ScreenAsTerminalText(screen);
    Feed(start.data(), start.size());
    return DosOk;
}

std::string ChildConsole::ScreenAsTerminalText(const Screen& screen) {
    std::string out;
    int last = -1;
    for (int row = 1; row <= ScreenRows; ++row) {
        out += "\x1b[" + std::to_string(row) + ";1H";
        for (int column = 1; column <= ScreenColumns; ++column) {
            uint8_t attr = screen.AttrAt(column, row);
            if (attr != last) {
                out += SgrFor(attr);
                last = attr;
            }
            AppendUtf8(out, Cp437ToUnicode(screen.CharAt(column, row), Cp437Mode::Screen));
        }
    }
    out += "\x1b[0m\x1b[" + std::to_string(screen.CursorRow()) + ";" +
           std::to_string(screen.CursorColumn()) + "H";
    out += screen.Cursor() == CursorShape::Hidden ? "\x1b[?25l" : "\x1b[?25h";
    return out;
}

void ChildConsole::Feed(const char* bytes, std::size_t count) {
    vterm_input_write(emulator_->vt, bytes, count);
}

namespace {

int ColourOf(VTermScreen* screen, VTermColor colour, bool foreground) {
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour))
        return 7;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return 0;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
        int index = colour.indexed.idx;
        return SwapRedBlue[index & 7] | (index & 8);
    }
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return NearestDosColour(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

}  // namespace

void ChildConsole::CopyToScreen() {
    Emulator& e = *emulator_;
    Screen& screen = console_.TextScreen();
    for (int row = 0; row < ScreenRows; ++row) {
        for (int column = 0; column < ScreenColumns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(e.screen, VTermPos{row, column}, &cell);
            uint32_t u = cell.chars[0];
            uint8_t ch = ' ';
            if (u != 0 && u <= 0x10FFFF) {
                auto cp = UnicodeToCp437(static_cast<char32_t>(u), Cp437Mode::Screen);
                ch = cp ? *cp : '?';
            }
            int fg = ColourOf(e.screen, cell.fg, true);
            int bg = ColourOf(e.screen, cell.bg, false);
            if (cell.attrs.bold && fg < 8)
                fg += 8;
            if (cell.attrs.reverse)
                std::swap(fg, bg);
            auto attr =
                static_cast<uint8_t>(((bg & 7) << 4) | (fg & 15) | (cell.attrs.blink ? 0x80 : 0));
            screen.Put(column + 1, row + 1, ch, attr);
        }
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(e.state, &cursor);
    screen.SetCursor(cursor.col + 1, cursor.row + 1);
    if (!e.cursorVisible) {
        screen.SetCursorShape(CursorShape::Hidden);
    } else {
        screen.SetCursorShape(e.shapeBefore == CursorShape::Hidden ? CursorShape::Normal
                                                                   : e.shapeBefore);
    }
}

void ChildConsole::SendToChild(const char* bytes, std::size_t count) {
    int attempts = 0;
    while (count > 0 && master_ >= 0) {
        ssize_t n = ::write(master_, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The child's input queue is full: give it a moment, then drop the rest as a full
        // keyboard buffer would.
        if (n < 0 && errno == EAGAIN && ++attempts < 20) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 50);
            continue;
        }
        return;
    }
}

void ChildConsole::SendEvent(const InputEvent& event) {
    VTerm* vt = emulator_->vt;
    const MouseState& mouse = console_.Mouse();
    switch (event.kind) {
        case InputEvent::Kind::Key: {
            ChildKey key = ChildKeyFor(event.code);
            auto mods = static_cast<VTermModifier>(key.modifiers);
            if (key.kind == ChildKey::Kind::Named) {
                vterm_keyboard_key(vt, static_cast<VTermKey>(key.namedKey), mods);
            } else if (key.kind == ChildKey::Kind::Character) {
                vterm_keyboard_unichar(vt, static_cast<uint32_t>(key.character), mods);
            }
            break;
        }
        case InputEvent::Kind::ButtonDown:
        case InputEvent::Kind::ButtonUp:
            vterm_mouse_move(vt, mouse.row - 1, mouse.column - 1, VTERM_MOD_NONE);
            vterm_mouse_button(vt, event.button == MouseButton::Left ? 1 : 3,
                               event.kind == InputEvent::Kind::ButtonDown, VTERM_MOD_NONE);
            break;
        case InputEvent::Kind::Motion:
            vterm_mouse_move(vt, mouse.row - 1, mouse.column - 1, VTERM_MOD_NONE);
            break;
        case InputEvent::Kind::Wheel:
            vterm_mouse_button(vt, event.dy < 0 ? 4 : 5, true, VTERM_MOD_NONE);
            break;
        case InputEvent::Kind::DiskChange:  // the machine's, never the child's
            break;
    }
}

KeyWait ChildConsole::ChildKeyWait(pid_t child) const {
    pid_t group = ::tcgetpgrp(master_);
    return ForegroundKeyWait(group > 0 ? group : child, slaveName_);
}

int ChildConsole::Run(pid_t child) {
    const bool scripted = console_.IsScripted();
    const bool virtualTime = console_.SystemClock().IsVirtual();
    const bool terminalKeys = !scripted && !console_.IsHeadless();
    auto lastActivity = SteadyClock::now();
    int status = 0;
    bool ended = false;
    bool forwarded = false;
    // Since when the child has asked for input without a key sent.
    SteadyClock::time_point askingSince{};  // the clock's epoch: not asking
    int busyLooks = 0;
    char buffer[16384];

    auto drain = [&] {
        bool got = false;
        for (;;) {
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                Feed(buffer, static_cast<std::size_t>(n));
                got = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return got;  // EAGAIN: nothing more now; EIO: no child holds the terminal any more
        }
    };

    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {0, POLLIN, 0}};
        ::poll(fds, terminalKeys ? 2 : 1, scripted && !virtualTime ? 0 : PollSliceMs);
        if (drain()) {
            CopyToScreen();
            console_.Present();
            lastActivity = SteadyClock::now();
        }
        // Asked to end while a child runs: the child hears it first, as it would from its
        // own terminal; the program ends at its next wait.
        if (int sig = Terminal::PendingEndSignal(); sig && !forwarded) {
            ::kill(child, sig);
            forwarded = true;
        }
        if (!ended) {
            pid_t r = ::waitpid(child, &status, WNOHANG);
            if (r == child || (r < 0 && errno == ECHILD))
                ended = true;
        }
        if (ended) {
            drain();
            break;
        }
        if (!scripted) {
            while (auto e = console_.NextEvent(0)) SendEvent(*e);
            continue;
        }
        // The script's Wait steps pass with the time the child runs.
        console_.Sleep(PollSliceMs);
        const auto now = SteadyClock::now();
        // While output flows the child is not waiting; /proc is read only once it pauses.
        if (now - lastActivity < ScriptAskTime)
            continue;
        const KeyWait wait = ChildKeyWait(child);
        if (wait == KeyWait::Busy ||
            (wait == KeyWait::Likely && now - lastActivity < ScriptQuietTime)) {
            // A waiting program caught once at its own idle work (a clock, a cursor) still
            // waits; caught twice running, it works.
            if (wait == KeyWait::Busy && ++busyLooks >= 2)
                askingSince = {};
            continue;
        }
        busyLooks = 0;
        if (askingSince == SteadyClock::time_point{})
            askingSince = now;
        const auto asking = now - askingSince;
        if (asking < ScriptAskTime)
            continue;
        bool sent = false;
        while (auto e = console_.NextEvent(0)) {
            SendEvent(*e);
            sent = true;
            if (e->kind == InputEvent::Kind::Key && e->code == 13)
                break;
        }
        if (!sent && asking >= ScriptGiveUpTime) {
            // Takes the next key past any Wait, or ends the program as a used-up script does.
            if (auto e = console_.NextEvent(-1))
                SendEvent(*e);
            sent = true;
        }
        if (sent) {
            lastActivity = SteadyClock::now();
            askingSince = {};
            busyLooks = 0;
        }
    }
    CopyToScreen();
    console_.Present();
    return status;
}

}  // namespace kx
