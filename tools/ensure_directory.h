// Making sure a directory the user named exists, asking before it is created.
#pragma once

#include <string_view>

#include "platform/dos/dos.h"
#include "tui/tui_state.h"

namespace kx {

// True when the path is empty, can be entered, or was created after the user said yes; a
// creation error is shown with its DOS error text and gives false.
bool EnsureDirectory(Tui& tui, Dos& dos, std::string_view path);

}  // namespace kx
