// Reading /proc for the processes of the child terminal's foreground group: their threads'
// states, the system call each sleeps in and the descriptors it waits on.
#include "platform/exec/console_waits.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/exec/owned_fd.h"

namespace kx {
namespace {

enum class TaskWait { Runs, AsksForKeys, LikelyAsks, Other };

// A poll over more descriptors than this is no program's key wait.
constexpr uint64_t MaxPolledFds = 4096;

std::string FirstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// State and process group from a stat line; the name in parentheses may hold anything.
bool ReadStat(const std::string& file, char& state, long& group) {
    std::string stat = FirstLine(file);
    std::size_t close = stat.rfind(')');
    long parent = 0;
    return close != std::string::npos &&
           std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) == 3;
}

bool IsTerminalFd(const std::string& process, uint64_t fd, const std::string& terminal) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(process + "/fd/" + std::to_string(fd), ec);
    return !ec && (target == terminal || target == "/dev/tty");
}

bool ReadMemory(const std::string& process, uint64_t address, void* buffer, std::size_t count) {
    OwnedFd mem(::open((process + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
    return mem.get() >= 0 && ::pread(mem.get(), buffer, count, static_cast<off_t>(address)) ==
                                 static_cast<ssize_t>(count);
}

// poll/ppoll(fds, nfds, ...): the array lies in the sleeper's memory.
TaskWait PollWait(const std::string& process, uint64_t address, uint64_t count,
                  const std::string& terminal) {
    if (count == 0 || count > MaxPolledFds)
        return TaskWait::Other;
    std::vector<pollfd> fds(count);
    if (!ReadMemory(process, address, fds.data(), fds.size() * sizeof(pollfd)))
        return TaskWait::AsksForKeys;  // not ours to look into: a poll is how full-screen programs
                                       // wait
    for (const pollfd& p : fds) {
        if (p.fd >= 0 && (p.events & POLLIN) && IsTerminalFd(process, p.fd, terminal))
            return TaskWait::AsksForKeys;
    }
    return TaskWait::Other;
}

// select/pselect6(nfds, readfds, ...): a bit set in the sleeper's memory.
TaskWait SelectWait(const std::string& process, uint64_t count, uint64_t readSet,
                    const std::string& terminal) {
    if (readSet == 0 || count == 0 || count > 1024)
        return TaskWait::Other;
    constexpr uint64_t Bits = 8 * sizeof(unsigned long);
    std::vector<unsigned long> set((count + Bits - 1) / Bits);
    if (!ReadMemory(process, readSet, set.data(), set.size() * sizeof(unsigned long)))
        return TaskWait::AsksForKeys;
    for (uint64_t fd = 0; fd < count; ++fd) {
        if ((set[fd / Bits] >> (fd % Bits) & 1) && IsTerminalFd(process, fd, terminal))
            return TaskWait::AsksForKeys;
    }
    return TaskWait::Other;
}

// epoll_wait(epfd, ...): the descriptors the epoll set watches are listed in its fdinfo as
// "tfd: N events: ...".
TaskWait EpollWait(const std::string& process, uint64_t epollFd, const std::string& terminal) {
    std::ifstream in(process + "/fdinfo/" + std::to_string(epollFd));
    std::string line;
    while (std::getline(in, line)) {
        unsigned long fd = 0;
        if (std::sscanf(line.c_str(), "tfd: %lu", &fd) == 1 && IsTerminalFd(process, fd, terminal))
            return TaskWait::AsksForKeys;
    }
    return TaskWait::Other;
}

// The kernel without /proc/PID/syscall: the sleeping function's name, which some kernels
// hide ("0").
TaskWait WaitByChannel(const std::string& task) {
    std::string wchan = FirstLine(task + "/wchan");
    for (const char* on : {"wait_woken", "n_tty_read", "do_select", "do_sys_poll",
                           "poll_schedule_timeout", "ep_poll", "core_sys_select"}) {
        if (wchan == on)
            return TaskWait::LikelyAsks;
    }
    return wchan.empty() || wchan == "0" ? TaskWait::LikelyAsks : TaskWait::Other;
}

// The system calls a key wait sleeps in, by where their arguments name the descriptors (some
// exist only on some architectures).
constexpr long ReadCalls[] = {SYS_read, SYS_readv, SYS_pread64, SYS_preadv};
constexpr long PollCalls[] = {SYS_ppoll,
#ifdef SYS_poll
                              SYS_poll
#endif
};
constexpr long SelectCalls[] = {SYS_pselect6,
#ifdef SYS_select
                                SYS_select
#endif
};
constexpr long EpollCalls[] = {SYS_epoll_pwait,
#ifdef SYS_epoll_wait
                               SYS_epoll_wait,
#endif
#ifdef SYS_epoll_pwait2
                               SYS_epoll_pwait2
#endif
};

template <std::size_t N>
bool IsOneOf(long number, const long (&calls)[N]) {
    return std::find(std::begin(calls), std::end(calls), number) != std::end(calls);
}

TaskWait ClassifyTask(const std::string& process, const std::string& task,
                      const std::string& terminal) {
    char state = 0;
    long group = 0;
    if (!ReadStat(task + "/stat", state, group))
        return TaskWait::Other;  // gone meanwhile
    if (state == 'R' || state == 'D')
        return TaskWait::Runs;
    if (state != 'S')
        return TaskWait::Other;  // stopped, ending
    std::ifstream in(task + "/syscall");
    std::string text;
    if (!in || !std::getline(in, text) || text.empty())
        return WaitByChannel(task);
    // "running", "-1 sp pc" (blocked outside a system call), or "nr arg0 .. arg5 sp pc".
    if (text == "running")
        return TaskWait::Runs;
    std::istringstream words(text);
    long number = -1;
    words >> number;
    std::array<uint64_t, 6> args{};
    for (uint64_t& a : args) {
        std::string word;
        words >> word;
        a = std::strtoull(word.c_str(), nullptr, 0);
    }
    if (number < 0)
        return TaskWait::Other;
    if (IsOneOf(number, ReadCalls))
        return IsTerminalFd(process, args[0], terminal) ? TaskWait::AsksForKeys : TaskWait::Other;
    if (IsOneOf(number, PollCalls))
        return PollWait(process, args[0], args[1], terminal);
    if (IsOneOf(number, SelectCalls))
        return SelectWait(process, args[0], args[1], terminal);
    if (IsOneOf(number, EpollCalls))
        return EpollWait(process, args[0], terminal);
    return TaskWait::Other;
}

}  // namespace

KeyWait ForegroundKeyWait(pid_t group, const std::string& terminal) {
    bool seen = false, asks = false, likely = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string process = "/proc/" + pid;
        char state = 0;
        long pgrp = 0;
        if (!ReadStat(process + "/stat", state, pgrp) || pgrp != group)
            continue;
        seen = true;
        std::error_code taskEc;
        for (const auto& task : std::filesystem::directory_iterator(process + "/task", taskEc)) {
            switch (ClassifyTask(process, task.path().string(), terminal)) {
                case TaskWait::Runs:
                    return KeyWait::Busy;
                case TaskWait::AsksForKeys:
                    asks = true;
                    break;
                case TaskWait::LikelyAsks:
                    likely = true;
                    break;
                case TaskWait::Other:
                    break;
            }
        }
    }
    if (asks)
        return KeyWait::Asks;
    return likely || !seen ? KeyWait::Likely : KeyWait::Busy;
}

}  // namespace kx
