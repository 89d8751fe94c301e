// Redirection: taking "<", ">", ">>", ">&" and ">&>" out of a parameter text, and opening the
// files for the child's standard handles.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "launch/launcher.h"
#include "platform/dos/dos_error.h"
#include "platform/text/text.h"

namespace kx {
namespace {

constexpr const char* NameEnd = ";,=+/\"[]|<> \t";

bool IsConsoleName(std::string_view name) {
    std::string upper = UpperCaseGerman(name);
    std::size_t cut = upper.find_last_of("\\/:");
    if (cut != std::string::npos)
        upper = upper.substr(cut + 1);
    return upper == "CON" || upper.rfind("CON.", 0) == 0;
}

}  // namespace

Redirections ParseRedirection(std::string_view params) {
    Redirections r;
    r.Params = std::string(params);
    for (;;) {
        std::size_t at = r.Params.find_first_of("<>");
        if (at == std::string::npos)
            break;
        std::size_t pos = at + 1;
        int handle = 0;
        bool append = false;
        if (r.Params[at] == '>') {
            handle = 1;
            if (pos < r.Params.size() && r.Params[pos] == '&') {
                handle = 2;
                ++pos;
            }
            if (pos < r.Params.size() && r.Params[pos] == '>') {
                append = true;
                ++pos;
            }
        }
        while (pos < r.Params.size() && (r.Params[pos] == ' ' || r.Params[pos] == '\t')) ++pos;
        std::size_t end = r.Params.find_first_of(NameEnd, pos);
        if (end == std::string::npos)
            end = r.Params.size();
        std::string name = r.Params.substr(pos, end - pos);
        r.Params.erase(at, end - at);
        if (name.empty() || !r.Names[handle].empty()) {
            r.Ok = false;
            return r;
        }
        r.Names[handle] = append ? ">" + name : name;
    }
    return r;
}

AttachedRedirections::~AttachedRedirections() {
    Close();
}

uint16_t AttachedRedirections::Close() {
    uint16_t failed = 0;
    for (int& fd : Stdio.fd) {
        if (fd >= 0 && Owner) {
            if (DosError e = Owner->CloseForHost(fd); e && !failed)
                failed = e;
        } else if (fd >= 0) {
            ::close(fd);
        }
        fd = -1;
    }
    return failed;
}

AttachedRedirections::AttachedRedirections(AttachedRedirections&& other) noexcept
    : Status(other.Status), Stdio(other.Stdio), Owner(other.Owner) {
    other.Stdio.fd = {-1, -1, -1};
    other.Owner = nullptr;
}

AttachedRedirections& AttachedRedirections::operator=(AttachedRedirections&& other) noexcept {
    if (this != &other) {
        this->~AttachedRedirections();
        Status = other.Status;
        Stdio = other.Stdio;
        Owner = other.Owner;
        other.Stdio.fd = {-1, -1, -1};
        other.Owner = nullptr;
    }
    return *this;
}

AttachedRedirections AttachRedirections(Dos& dos, const std::array<std::string, 3>& names) {
    AttachedRedirections a;
    a.Owner = &dos;
    for (int handle = 0; handle < 3; ++handle) {
        std::string_view name = names[handle];
        if (name.empty())
            continue;
        bool append = name[0] == '>';
        if (append)
            name.remove_prefix(1);
        // CON is the console the handle already is.
        if (IsConsoleName(name))
            continue;
        // Through DOS, as a DOS program's own create would go: a read-only file stays as it
        // is, and a FIFO or a link leading out of the drive is not followed.
        using Mode = Dos::HostHandleMode;
        auto opened = dos.OpenForHost(name, handle == 0 ? Mode::Read
                                            : append    ? Mode::Append
                                                        : Mode::Write);
        DosError error = opened.error;
        int fd = opened.value;
        if (opened.ok() && fd < 0)
            continue;  // the console after all (a path ending in CON)
        if (fd < 0) {
            // The handles already redirected go back first.
            AttachedRedirections failed;
            failed.Status = static_cast<uint16_t>(launch::RedirectionError | (error & 0xFF));
            return failed;
        }
        a.Stdio.fd[handle] = fd;
    }
    return a;
}

}  // namespace kx
