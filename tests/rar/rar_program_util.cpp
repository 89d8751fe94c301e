// Spawning RAR.EXE with pipes on all three standard handles, no shell in between.
#include "tests/rar/rar_program_util.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/exec/environment_block.h"
#include "platform/exec/handover.h"

// Keeps a scratch folder as drive C:, starts a program on it and collects what it prints.
// Environment builds the host variables for each start, among them the encoded command tail, since
// argv carries no tail. Run and RunCommandCom go through Spawn, which feeds the input and drains
// both output pipes; Start returns at once and leaves the pipe ends to the caller, while
// RunOnTerminal talks to the program through a pseudo-terminal. Spawn and RunOnTerminal end in
// WaitExit, which reaps the child. ParseRarList then turns a printed listing into entries to
// compare.
extern char** environ;

namespace kx::rar::test {
namespace {

namespace fs = std::filesystem;

// Variables of the host that would change what the program sees.
bool Inherited(const std::string& entry) {
    for (const char* name : {"KX_", "KOLLIX_MACHINE=", "XDG_", "TZ=", "RAR="}) {
        if (entry.rfind(name, 0) == 0)
            return false;
    }
    return true;
}

// Both ends are close-on-exec, and the copies made by dup2 are not. The child thus keeps only its
// standard handles; if it also held the write end of its own input, it would never see that input
// end. There is no destructor, so the ends are closed by hand or handed to the caller.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fd, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
    }
};

}  // namespace

// The folder for TEMP is made here because pc.ini, which maps C: to the scratch folder, already
// names C:\TMP.
RarPc::RarPc() {
    c_ = dir_ / "c";
    fs::create_directories(c_ + "/TMP");
    kx::test::WriteFile(dir_ / "pc.ini", "[drives]\nC = " + c_ + "\n[env]\nTEMP = C:\\TMP\n");
}

std::string RarPc::Program() {
    return kx::test::BuildDir() + "/pc/KOLLIX/RAR.EXE";
}

// Only separators change, the case of letters stays: "TMP\A.TXT" becomes c_ + "/TMP/A.TXT". An
// empty path is the root of C: itself, which is how an empty cwd works.
std::string RarPc::Host(const std::string& belowC) const {
    std::string path = belowC;
    for (char& ch : path) {
        if (ch == '\\')
            ch = '/';
    }
    return path.empty() ? c_ : c_ + "/" + path;
}

void RarPc::Write(const std::string& belowC, const std::string& content) const {
    fs::create_directories(fs::path(Host(belowC)).parent_path());
    kx::test::WriteFile(Host(belowC), content);
}

std::string RarPc::Read(const std::string& belowC) const {
    return kx::test::ReadFile(Host(belowC));
}

bool RarPc::Exists(const std::string& belowC) const {
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling link counts as existing. With ec given,
    // a failed lookup yields false instead of an exception.
    return fs::exists(fs::symlink_status(Host(belowC), ec));
}

void RarPc::MakeDir(const std::string& belowC) const {
    fs::create_directories(Host(belowC));
}

std::vector<std::string> RarPc::Environment(const std::string& tail,
                                            const std::optional<std::string>& rarVariable) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (Inherited(*e))
            env.emplace_back(*e);
    }
    env.push_back("KOLLIX_MACHINE=" + (dir_ / "pc.ini"));
    env.push_back("XDG_STATE_HOME=" + (dir_ / "state"));
    env.push_back("XDG_CONFIG_HOME=" + (dir_ / "config"));
    env.push_back("TZ=UTC");
    env.push_back(std::string(HandOverTailVariable) + "=" + EncodeHandOverBytes(tail));
    // These are the DOS variables, passed encoded inside one host variable. Without rarVariable,
    // RAR is absent altogether, not set to an empty value.
    std::vector<std::pair<std::string, std::string>> vars = {{"TEMP", "C:\\TMP"}};
    if (rarVariable)
        vars.emplace_back("RAR", *rarVariable);
    env.push_back(std::string(HandOverEnvVariable) + "=" +
                  EncodeHandOverEnvironment(EnvironmentBlock::FromEntries(vars, 512)));
    return env;
}

// Standard output and standard error share one pipe here, so outFd delivers both. The caller owns
// both descriptors and the process: it must close them and reap pid, for instance with WaitExit.
pid_t RarPc::Start(const std::string& tail, const std::string& cwd, int& stdinFd,
                   int& outFd) const {
    Pipe in, out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, Host(cwd).c_str());
    std::vector<std::string> env = Environment(tail, std::nullopt);
    std::vector<char*> envp;
    // envp holds pointers into the strings of env, so env must stay alive and unchanged until the
    // spawn is done.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = Program();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in.fd[0]);
    ::close(out.fd[1]);
    if (rc != 0)
        throw std::runtime_error("cannot start " + program);
    stdinFd = in.fd[1];
    outFd = out.fd[0];
    return pid;
}

std::string RarPc::RunHelpOnTerminal(const std::vector<std::string>& answers, int& exitCode) const {
    return RunOnTerminal(Program(), {}, "", "-- More --", answers, exitCode);
}

std::string RarPc::RunOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd, const std::string& prompt,
                                 const std::vector<std::string>& answers, int& exitCode) const {
    // Everything the child needs is prepared before the fork, so that between fork and exec it
    // only makes plain system calls.
    std::vector<std::string> env = Environment("", std::nullopt);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string dir = Host(cwd);
    winsize size{25, 80, 0, 0};
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            _exit(127);
        ::execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    std::string shown;
    std::size_t answered = 0;
    std::size_t prompts = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // The short wait of 200 ms brings the loop back to its deadline even when the program
        // shows nothing.
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;  // EIO: the program ended
        shown.append(buffer, static_cast<std::size_t>(n));
        // The whole text is searched again after each read, so a prompt split over two reads is
        // still found. Counting keeps old prompts from being answered twice: with one answer sent,
        // the first prompt gives 1 > 1 and is passed over, the second gives 2 > 1 and gets the
        // next answer.
        for (std::size_t at = shown.find(prompt); at != std::string::npos;
             at = shown.find(prompt, at + 1)) {
            if (++prompts > answered && answered < answers.size()) {
                // A carriage return is what the Enter key sends on a terminal.
                std::string line = answers[answered++] + "\r";
                (void)!::write(master, line.data(), line.size());
            }
        }
        prompts = 0;
    }
    ::close(master);
    exitCode = WaitExit(pid, 5);
    return shown;
}

// Polls every 5 ms. Past the deadline the child is killed and then waited for, so no zombie stays
// behind. The result is -1 both for a timeout and for a child ended by a signal.
int WaitExit(pid_t pid, int timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(5000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

RarResult RarPc::Run(const std::string& tail, const std::string& cwd, const std::string& input,
                     const std::optional<std::string>& rarVariable) const {
    return Spawn(Program(), tail, cwd, input, rarVariable);
}

// The redirections in the line are left to COMMAND.COM, so the result holds only what was not
// redirected. The blank before /C is part of the tail.
std::optional<RarResult> RarPc::RunCommandCom(const std::string& line,
                                              const std::string& cwd) const {
    const std::string commandCom = kx::test::BuildDir() + "/pc/KOLLIX/COMMAND.COM";
    if (::access(commandCom.c_str(), X_OK) != 0)
        return std::nullopt;
    return Spawn(commandCom, " /C " + line, cwd, "", std::nullopt);
}

RarResult RarPc::Spawn(const std::string& program, const std::string& tail, const std::string& cwd,
                       const std::string& input,
                       const std::optional<std::string>& rarVariable) const {
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, Host(cwd).c_str());
    std::vector<std::string> env = Environment(tail, rarVariable);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string programFile = program;
    char* argv[] = {programFile.data(), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in.fd[0]);
    ::close(out.fd[1]);
    ::close(err.fd[1]);
    RarResult result;
    // posix_spawn returns its error directly, not through errno. The result keeps its exitCode of
    // -1, so a failed start cannot pass for a success.
    if (rc != 0) {
        ::close(in.fd[1]);
        ::close(out.fd[0]);
        ::close(err.fd[0]);
        result.err = "cannot start " + program;
        return result;
    }
    // The input is small: it fits the pipe before the program reads it.
    if (!input.empty() && ::write(in.fd[1], input.data(), input.size()) < 0)
        result.err = "cannot write the input";
    ::close(in.fd[1]);
    // Both outputs are watched together. Reading one to its end first could block for good, as the
    // program would stall once the other pipe was full.
    pollfd fds[2] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 1000) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as well: a closed pipe may report only that, and the read must still
            // run to see the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[65536];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll ignores a negative descriptor, so the finished pipe drops out while the
                // other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // A pipe is still open here only when the 120 seconds ran out; WaitExit then gives the program
    // 5 more before killing it.
    for (pollfd& p : fds) {
        if (p.fd >= 0)
            ::close(p.fd);
    }
    result.exitCode = WaitExit(pid, 5);
    return result;
}

namespace {

// A number that does not read as a whole number becomes 0.
int64_t Number(const std::string& s) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoll(s);
}

// Two digits, or the default.
int TwoDigits(const std::string& line, std::size_t pos, int fallback) {
    if (pos + 2 > line.size() || !isdigit(static_cast<unsigned char>(line[pos])) ||
        !isdigit(static_cast<unsigned char>(line[pos + 1]))) {
        return fallback;
    }
    return (line[pos] - '0') * 10 + (line[pos + 1] - '0');
}

// Cuts the first field off rest together with exactly one blank; further blanks stay for
// DropLeadingBlanks. Without a blank the field is all of rest, and rest becomes empty.
std::string UpToBlank(std::string& rest) {
    std::size_t blank = rest.find(' ');
    std::string field = rest.substr(0, blank);
    rest = blank == std::string::npos ? "" : rest.substr(blank + 1);
    return field;
}

void DropLeadingBlanks(std::string& rest) {
    std::size_t first = rest.find_first_not_of(' ');
    rest = first == std::string::npos ? "" : rest.substr(first);
}

// substr throws when the start lies past the end, so a short line gives an empty rest here and the
// later fields fall to their defaults.
std::string Drop(const std::string& s, std::size_t n) {
    return n >= s.size() ? "" : s.substr(n);
}

}  // namespace

std::vector<ParsedEntry> ParseRarList(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line.substr(0, 255));
        start = end + 1;
    }
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind(" Name", 0) != 0) ++i;
    if (i == lines.size())
        return {};
    // This may step past the last line; the loop below checks the bound first and then returns no
    // entries.
    i += 2;
    std::vector<ParsedEntry> entries;
    for (; i < lines.size() && lines[i].rfind("------------", 0) != 0; ++i) {
        ParsedEntry e;
        std::string rest = lines[i];
        e.encrypted = !rest.empty() && rest[0] == '*';
        rest = Drop(rest, 1);
        e.name = UpToBlank(rest).substr(0, 12);
        DropLeadingBlanks(rest);
        e.origSize = Number(UpToBlank(rest));
        DropLeadingBlanks(rest);
        e.packedSize = Number(UpToBlank(rest));
        // From here on the columns are fixed. With "31-12-95 10:20 " at the front, each step of 3
        // takes two digits and their separator, giving 31, 12, 95, 10 and 20, and leaves rest at
        // the attributes.
        rest = Drop(rest, 7);
        e.day = TwoDigits(rest, 0, 1);
        rest = Drop(rest, 3);
        e.month = TwoDigits(rest, 0, 1);
        rest = Drop(rest, 3);
        // The fallback -1 tells an unreadable year from a readable "00": "95" gives 1995, no
        // digits give 1980.
        int year = TwoDigits(rest, 0, -1);
        e.year = year < 0 ? 1980 : 1900 + year;
        rest = Drop(rest, 3);
        e.hour = TwoDigits(rest, 0, 0);
        rest = Drop(rest, 3);
        e.minute = TwoDigits(rest, 0, 0);
        rest = Drop(rest, 3);
        std::string a = rest.substr(0, 6);
        // A blank in the sixth place means the attribute column is five wide, so the method digit
        // stands one place nearer: 17 instead of 18 from the start of the column.
        const bool narrow = a.size() == 6 && a[5] == ' ';
        if (a.size() >= 5) {
            // Each letter counts only in its own place, and the values add up: ".R..A" gives 1 +
            // 32 = 33.
            e.attr |= a[4] == 'A' ? 32 : 0;
            e.attr |= a[3] == 'S' ? 4 : 0;
            e.attr |= a[2] == 'H' ? 2 : 0;
            e.attr |= a[1] == 'R' ? 1 : 0;
        }
        rest = Drop(rest, narrow ? 17 : 18);
        // The digit '3' gives 213; any other character or a line that ends early gives 0.
        e.method = !rest.empty() && rest[0] >= '0' && rest[0] <= '5' ? 210 + (rest[0] - '0') : 0;
        entries.push_back(e);
    }
    return entries;
}

void SetMtime(const std::string& hostPath, int year, int month, int day, int hour, int minute,
              int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    timespec times[2];
    // timegm reads the fields as UTC whatever the zone of the test process, which matches the
    // TZ=UTC given to the program. Access time and modification time are set alike, and on a link
    // the link itself is stamped.
    times[0].tv_sec = times[1].tv_sec = timegm(&tm);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, hostPath.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Follows links, unlike SetMtime, and returns 0 when the file cannot be examined.
std::time_t MtimeOf(const std::string& hostPath) {
    struct stat st {};
    return ::stat(hostPath.c_str(), &st) == 0 ? st.st_mtime : 0;
}

}  // namespace kx::rar::test
