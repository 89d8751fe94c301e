// Print jobs on the parallel ports: a host file appended to, or a print command fed by a pipe.
#include "platform/dos/printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/text/text.h"

extern char** environ;

namespace kx {

std::optional<std::size_t> PrinterPortOf(std::string_view deviceName) {
    std::string base = UpperCaseGerman(deviceName.substr(0, deviceName.find('.')));
    if (base == "PRN")
        return 0;
    if (base.size() == 4 && base.rfind("LPT", 0) == 0 && base[3] >= '1' && base[3] <= '3')
        return static_cast<std::size_t>(base[3] - '1');
    return std::nullopt;
}

DosError PrinterWriteError(const MachineProfile& profile, std::size_t port) {
    switch (profile.printers[port]) {
        case PrinterState::Offline:
            return DosNotReady;
        case PrinterState::PaperOut:
            return DosPrinterOutOfPaper;
        case PrinterState::Ready:
            break;
    }
    // Saying so beats letting a printout vanish.
    return profile.printerOutputs[port].Connected() ? DosOk : DosWriteFault;
}

namespace {

DosResult<PrintJob> StartCommand(const std::vector<std::string>& command) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {{}, DosWriteFault};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    // Its own output and messages would land on the PC's screen or under the program's
    // drawing; that it failed shows as the write fault the port reports.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing else of ours (a console, a file a program keeps open) reaches the command.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD, SIGHUP, SIGTERM}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(ends[0]);
    if (err != 0) {
        ::close(ends[1]);
        return {{}, DosWriteFault};
    }
    return {{ends[1], pid}, DosOk};
}

}  // namespace

DosResult<PrintJob> StartPrintJob(const MachineProfile& profile, std::size_t port) {
    if (DosError e = PrinterWriteError(profile, port))
        return {{}, e};
    const PrinterOutput& out = profile.printerOutputs[port];
    if (!out.command.empty())
        return StartCommand(out.command);
    int fd = ::open(out.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return {{}, DosWriteFault};
    return {{fd, 0}, DosOk};
}

DosError FinishPrintJob(pid_t command) {
    if (command <= 0)
        return DosOk;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(command, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return DosOk;  // reaped elsewhere (SIGCHLD ignored): nothing more to learn
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? DosOk : DosWriteFault;
}

DosError WritePrintJob(int fd, const void* buffer, uint32_t count) {
    // SIGPIPE held back for the write and a pending one taken away after it, so a print
    // command that ended early gives EPIPE here instead of ending the program.
    sigset_t pipeOnly, old;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    const char* bytes = static_cast<const char*>(buffer);
    DosError result = DosOk;
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result = DosWriteFault;
            break;
        }
        bytes += n;
        count -= static_cast<uint32_t>(n);
    }
    if (result != DosOk && !wasPending) {
        const timespec now{0, 0};
        ::sigtimedwait(&pipeOnly, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return result;
}

}  // namespace kx
