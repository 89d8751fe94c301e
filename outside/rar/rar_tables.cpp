// Display names of the host systems an archive records.
#include "outside/rar/rar_format.h"

namespace kx::rar {

std::string_view HostOsName(uint8_t hostOs) {
    static constexpr std::string_view Names[] = {"MS DOS", "OS/2",  "Win32",
                                                 "Unix",   "MacOS", "BeOS"};
    return hostOs < std::size(Names) ? Names[hostOs] : "unknown";
}

}  // namespace kx::rar
