// Screen files (plain sequences of 4000-byte screen images) and the DOS screen that is kept
// from start-up to the end of the program, in XMS or in a hidden file.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/memory/xms.h"
#include "platform/toolkit/toolkit.h"
#include "tui/screen_font.h"

namespace kx {

// Image n (from 1) of the file straight onto the text screen; nothing happens when the file
// is missing or holds no whole image n.
void ShowScreenPage(Dos& dos, Toolkit& tk, std::string_view fileName, int n);

// The current text screen as a new image at the end of the file, which is created when
// missing. The error is for the caller to ignore: a file that cannot be written is skipped.
DosError AppendScreen(Dos& dos, const Screen& screen, std::string_view fileName);

// Where the DOS screen went at start-up; the program keeps XmsHandle as DosScreenXms.
struct DosScreenSave {
    uint16_t XmsHandle = 0;  // 0 = not in XMS
    bool InFile = false;     // written to the DOS screen file
};

constexpr uint16_t SwapModeNoXms = 517;

// Swap mode 517 (no XMS) or less than 4 KB of free XMS: the screen goes to `dosScreenFile`
// (hidden); otherwise into a 4 KB XMS block. A file left from an earlier run is replaced, so
// the end of this run shows this run's screen; the file is made new and never written through
// a link planted at its name.
DosScreenSave SaveDosScreen(Dos& dos, Xms& xms, const Screen& screen,
                            std::string_view dosScreenFile, uint16_t swapMode);

// Sets the video mode again (blank screen, the adapter's own font), then puts the saved
// screen back and gives up the XMS block, or shows image 1 of the file and deletes it.
void RestoreDosScreen(Dos& dos, Xms& xms, Toolkit& tk, VideoFont& font,
                      std::string_view dosScreenFile, const DosScreenSave& saved);

}  // namespace kx
