// KOLLIX's help for input fields (the F1 hook of the input settings): a prepared page of
// KOLLIX.GEN for the dialogs that have one.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos.h"
#include "tui/tui_state.h"

namespace kx {

struct ColourPair {
    uint8_t Foreground = 0;
    uint8_t Background = 2;
};

// The page for the dialog of menu, item: 6 for menu 2 item 6, 5 for menu 2 item 7, else 0
// (the help window stays empty).
int InputHelpPage(uint8_t menuNo, uint8_t menuItem);

// A full-screen window in the list colours showing the page (0: none) of the screen file;
// waits for a key, closes, and leaves the cursor in the normal shape. Start-up installs it:
//   tui.Input.HelpHook = [&](uint8_t) {
//       ShowInputHelp(tui, dos, k.GenScreenFile, InputHelpPage(k.MenuNo, k.MenuItem), list);
//   };
void ShowInputHelp(Tui& tui, Dos& dos, std::string_view genScreenFile, int page,
                   ColourPair listColours);

}  // namespace kx
