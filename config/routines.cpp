// The routine file KOLLIX.ROU: slots, reader, writer and the routine dialog.
#include "config/routines.h"

#include "config/main_config.h"
#include "core/file_pick.h"
#include "launch/dos_errors.h"
#include "platform/text/cp437.h"
#include "tools/file_ops.h"
#include "tui/input.h"
#include "tui/message_box.h"
#include "tui/text_file.h"

namespace kx {
namespace {

// Turns lines of the routine file into sixteen slot strings, splits a slot into name and
// specification for editing, and writes edited entries back in the same line form. ReadRoutines
// fills kx.Routines through ParseRoutineLines. EditRoutines works on copies made by
// ParseRoutineSlot and touches the slots only after the file has been written and closed. Matching
// and writing both go through this table by slot - 1, so its entries must stay upper case and in
// slot order.
constexpr std::string_view Prefixes[RoutineSlotCount] = {
    "F2=<",  "F3=<",  "F4=<",  "F5=<",  "F6=<",  "F7=<",  "F8=<",  "F9=<",
    "^F2=<", "^F3=<", "^F4=<", "^F5=<", "^F6=<", "^F7=<", "^F8=<", "^F9=<"};

constexpr int MissingNoticeMs = 1000;

bool EndsEntry(uint8_t key) {
    return key == key::Esc || key == key::F10 || key == key::MouseRight;
}

}  // namespace

// Slots count from 1 and the index is not checked here, so callers must pass 1..16.
std::string_view RoutinePrefix(int slot) {
    return Prefixes[slot - 1];
}

// "F2=<TEXTE> *.DOC" has '<' at 3 and '>' at 9, so the name is the 5 characters from 4 and the
// specification starts at 11.
RoutineEntry ParseRoutineSlot(std::string_view slot) {
    std::size_t close = slot.find('>');
    // Position 6 counted from 1: the shortest prefix "F2=<" and one character of name.
    if (slot.empty() || close == std::string_view::npos || close + 1 < 6)
        return {};
    std::size_t open = slot.find('<');
    RoutineEntry e;
    // Without a '<' ahead of the '>' the name stays empty, but the specification is still taken.
    if (open != std::string_view::npos && open < close)
        e.Name = std::string(slot.substr(open + 1, std::min<std::size_t>(close - open - 1, 8)));
    // The character behind '>' is skipped whatever it is; a slot that ends there leaves Spec
    // empty.
    if (close + 2 < slot.size())
        e.Spec = std::string(slot.substr(close + 2));
    return e;
}

void ParseRoutineLines(const std::vector<std::string>& lines, RoutineRecord& routines) {
    for (const std::string& raw : lines) {
        // The cut comes before the trimming, so leading blanks count towards the 127 characters a
        // slot can hold.
        std::string_view line = TrimBlanks(std::string_view(raw).substr(0, 127));
        std::string upper = UpperCaseGerman(line);
        for (int slot = 1; slot <= RoutineSlotCount; ++slot) {
            // Only a match at position 0 counts, so "^F2=<" is not taken for "F2=<" and the file's
            // heading lines fall through. No prefix starts another, so the first hit is the only
            // one.
            if (upper.rfind(RoutinePrefix(slot), 0) == 0) {
                routines.Slots[static_cast<std::size_t>(slot - 1)] = line;
                break;
            }
        }
    }
}

std::string RoutineFileText(const std::array<RoutineEntry, RoutineSlotCount>& entries) {
    std::string text;
    auto line = [&text](std::string_view utf8) {
        text += Cp(utf8);
        text += "\r\n";
    };
    // The 45 strokes match the title's width in characters. A stroke is several bytes in UTF-8,
    // hence a string and not a char.
    std::string rule;
    for (int i = 0; i < 45; ++i) rule += "─";
    line("           ┌" + rule + "┐");
    line("           │  Routinekonfigurationsdatei für KOLLIX.EXE  │");
    line("           └" + rule + "┘");
    line("");
    line("Aufbau:  Funktionstaste=<Archivname> Dateispezifikation");
    line("         (^ = [CTRL-])");
    line("");
    line("Tastenbelegung möglich von [F2] bis [F9] und [CTRL-F2] bis [CTRL-F9]");
    line("");
    // Unused slots get a line too, such as "F4=<> ", which ParseRoutineSlot turns back into an
    // empty entry.
    for (int slot = 1; slot <= RoutineSlotCount; ++slot) {
        const RoutineEntry& e = entries[static_cast<std::size_t>(slot - 1)];
        // Names and specifications are CP437 already.
        text += RoutinePrefix(slot);
        text += e.Name + "> " + e.Spec + "\r\n";
    }
    return text;
}

std::string RoutineLabel(std::string_view slot) {
    if (slot.empty())
        return "  ";
    // Cutting at the first blank or slash comes first, so signs in the specification are left
    // alone: "F2=<A>/S" becomes "F2=<A>" and then "F2 = A".
    std::string word(slot.substr(0, slot.find_first_of(" /")));
    if (std::size_t at = word.find('<'); at != std::string::npos)
        word.erase(at, 1);
    if (std::size_t at = word.find('>'); at != std::string::npos)
        word.erase(at, 1);
    if (std::size_t at = word.find('='); at != std::string::npos)
        word.replace(at, 1, " = ");
    return word;
}

void ReadRoutines(Kollix& kx, bool offerChoice) {
    KollixState& k = kx.K;
    Toolkit& tk = kx.Tk();
    if (offerChoice) {
        Text<79> remembered = k.RoutineFile;
        // PickFile builds its window from kx.Picker, so the settings must be put back before it
        // runs.
        ResetDirectoryWindow(kx);
        std::string picked = PickFile(kx, JoinPath(k.ProgramDir.view(), "*.ROU"));
        k.RoutineFile =
            kx.PickCode == pick::Chosen && !picked.empty() ? Text<79>(picked) : remembered;
    }
    if (!FileExists(kx.Dos_, k.RoutineFile)) {
        tk.TextScreen().Clear(DefaultAttr);
        tk.WriteCentred(12, 1, ScreenColumns, MakeAttr(12, 0),
                        Cp("■■■ Routine-Konfiguration nicht gefunden! ■■■"));
        k.RoutinesMissing = true;
        tk.ReadKeyTimeout(MissingNoticeMs);
        return;
    }
    k.RoutinesMissing = false;
    // A failed read leaves the slots as they were; RoutinesMissing only tells whether the file was
    // found.
    if (auto lines = ReadTextLines(kx.Dos_, k.RoutineFile); lines.ok())
        ParseRoutineLines(lines.value, kx.Routines);
}

void EditRoutines(Kollix& kx) {
    KollixState& k = kx.K;
    Tui& tui = kx.Dialogs();
    Toolkit& tk = kx.Tk();
    const ColourSet& col = kx.Colours;
    const ColourPair bar = col[ColourItem::ListBar];
    std::array<RoutineEntry, RoutineSlotCount> entries;
    for (int i = 0; i < RoutineSlotCount; ++i)
        entries[static_cast<std::size_t>(i)] =
            ParseRoutineSlot(kx.Routines.Slots[static_cast<std::size_t>(i)].view());

    ScopedInputSettings keep(tui);
    tk.OpenWindow(2, 11, 79, 19, bar.Foreground, bar.Background, k.FrameStyle);
    tk.WriteCentred(13, 2, 79, col.Attr(ColourItem::ListBar),
                    "  Hilfe : [F1]      Abbruch : [F10]  ");
    const uint8_t promptAttr = col.Attr(ColourItem::ListFrame);
    const uint8_t windowAttr = MakeAttr(bar.Foreground, bar.Background);
    // Rows 15..17 are blanked for each question so that no longer text shines through. The field
    // starts 3 columns on, behind the marker.
    auto ask = [&](std::string_view prompt, int column, int width, std::string& value) {
        tk.FillArea(3, 15, 78, 17, ' ', windowAttr);
        tk.WriteCentred(15, 2, 79, promptAttr, Cp(prompt));
        tk.FastWrite(column, 17, windowAttr, Cp("»» "));
        InputUpper(tui, column + 3, 17, width, value);
    };
    for (int slot = 1; slot <= RoutineSlotCount && !tui.EditAborted; ++slot) {
        // Slot 8 gives F9 and slot 9 gives Ctrl-F2 (9 - 7).
        std::string keyName =
            slot <= 8 ? "F" + std::to_string(slot + 1) : "Ctrl-F" + std::to_string(slot - 7);
        std::string tail = slot == 1 ? " :  " : " :   ";
        RoutineEntry& e = entries[static_cast<std::size_t>(slot - 1)];
        ask(" Archivname für [" + keyName + "] :  ", 33, 8, e.Name);
        if (tui.EditAborted)
            break;
        ask("   Dateien für [" + keyName + "]" + tail, 4, 70, e.Spec);
    }
    tk.CloseWindow();
    // An abort ends only the questions: what was entered up to then can still be saved below.
    tui.EditAborted = false;

    std::string question = " Einstellungen sichern [J/N] ?  ";
    if (!AskYesNo(tui, k.LastAnswer, 15, question, "", "", col[ColourItem::SubmenuBar].Foreground,
                  bar.Foreground, bar.Background))
        return;
    // Called before Create because it also sets k.RoutineFile, the name the file is created under.
    if (EndsEntry(AskConfigName(kx, ".ROU")))
        return;
    for (RoutineEntry& e : entries) e.Spec = StripTrailingBackslash(e.Spec);
    auto handle = kx.Dos_.Create(k.RoutineFile.view());
    if (!handle.ok()) {
        ShowDosError(tui, handle.error);
        return;
    }
    std::string text = RoutineFileText(entries);
    // The handle is closed before any result is judged, so a failed write does not leave it open.
    auto written = kx.Dos_.Write(handle.value, text);
    DosError closed = kx.Dos_.Close(handle.value);
    if (!written.ok() || written.value != text.size() || closed != DosOk) {
        // A short write would leave a cut file behind the slots' backs: say so, keep the slots.
        ShowDosError(tui, !written.ok() ? written.error : closed != DosOk ? closed : DosWriteFault);
        return;
    }
    for (int slot = 1; slot <= RoutineSlotCount; ++slot) {
        const RoutineEntry& e = entries[static_cast<std::size_t>(slot - 1)];
        kx.Routines.Slots[static_cast<std::size_t>(slot - 1)] =
            std::string(RoutinePrefix(slot)) + e.Name + "> " + e.Spec;
    }
}

}  // namespace kx
