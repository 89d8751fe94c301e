// Load and execute: the host process, its standard handles, its terminal and its end.
#include "platform/exec/exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/exec/child_console.h"
#include "platform/exec/handover.h"
#include "platform/exec/host_command.h"
#include "platform/exec/owned_fd.h"

namespace kx {
namespace {

// The terminal type the child terminal emulates.
constexpr const char* ChildTerm = "xterm";

// Everything the child needs, made before fork: after it only async-signal-safe calls run.
struct Prepared {
    std::string file;
    std::vector<std::string> args;
    std::vector<std::string> env;
    // Holds pointers into the buffers of args, with envp doing the same for env, so neither vector
    // may change once Finish has run.
    std::vector<char*> argv;
    std::vector<char*> envp;
    // Empty when the DOS current directory has no host folder; the child then keeps the parent's
    // working directory.
    std::string cwd;
    int handOverFile = -1;  // our own programs': inherited, all other descriptors are not

    // Called once, after the last change to args and env. A second call would append another list
    // behind the closing null pointer that execve stops at.
    void Finish() {
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

// Holds SIGINT and SIGQUIT ignored in this process for the object's lifetime; the destructor puts
// back the exact earlier actions, so an early return restores them too.
class SignalsIgnored {
  public:
    SignalsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGINT, &ignore, &oldInt_);
        sigaction(SIGQUIT, &ignore, &oldQuit_);
    }
    ~SignalsIgnored() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGQUIT, &oldQuit_, nullptr);
    }
    SignalsIgnored(const SignalsIgnored&) = delete;
    SignalsIgnored& operator=(const SignalsIgnored&) = delete;

  private:
    struct sigaction oldInt_ {};
    struct sigaction oldQuit_ {};
};

// Turns the errno that the child reports from a failed execve into a DOS error. Codes without a
// case of their own go through the general table, with "file not found" as its fallback.
DosError StartErrorFromErrno(int err) {
    switch (err) {
        case ENOEXEC:
            return 11;  // invalid format
        case E2BIG:
            return 10;  // invalid environment
        case ENOMEM:
        case EAGAIN:
            return DosInsufficientMemory;
        default:
            return DosErrorFromErrno(err, DosFileNotFound);
    }
}

// Runs in the child between fork and exec.
[[noreturn]] void ChildSide(const Prepared& p, const std::array<int, 3>& fds, int slave,
                            int errorPipe) {
    // setsid has to come first: only a session leader without a controlling terminal can take the
    // slave as one.
    if (slave >= 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
    }
    // Moved above the standard range first, so that one target never overwrites another source.
    int moved[3];
    for (int i = 0; i < 3; ++i) moved[i] = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 10);
    // The targets made by dup2 stay open across execve, while the copies at 10 and above are
    // close-on-exec and vanish there.
    for (int i = 0; i < 3; ++i) {
        if (moved[i] >= 0)
            ::dup2(moved[i], i);
    }
    // Ignored signals stay ignored across execve, so without this the child would inherit the
    // SIG_IGN that SignalsIgnored set in the parent.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGHUP}) {
        ::signal(sig, SIG_DFL);
    }
    // The signal mask also survives execve, so it is emptied for the new program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (p.handOverFile >= 0)
        ::fcntl(p.handOverFile, F_SETFD, 0);
    if (!p.cwd.empty())
        (void)!::chdir(p.cwd.c_str());
    ::execve(p.file.c_str(), p.argv.data(), p.envp.data());
    // Reached only when execve failed. The errno goes through the pipe to the parent, which turns
    // it into the DOS error.
    int err = errno;
    (void)!::write(errorPipe, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

// Exit code 3 gives 0x0003, SIGINT gives 0x0100 and SIGKILL (9) gives 0x0209.
uint16_t StatusFromWait(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return static_cast<uint16_t>(WEXITSTATUS(waitStatus) & 0xFF);
    if (WIFSIGNALED(waitStatus)) {
        int sig = WTERMSIG(waitStatus);
        if (sig == SIGINT)
            return 0x0100;
        return static_cast<uint16_t>(0x0200 | (sig & 0xFF));
    }
    return 0x0200;
}

// Checks the file, prepares all strings, then forks. The start counts as successful when the error
// pipe closes without an errno in it; only then is the child's end awaited and turned into the
// status word.
DosResult<uint16_t> ExecProgram(Dos& dos, const ExecRequest& request, Console* console) {
    auto host = dos.DosToHost(request.programFile);
    if (!host.ok())
        return {0, host.error};
    struct stat st;
    if (::stat(host.value.c_str(), &st) != 0)
        return {0, DosErrorFromErrno(errno)};
    if (!S_ISREG(st.st_mode))
        return {0, DosAccessDenied};
    // A file without execute permission is refused here, before anything is created for the child.
    if (::access(host.value.c_str(), X_OK) != 0)
        return {0, 11};

    // Stands in for a null environment and has to outlive the reference bound on the next line.
    const EnvironmentBlock empty;
    const EnvironmentBlock& block = request.environment ? *request.environment : empty;
    const bool own = IsOwnProgram(host.value);
    // An empty term tells the environment builders to keep TERM and the console variables as they
    // are.
    const std::string term = console ? ChildTerm : "";
    Prepared p;
    p.file = host.value.string();
    p.args.push_back(p.file);
    EnvStrings base = ProcessEnvironment();
    // The parent's copy goes once the child holds its own; the child closes that at start-up.
    OwnedFd handOver(own ? MakeHandOverFile(EncodeHandOverFile(request.commandTail, block)) : -1);
    if (own) {
        if (handOver.get() < 0)
            return {0, DosInsufficientMemory};
        p.handOverFile = handOver.get();
        p.env = OwnProgramEnvironment(base, term, handOver.get());
    } else {
        auto args = HostArguments(dos, request.commandTail);
        p.args.insert(p.args.end(), args.begin(), args.end());
        p.env = HostProgramEnvironment(dos, block, base, term);
    }
    auto cwd = dos.CurrentDirectoryPath();
    if (cwd.ok()) {
        auto hostCwd = dos.DosToHost(cwd.value);
        if (hostCwd.ok())
            p.cwd = hostCwd.value.string();
    }
    // Both argument and environment lists are complete from here on.
    p.Finish();

    std::unique_ptr<ChildConsole> terminal;
    // A copy, so filling in the -1 entries leaves the caller's request unchanged.
    std::array<int, 3> fds = request.stdio.fd;
    if (console) {
        terminal = std::make_unique<ChildConsole>(*console);
        if (DosError e = terminal->Open())
            return {0, e};
        for (int& fd : fds) {
            if (fd < 0)
                fd = terminal->SlaveFd();
        }
    } else {
        // Handle i falls back to this process's own descriptor i: {5, -1, -1} becomes {5, 1, 2}.
        for (int i = 0; i < 3; ++i) {
            if (fds[i] < 0)
                fds[i] = i;
        }
    }

    // Both ends are close-on-exec, so a successful execve closes the child's write end and the
    // parent reads end of file.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        return {0, DosTooManyOpenFiles};
    // Set before the fork, so that no Ctrl-C can reach the parent in between; lasts until this
    // function returns.
    std::optional<SignalsIgnored> ignored;
    if (!console)
        ignored.emplace();  // Ctrl-C is the child's, as at a DOS prompt
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return {0, DosInsufficientMemory};
    }
    if (pid == 0) {
        ::close(errorPipe[0]);
        ChildSide(p, fds, terminal ? terminal->SlaveFd() : -1, errorPipe[1]);
    }
    ::close(errorPipe[1]);
    handOver.Close();
    if (terminal)
        terminal->CloseSlave();
    // Blocks until the child has either started its program or failed. The parent's write end must
    // already be closed, or end of file would never come.
    int err = 0;
    ssize_t n;
    do {
        n = ::read(errorPipe[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    // A full errno means that the program never ran. The child is still waited for, so that it
    // does not stay behind as a zombie.
    if (n == static_cast<ssize_t>(sizeof err)) {
        int ignoredStatus;
        while (::waitpid(pid, &ignoredStatus, 0) < 0 && errno == EINTR) {
        }
        return {0, StartErrorFromErrno(err)};
    }
    int status = 0;
    if (terminal) {
        status = terminal->Run(pid);
    } else {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return {StatusFromWait(status), DosOk};
}

}  // namespace kx
