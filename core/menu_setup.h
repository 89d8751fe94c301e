// KOLLIX's own menu: finding and reading KOLLIX.DEF with the tool titles, and the settings
// the main menu runs with.
#pragma once

#include "core/kollix.h"

namespace kx {

// KOLLIX.DEF in the current directory, the program directory or along the search path; empty
// when it is nowhere.
std::string LocateMenuFile(Kollix& kx);

// Reads KOLLIX.DEF into kx.Menu and puts the tool titles in. Returns -1 to go on, or the exit
// code of a missing file after its message.
int LoadMenu(Kollix& kx);

// The main menu's appearance: bar at column 1, row 2, the frame of /#, gap 1, ► and ◄, Esc
// closes a pull-down first, restore depth 13, the menu colours in use, the Redraw flag, the
// heap and standard output of the PC. The key hook is left to the main loop.
MenuSettings KollixMenuSettings(Kollix& kx);

}  // namespace kx
