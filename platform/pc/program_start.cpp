// The running program's own file and command tail.
#include "platform/pc/program_start.h"

#include <system_error>

#include "platform/text/cp437.h"

namespace kx {

std::string CommandTailFromArgs(const std::vector<std::string>& args) {
    std::string tail;
    for (const std::string& a : args) {
        tail += ' ';
        tail += Utf8ToCp437(a, Cp437Mode::Text);
    }
    return tail;
}

HostPath RunningProgramFile() {
    std::error_code ec;
    HostPath self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self;
}

}  // namespace kx
