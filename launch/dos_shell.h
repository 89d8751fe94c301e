// The DOS shell and the single DOS command of the main menu, the row-25 key prompt after an
// outside program, and emptying the keyboard buffer.
#pragma once

#include <cstdint>
#include <string_view>

#include "launch/launcher.h"
#include "tui/tui_state.h"

namespace kx {

// An empty command opens the interactive shell under the banner "Zur Rückkehr geben Sie EXIT
// ein."; any other runs through the command processor with /C. A shell that could not start
// for want of room to swap KOLLIX out says so (ShowNoSwapMedium).
void DosShell(LaunchContext& ctx, Tui& tui, std::string_view command, bool swapAllowed,
              uint16_t swapMode);

// When the last start found no medium to swap to (LaunchError 0x0101: nothing ran), a red
// window says why, waiting for a key; nothing otherwise. Only a disk may take the image
// under swap mode 516, so the text then names only the directories looked at.
void ShowNoSwapMedium(Tui& tui, const LaunchContext& ctx, uint16_t swapMode);

// The colours DosCommand draws with (from the program's colour set).
struct DosCommandColours {
    int FrameForeground = 14, FrameBackground = 1;   // the menu frame
    int LabelForeground = 0, LabelBackground = 7;    // the sub-bar
    uint8_t DosScreenAttr = 0x07;                    // the DOS screen
    int PromptForeground = 0, PromptBackground = 7;  // the main bar
};

// Asks for one command (kept in ctx.DosCommandText), runs it and waits for a key. Esc, F10 or
// the right button end without running anything.
void DosCommand(LaunchContext& ctx, Tui& tui, const DosCommandColours& colours, bool swapAllowed,
                uint16_t swapMode);

// "Bitte beliebige Taste drücken ...." centred on row 25. With ms > 0 it waits at most that
// long for a key or button; with 0 it waits for one key. Returns the key upper-cased (the
// caller's LastAnswer), 0 when the time ran out.
uint8_t PromptWait(Toolkit& tk, int foreground, int background, int ms);

void FlushKeyboard(Toolkit& tk);

}  // namespace kx
