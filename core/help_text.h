// The help lines of KOLLIX's command-line switches, in the order the help pages show them.
#pragma once

#include <span>
#include <string_view>

namespace kx {

struct SwitchHelp {
    std::string_view Switch;
    std::string_view Line;  // UTF-8 source text; shown in CP437
};

// The whole table; the first page ends with /P, the second runs from /R to /WARTEN.
std::span<const SwitchHelp> SwitchHelpLines();
inline constexpr std::size_t FirstHelpPageLines = 18;

}  // namespace kx
