// MORE: pages a text on the console, a key between the pages.
#include "outside/command/more_command.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text/cp437.h"

namespace kx {
namespace {

// Pages a text on the console. More reads the whole text first, from a DOS file through
// ReadDosFile or from a descriptor through ReadAll. If the output is redirected or is no usable
// terminal, the text goes out in one write, cut at Ctrl-Z. Otherwise ScreenLinesOf cuts it into
// screen rows, and More waits for a key between pages. That key comes from /dev/tty, since
// standard input may be the text itself.
constexpr int TabWidth = 8;
constexpr char CtrlC = 0x03;

std::string ReadAll(int fd) {
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

char ReadByte(int fd) {
    char c = 0;
    ssize_t n;
    do {
        n = ::read(fd, &c, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? c : 0;
}

// One key from the terminal, without echo and without waiting for Enter. Keys typed ahead
// stay for the next page; the rest of a key's escape sequence goes with the key.
char ReadKeyFromTerminal() {
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    // Without a terminal no key can come, so the answer is Ctrl-C and More stops.
    if (tty < 0)
        return CtrlC;
    termios saved{};
    const bool terminal = ::tcgetattr(tty, &saved) == 0;
    termios raw = saved;
    auto set = [&](int min) {
        // With ISIG off, Ctrl-C arrives as byte 0x03 instead of raising a signal, so the saved
        // settings are back before More acts on it.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
        raw.c_cc[VMIN] = static_cast<cc_t>(min);
        raw.c_cc[VTIME] = 0;
        if (terminal)
            ::tcsetattr(tty, TCSANOW, &raw);
    };
    set(1);
    ssize_t got;
    char key = 0;
    do {
        got = ::read(tty, &key, 1);
    } while (got < 0 && errno == EINTR);
    // VMIN 0 makes reads return at once, so a lone Esc does not block: ReadByte gives 0. Page Down
    // sends Esc [ 6 ~, where '6' is skipped and '~' (0x7E) ends the loop. Left unread, those bytes
    // would answer the next prompts.
    if (got == 1 && key == '\x1B') {
        set(0);
        char next = ReadByte(tty);
        if (next == 'O') {
            ReadByte(tty);
        } else if (next == '[') {
            for (char c = ReadByte(tty); c && !(c >= 0x40 && c <= 0x7E); c = ReadByte(tty)) {
            }
        }
    }
    if (terminal)
        ::tcsetattr(tty, TCSANOW, &saved);
    ::close(tty);
    return got == 1 ? key : CtrlC;
}

}  // namespace

bool ReadDosFile(Dos& dos, const std::string& name,
                 const std::function<void(std::string_view)>& piece, DosError* error) {
    // A name with wildcards never reaches Open; it fails here as file not found.
    auto h = name.find_first_of("*?") == std::string::npos
                 ? dos.Open(name, OpenAccess::Read)
                 : DosResult<uint16_t>{0, DosFileNotFound};
    if (error)
        *error = h.error;
    if (!h.ok())
        return false;
    char buffer[16384];
    for (;;) {
        auto n = dos.Read(h.value, buffer, sizeof buffer);
        if (!n.ok() || n.value == 0)
            break;
        // The view points into the reused buffer, so `piece` must copy what it keeps.
        piece(std::string_view(buffer, n.value));
    }
    dos.Close(h.value);
    return true;
}

std::vector<ScreenLine> ScreenLinesOf(std::string_view cp437, int columns) {
    std::vector<ScreenLine> lines;
    ScreenLine line;
    int column = 0;
    bool open = false;  // something of the current line is out
    for (char c : cp437) {
        if (c == '\x1A')
            break;
        if (c == '\n') {
            if (!line.text.empty() && line.text.back() == '\r')
                line.text.pop_back();
            line.lineEnd = true;
            lines.push_back(std::move(line));
            line = {};
            column = 0;
            open = false;
            continue;
        }
        // The wrap waits for the next character, so 80 characters and a line end on 80 columns
        // make one line, without an empty second one. A '\r' may pass, so that it stays on the
        // line whose '\n' strips it.
        if (column == columns && c != '\r') {
            lines.push_back(std::move(line));
            line = {};
            column = 0;
        }
        open = true;
        line.text += c;
        // From column 5 a tab goes to 8. From 77 on a 78-column screen it would reach 80 and is
        // held at 78, or the equality test above would miss it.
        if (c == '\r')
            column = 0;
        else if (c == '\t')
            column = std::min(columns, (column / TabWidth + 1) * TabWidth);
        else if (c != '\a')
            ++column;
    }
    if (open)
        lines.push_back(std::move(line));
    return lines;
}

int More(Interpreter& in, std::string_view args, const CommandIo& io) {
    Dos& dos = in.Context().DosApi();
    std::size_t first = args.find_first_not_of(" \t");
    std::string text;
    if (first != std::string_view::npos) {
        std::string_view rest = args.substr(first);
        std::string name(rest.substr(0, rest.find_first_of(" \t")));
        if (!ReadDosFile(dos, name, [&text](std::string_view piece) { text += piece; })) {
            in.WriteError(io, Cp("Datei nicht gefunden - ") + name + "\r\n");
            return 1;
        }
    } else {
        text = ReadAll(io.in >= 0 ? io.in : STDIN_FILENO);
    }
    // Into a file or a pipe nobody reads page by page.
    winsize size{};
    if (io.out >= 0 || !::isatty(STDOUT_FILENO) || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 ||
        size.ws_row < 2 || size.ws_col < 1) {
        if (std::size_t eof = text.find('\x1A'); eof != std::string::npos)
            text.resize(eof);
        in.Write(io, text);
        return 0;
    }
    const std::vector<ScreenLine> lines = ScreenLinesOf(text, size.ws_col);
    const std::size_t pageLines = size.ws_row - 1u;
    const std::string prompt = Cp("-- Fortsetzung --");
    std::size_t onPage = 0;
    for (const ScreenLine& line : lines) {
        // Asked before a line goes out, so a text that just fills the page ends without a prompt.
        if (onPage == pageLines) {
            in.Write(io, prompt);
            char key = ReadKeyFromTerminal();
            in.Write(io, "\r" + std::string(prompt.size(), ' ') + "\r");
            if (key == CtrlC) {
                in.Write(io, "^C\r\n");
                return 1;
            }
            onPage = 0;
        }
        in.Write(io, line.lineEnd ? line.text + "\r\n" : line.text);
        ++onPage;
    }
    return 0;
}

}  // namespace kx
