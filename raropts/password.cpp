// The password question and the look into an archive for encrypted entries that comes first.
#include <string>

#include "platform/text/cp437.h"
#include "raropts/rar_command.h"
#include "tui/input.h"
#include "tui/message_box.h"

namespace kx {

// Letters, digits and the punctuation DOS allows in names; a name that begins otherwise is
// no entry worth reading further for.
bool IsNameStart(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'()-.@[]^_{}`").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

// The finding comes through kx.Reader.EntryEncrypted, cleared first so that the result of an
// earlier archive cannot end the loop at once. When the listing cannot be opened, askFor is still
// called, with false.
bool PasswordProbe(Kollix& kx, std::string_view archiveFile,
                   const std::function<bool(bool encrypted)>& askFor) {
    Tui& tui = kx.Dialogs();
    kx.Rar.PasswordSwitch.clear();
    kx.Reader.EntryEncrypted = false;
    // Preset to a key that does not abort: when askFor declines, no question is put, and an Esc
    // left from an earlier dialog would make the return value false.
    tui.LastEditKey = key::Enter;
    if (OpenListing(kx.List, archiveFile)) {
        ArchiveEntry entry;
        while (!kx.Reader.EntryEncrypted && NextListingEntry(kx.List, entry)) {
            if (entry.Name.empty() || !IsNameStart(static_cast<uint8_t>(entry.Name.view()[0])))
                break;
        }
        CloseListing(kx.List);
    }
    if (askFor(kx.Reader.EntryEncrypted)) {
        std::string password = AskPassword(kx);
        // Enter on two empty entries means no password: the switch stays empty, but the operation
        // goes on.
        if (!password.empty()) {
            Text<41> sw(" -p");
            sw += password;
            kx.Rar.PasswordSwitch = sw;
        }
    }
    return !IsAbortKey(tui.LastEditKey);
}

std::string AskPassword(Kollix& kx) {
    Tui& tui = kx.Dialogs();
    Toolkit& tk = kx.Tk();
    const ColourSet& col = kx.Colours;
    tk.OpenWindow(2, 14, 78, 16, col[ColourItem::ListFrame].Foreground,
                  col[ColourItem::ListFrame].Background, kx.K.FrameStyle);
    auto ask = [&](const char* prompt, std::string& entry) {
        tk.FillArea(4, 15, 77, 15, ' ', col.Attr(ColourItem::ListFrame));
        std::string text = Cp(prompt);
        tk.FastWrite(4, 15, col.Attr(ColourItem::ListBar), text);
        entry.clear();
        // Cp gives one byte per character, so the text size is also its width. Both prompts are 37
        // wide: the field starts at column 41, and its 36 characters end at 76, inside the cleared
        // area.
        InputHidden(tui, 4 + static_cast<int>(text.size()), 15, 36, entry);
        return !IsAbortKey(tui.LastEditKey);
    };
    for (;;) {
        std::string first, second;
        // Leaving the first question skips the second. The window stays open over repeated
        // attempts, so both ways out of the loop must close it.
        if (!ask(" Geben Sie bitte das Paßwort ein »»» ", first) ||
            !ask(" Bitte noch einmal zur Bestätigung » ", second)) {
            tk.CloseWindow();
            return {};
        }
        if (first == second) {
            tk.CloseWindow();
            kx.Rar.Password = first;
            return first;
        }
        std::string line = Cp("  Paßwörter stimmen nicht überein! Bitte nochmal eingeben.  ");
        line += MarkBright;
        const BaseColours& c = kx.K.Colours;
        MessageBox(tui, 11, line, "", "", c.ColYellow, c.ColYellow, c.ColRed, true, 0);
    }
}

}  // namespace kx
