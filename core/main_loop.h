// The main menu loop: the main screen, the pull-down menu, and the operation behind the item
// chosen.
#pragma once

#include "core/kollix.h"

namespace kx {

// Returns when the user leaves the program, or with Redraw set.
void MainMenuLoop(Kollix& kx);

// The operation of menu, item; true when the program is to end.
bool Dispatch(Kollix& kx, uint8_t menu, uint8_t item);

// Menu 2, item 10: RAR's own interface, with F9 waiting in the keyboard buffer.
void RunRarInterface(Kollix& kx);
// Menu 9, item 10.
void CreateDirectoryDialog(Kollix& kx);
// Menu 9, item 11: true when the user confirms.
bool ConfirmLeaving(Kollix& kx);

}  // namespace kx
