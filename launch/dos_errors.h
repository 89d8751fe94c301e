// The German texts of the DOS and file error numbers, and their message window.
#pragma once

#include <cstdint>
#include <string>

#include "tui/tui_state.h"

namespace kx {

// CP437; "Unbekannter Fehler" for every code without a text of its own.
std::string DosErrorTexts(int code);

// The red window "DOS-Fehler Nr. n aufgetreten!" with the text, waiting for a key; nothing
// for code 0.
void ShowDosError(Tui& tui, int code);

}  // namespace kx
