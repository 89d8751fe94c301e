// Reading the terminal: poll on stdin and the signal wake-up pipe, hand the bytes to the
// decoder, and flush an unfinished sequence once nothing more comes.
#include "platform/console/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/console/terminal.h"

namespace kx {
namespace {

// Turns terminal bytes into input events within a time limit. Poll feeds what it reads to the
// decoder and returns once there are events, a signal woke it, the time is up or the input has
// ended. The time of the last byte outlives a call, so an unfinished sequence is flushed on time
// even when the caller polls in short slices. Times come from a steady clock, so setting the
// system clock does not disturb them.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool TerminalInput::Poll(int timeoutMs, std::vector<InputEvent>& out, std::string* rawBytes) {
    int64_t start = NowMs();
    for (;;) {
        int64_t now = NowMs();
        int left = static_cast<int>(std::max<int64_t>(0, timeoutMs - (now - start)));
        int wait = left;
        if (decoder_.HasPending()) {
            int escLeft = static_cast<int>(std::max<int64_t>(0, lastByteMs_ + EscDelayMs - now));
            // With a limit of 1000 ms and a lone Esc just read, poll sleeps 40 ms at most, so the
            // flush below is not late.
            wait = std::min(wait, escLeft);
        }
        pollfd fds[2] = {{terminal_.InputFd(), POLLIN, 0}, {terminal_.WakeFd(), POLLIN, 0}};
        // Without a pipe only stdin is polled, and fds[1].revents keeps its initial 0.
        int n = ::poll(fds, terminal_.WakeFd() >= 0 ? 2 : 1, wait);
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0 && (fds[1].revents & POLLIN)) {
            // Emptied so that the next poll does not wake at once for the same signal; waiting
            // keys stay unread until the next call.
            terminal_.DrainWake();
            return true;  // a signal: let the caller redraw
        }
        if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            ssize_t got = ::read(terminal_.InputFd(), buf, sizeof buf);
            if (got <= 0) {
                if (got < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                return false;
            }
            lastByteMs_ = NowMs();
            std::string_view bytes(buf, static_cast<std::size_t>(got));
            if (rawBytes)
                rawBytes->append(bytes);
            auto events = decoder_.Feed(bytes, false);
            out.insert(out.end(), events.begin(), events.end());
            if (!events.empty())
                return true;
            continue;
        }
        if (decoder_.HasPending() && NowMs() - lastByteMs_ >= EscDelayMs) {
            auto events = decoder_.Feed({}, true);
            out.insert(out.end(), events.begin(), events.end());
            if (!events.empty())
                return true;
        }
        if (NowMs() - start >= timeoutMs)
            return true;
    }
}

}  // namespace kx
