// The file selection for archiving: directory, marked files, the selection file.
#include "raropts/select_files.h"

#include "core/file_pick.h"
#include "core/paths.h"
#include "core/startup.h"
#include "launch/dos_errors.h"
#include "platform/text/cp437.h"
#include "raropts/rar_command.h"
#include "tui/message_box.h"
#include "tui/pick_list.h"

namespace kx {
namespace {

// Lets the user choose a directory and mark files in it, and leaves the choice in the settings for
// the next RAR run. SelectFiles runs the directory pick, ReadSelectionLines builds the list, and
// WriteSelectionFile stores the marked names, which FileSpec then refers to as "@" plus the file
// name. A directory without files leads to the offer of the whole tree instead. Heap space for the
// lines is booked in the heap model and given back in one step through the mark taken at the
// start.
constexpr uint32_t SelectionLineBytes = 81;
constexpr uint32_t SelectionHeapReserve = 1104;

// The file name is the part of a list line before its first blank.
std::string NameOfLine(const std::string& line) {
    // Without a blank, find returns npos and substr gives the whole line.
    return line.substr(0, line.find(' '));
}

bool WriteSelectionFile(Kollix& kx, const std::vector<std::string>& names) {
    Dos& dos = kx.Dos_;
    auto handle = dos.Create(kx.K.SelectionFile.view());
    if (!handle.ok()) {
        ShowDosError(kx.Dialogs(), handle.error);
        return false;
    }
    std::string text;
    for (const std::string& name : names) text += name + "\r\n";
    auto written = dos.Write(handle.value, text);
    // Closed before the result is looked at, so a failed write does not leave the handle open.
    DosError closed = dos.Close(handle.value);
    // DOS reports a full disk as a successful write of fewer bytes, hence the comparison of sizes.
    // That case has no error code of its own and is shown as DosWriteFault.
    if (!written.ok() || written.value != text.size() || closed != DosOk) {
        // A cut list would archive fewer files than were marked: report it, select nothing.
        ShowDosError(kx.Dialogs(), !written.ok() ? written.error : closed ? closed : DosWriteFault);
        return false;
    }
    return true;
}

// The offer for a directory without files: the whole tree with "*.*" and " -r".
void OfferWholeDirectory(Kollix& kx) {
    KollixState& k = kx.K;
    std::string line1 = Cp("Gewähltes Directory enthält keine Dateien!");
    line1 += MarkBright;
    line1 += MarkBlink;
    uint8_t answer = MessageBox(kx.Dialogs(), 11, line1,
                                Cp("  Trotzdem Verzeichnis (mit '*.*' und '-r') wählen? [J/N]  "),
                                "", k.Colours.ColYellow, 15, k.Colours.ColBlue, false, 0);
    if (IsYesAnswer(UpperCaseGerman(answer))) {
        k.Settings.FileSpec = "*.*";
        k.Settings.SubdirSwitch = " -r";
        // Tells ArchiveCommand to keep the " -r", which it would otherwise clear for a selected
        // directory.
        kx.Rar.SelectionWithSubdirs = true;
    }
}

}  // namespace

// False means the heap model ran short; the lines read so far are then to be dropped. The space
// taken is not released here but by the caller's mark. At MaxSelectionLines reading stops and
// still counts as success, with further files left out.
bool ReadSelectionLines(Kollix& kx, std::vector<std::string>& lines) {
    HeapModel& heap = kx.Pc.Heap();
    FindData found;
    for (DosError e = kx.Dos_.FindFirst("*.*", 0x20, found);
         e == DosOk && static_cast<int>(lines.size()) < MaxSelectionLines;
         e = kx.Dos_.FindNext(found)) {
        // 0x10 marks a directory and 0x08 a volume label; neither can be picked as a file.
        if (found.attributes & 0x18)
            continue;
        if (heap.MaxAvail() <= SelectionHeapReserve || !heap.Take(SelectionLineBytes))
            return false;
        lines.push_back(FormatFileLine(found.name, found.size,
                                       static_cast<uint32_t>(found.date) << 16 | found.time));
    }
    return true;
}

void SelectFiles(Kollix& kx) {
    KollixState& k = kx.K;
    RarRecord& rar = kx.Rar;
    uint32_t mark = 0;
    // A failed reservation returns before the old selection is touched. From here on there is no
    // early return, so the release at the end is reached.
    if (!ReserveWorkBuffer(kx, mark))
        return;
    rar.SelectedDir.clear();
    k.Settings.SourceDir.clear();
    k.Settings.SubdirSwitch.clear();
    rar.SelectionWithSubdirs = false;
    // Kept from before the pick so that it can be put back when no file is marked or the selection
    // file cannot be written.
    const Text<127> spec = k.Settings.FileSpec;
    DirectoryReturn back(kx.Dos_);

    PickFileLoop(kx);
    if (!IsPickCancel(kx.PickCode)) {
        // The directory current after the pick counts as the chosen one. It must be read before
        // `back` restores the old one at the end of the function.
        if (auto here = kx.Dos_.CurrentDirectoryPath(); here.ok())
            rar.SelectedDir = here.value;
        FindData probe;
        DosError e = kx.Dos_.FindFirst("*.*", 0x20, probe);
        if (e == DosNoMoreFiles || e == DosFileNotFound) {
            OfferWholeDirectory(kx);
        } else if (e != DosOk) {
            std::string line = "  Keine Datei gefunden bzw. Archiv leer.  ";
            line += MarkBlink;
            MessageBox(kx.Dialogs(), 11, line, "", "", k.Colours.ColYellow, 15, k.Colours.ColRed,
                       true, 0);
        } else {
            std::vector<std::string> lines;
            if (!ReadSelectionLines(kx, lines)) {
                ShowMemoryError(kx, false);
            } else if (lines.empty()) {
                OfferWholeDirectory(kx);
            } else {
                ListSettings& s = kx.ListSet;
                const int height = s.VisibleLines == 0 ? 10 : s.VisibleLines;
                const int savedTop = s.TopRow;
                // A list shorter than the window is centred: with 25 screen rows and 5 lines, (25
                // - 5 - 2) / 2 + 1 gives row 10. ListSet is shared, so row and titles are reset
                // after the list.
                if (static_cast<int>(lines.size()) < height)
                    s.TopRow = (ScreenRows - static_cast<int>(lines.size()) - 2) / 2 + 1;
                s.Title = " Datei(en) selektieren ";
                s.BottomText = " Hilfe mit [F1] ";
                PickList(kx.Dialogs(), s, lines, kx.Pick);
                s.Title.clear();
                s.BottomText.clear();
                s.TopRow = savedTop;
                const uint8_t end = kx.Pick.PickLastKey;
                if (end == key::Enter || end == key::MouseLeft) {
                    std::vector<std::string> names;
                    for (std::size_t i = 0; i < lines.size(); ++i)
                        if (kx.Pick.PickMarks[i])
                            names.push_back(NameOfLine(lines[i]));
                    // The file is written even with no marks, but an empty one is not used:
                    // FileSpec then returns to its earlier value.
                    if (WriteSelectionFile(kx, names) && !names.empty())
                        k.Settings.FileSpec = "@" + std::string(k.SelectionFile.view());
                    else
                        k.Settings.FileSpec = spec;
                }
            }
        }
    }
    kx.Pc.Heap().Release(mark);
    // Also done when the marking list was left without a choice; only an empty SelectedDir, as
    // after a cancelled directory pick, leaves SourceDir cleared.
    if (!rar.SelectedDir.empty())
        k.Settings.SourceDir = rar.SelectedDir;
}

}  // namespace kx
