// Whether the programs on the child terminal are waiting for a key, told from what the kernel
// says each of their threads is blocked in.
#pragma once

#include <sys/types.h>

#include <string>

namespace kx {

enum class KeyWait {
    Busy,    // a thread of the group runs, or none of them waits on the terminal
    Asks,    // a process sleeps in a read, poll, select or epoll wait on the terminal
    Likely,  // the kernel does not show what the group sleeps in, and all of it sleeps
};

// What the foreground group `group` of the terminal `terminal` (the slave's name,
// "/dev/pts/N") does, from /proc/PID/task/TID/syscall: a program asleep on anything but its
// terminal (a file, a pipe, a timer, a lock) is busy however long it has been silent, and a
// command processor waiting for its program neither asks nor stands in the way. Where a
// kernel hides the system call, sleeping on the terminal as wchan names it, or in any sleep
// when wchan says nothing, is Likely; so is a group without processes.
KeyWait ForegroundKeyWait(pid_t group, const std::string& terminal);

}  // namespace kx
