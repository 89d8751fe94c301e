// KOLLIX's use of the file selection window: its own settings, the reset before each pick,
// and the picks on the program's heap and dialogs.
#pragma once

#include <string>
#include <string_view>

#include "core/kollix.h"
#include "tui/pick_file.h"

namespace kx {

// KOLLIX's values: the /# frame, the directory-window colours in use.
PickerSettings KollixPickerSettings(const Kollix& kx);
// Puts KOLLIX's values back before a pick.
void ResetDirectoryWindow(Kollix& kx);

// PickFile with the settings in force; the code is left in kx.PickCode.
std::string PickFile(Kollix& kx, std::string_view mask);
// PickFileLoop; KOLLIX's values are in force again afterwards.
std::string PickFileLoop(Kollix& kx);

// True for the codes callers of the directory picker take as no choice.
constexpr bool IsPickCancel(uint8_t code) {
    return code == pick::Escaped || code == pick::NoMemory || code == pick::Unreadable ||
           code == pick::NoCurrentDirectory;
}

}  // namespace kx
