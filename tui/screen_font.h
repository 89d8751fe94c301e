// The screen font: what the video adapter's character generator holds, and loading the
// font file SCRNFONT.VGA into it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/machine/profile.h"

namespace kx {

// The virtual PC's adapter as the font code asks it: a colour PC has a VGA (1Ah answers 1Ah)
// with the 16-line font of the text mode; a mode 7 PC has a monochrome adapter without
// loadable fonts. A terminal has no character generator to load patterns into, so a loaded
// font is only kept here, read and checked: nothing on the screen changes.
struct VideoFont {
    bool EgaOrVga = true;
    int CharHeight = 16;            // lines per character, as 1130h (BH = 6) reports it
    std::vector<uint8_t> Patterns;  // 256 characters of CharHeight bytes; empty = ROM font

    static VideoFont ForProfile(const MachineProfile& profile);
    bool Loaded() const { return !Patterns.empty(); }
    // A mode set: the adapter's own font is back.
    void Reset();
};

// Loads 256 patterns of (file size div 256) lines from the file, at most 8192 bytes of it.
// Only an EGA or VGA whose current characters are 16 lines high takes a font; false when it
// does not, when the file cannot be opened or read, or holds less than one line per
// character. No resident font driver answers on the virtual PC (its AX = FFFFh call comes
// back unchanged), so the patterns always go the way of the video BIOS call 1110h.
bool LoadScreenFont(Dos& dos, std::string_view fileName, VideoFont& font);

}  // namespace kx
