// The small dialogs of the main screen's keys: archive, source directory and file
// specification, extension, and the choice of the current archive.
#include "core/main_screen.h"
#include "core/file_pick.h"
#include "core/paths.h"
#include "platform/text/cp437.h"
#include "raropts/rar_command.h"
#include "tools/ensure_directory.h"
#include "tui/input.h"

namespace kx {

// Asks for the archive, source directory, file specification and extension in small windows and
// stores accepted answers in kx.K. A dialog opens its window, writes a prompt, lets InputUpper
// edit a local copy and reads LastEditKey to tell an abort from an entry, so an aborted field
// keeps its old value. DialogInput has to exist before the first input: keep_ is set up before the
// body changes the input settings, and its end brings them back. ChooseArchive takes its name from
// the file picker instead of a field.
DialogInput::DialogInput(Kollix& kx) : keep_(kx.Dialogs()) {
    Tui& tui = kx.Dialogs();
    tui.Input.FieldForeground = kx.K.Colours.ColBlue;
    tui.Input.FieldBackground = 7;
    tui.Input.HelpHook = [&kx](uint8_t) { GiveUpTimeSlice(kx); };
}

namespace {

// The window stays open until the caller closes it; the three dialogs below have no early return
// between this call and their CloseWindow.
void OpenDialog(Kollix& kx, int left, int top, int right, int bottom) {
    const ColourPair& frame = kx.Colours[ColourItem::ListFrame];
    kx.Tk().OpenWindow(left, top, right, bottom, frame.Foreground, frame.Background,
                       kx.K.FrameStyle);
}

// Writes a prompt in the list-bar colours; gives the column behind it.
int Prompt(Kollix& kx, int column, int row, std::string_view utf8) {
    // The column is counted on the converted text, where a character is one byte; an umlaut takes
    // two in UTF-8. " Quellverzeichnis : " has 20 characters, so from column 4 the result is 24.
    std::string text = Cp(utf8);
    kx.Tk().FastWrite(column, row, kx.Colours.Attr(ColourItem::ListBar), text);
    return column + static_cast<int>(text.size());
}

// The name part of a path without its extension.
std::string BaseName(std::string_view path) {
    // The colon counts as a separator too, so C:DATA.RAR gives DATA. The cut is at the first dot:
    // A.B.C gives A.
    std::size_t slash = path.find_last_of("\\:");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::string(name.substr(0, name.find('.')));
}

std::string CurrentDirectory(Dos& dos) {
    auto here = dos.CurrentDirectoryPath();
    return here.ok() ? here.value : std::string();
}

}  // namespace

void ChooseArchive(Kollix& kx) {
    KollixState& k = kx.K;
    if (!EnsureDirectory(kx.Dialogs(), kx.Dos_, k.Settings.ArchiveDir.view()))
        return;
    ResetDirectoryWindow(kx);
    std::string mask = "*.";
    mask += k.State.ArchiveExt.view();
    std::string picked = PickFile(kx, JoinPath(k.Settings.ArchiveDir.view(), mask));
    // Leaving the picker without a choice keeps the current archive.
    if (kx.PickCode != pick::Chosen || picked.empty())
        return;
    std::size_t slash = picked.rfind('\\');
    std::string dir = slash == std::string::npos ? std::string() : picked.substr(0, slash + 1);
    k.Settings.ArchiveName = JoinPath(dir, BaseName(picked));
}

void AskArchive(Kollix& kx, bool nameOnly) {
    KollixState& k = kx.K;
    Tui& tui = kx.Dialogs();
    DialogInput input(kx);
    Text<79> remembered = k.Settings.ArchiveName;
    OpenDialog(kx, 2, 14, 78, 16);
    if (!nameOnly) {
        int column = Prompt(kx, 4, 15, " Archivverzeichnis : ") + 2;
        for (;;) {
            // Read from the settings again on each pass, so a directory that EnsureDirectory
            // turned down is not offered a second time.
            std::string dir = StripTrailingBackslash(k.Settings.ArchiveDir.view());
            InputUpper(tui, column, 15, 50, dir);
            // An abort here skips just the directory; the question for the name still follows.
            if (IsAbortKey(tui.LastEditKey))
                break;
            if (dir.empty())
                dir = CurrentDirectory(kx.Dos_);
            if (EnsureDirectory(tui, kx.Dos_, dir)) {
                k.Settings.ArchiveDir = dir;
                break;
            }
        }
        // Both questions share row 15, so the first one is wiped before the second is written.
        kx.Tk().FillArea(2, 15, 77, 15, ' ', kx.Colours.Attr(ColourItem::ListFrame));
    }
    int column = Prompt(kx, 4, 15, " Geben Sie einen neuen Archivnamen ein : ") + 1;
    std::string name = BaseName(k.Settings.ArchiveName.view());
    InputUpper(tui, column, 15, 8, name);
    kx.Tk().CloseWindow();
    // An abort or an empty name keeps the old archive with its old path, even if a new archive
    // directory was accepted above.
    if (IsAbortKey(tui.LastEditKey) || name.empty())
        k.Settings.ArchiveName = remembered;
    else if (name.find(':') == std::string::npos)
        k.Settings.ArchiveName = JoinPath(k.Settings.ArchiveDir.view(), name);
    else
        k.Settings.ArchiveName = name;
}

void AskSourceAndSpec(Kollix& kx, bool specOnly, bool directoryOnly) {
    KollixState& k = kx.K;
    Tui& tui = kx.Dialogs();
    Toolkit& tk = kx.Tk();
    DialogInput input(kx);
    // The remembered directory is dropped even if the dialog is then aborted.
    kx.Rar.SelectedDir.clear();
    OpenDialog(kx, 2, 14, 78, 18);
    if (!specOnly) {
        int column = Prompt(kx, 4, 16, " Quellverzeichnis : ") + 2;
        for (;;) {
            std::string dir(k.Settings.SourceDir.view());
            InputUpper(tui, column, 16, 51, dir);
            if (IsAbortKey(tui.LastEditKey))
                break;
            dir = StripTrailingBackslash(dir);
            if (EnsureDirectory(tui, kx.Dos_, dir)) {
                k.Settings.SourceDir = dir;
                break;
            }
        }
        tk.FillArea(3, 15, 53, 15, ' ', kx.Colours.Attr(ColourItem::ListFrame));
    }
    if (!directoryOnly) {
        tk.WriteCentred(15, 3, 77, kx.Colours.Attr(ColourItem::ListWindow),
                        Cp(" Geben Sie eine neue Dateispezifikation ein : "));
        tk.FastWrite(4, 16, kx.Colours.Attr(ColourItem::ListBar), Cp("»» "));
        Text<127> remembered = k.Settings.FileSpec;
        std::string spec(k.Settings.FileSpec.view());
        // The field starts at column 7, behind the three characters written from column 4.
        InputUpper(tui, 7, 16, 70, spec);
        if (!IsAbortKey(tui.LastEditKey))
            k.Settings.FileSpec = spec;
        // This view points into FileSpec itself, so it must not be read after remembered has been
        // put back.
        std::string_view now = k.Settings.FileSpec.view();
        bool missingList =
            !now.empty() && now.front() == '@' && !FileExists(kx.Dos_, k.SelectionFile.view());
        // An empty specification is refused, and so is one starting with '@' while the selection
        // file does not exist.
        if (now.empty() || missingList)
            k.Settings.FileSpec = remembered;
    }
    tk.CloseWindow();
}

void AskExtension(Kollix& kx) {
    KollixState& k = kx.K;
    Tui& tui = kx.Dialogs();
    DialogInput input(kx);
    OpenDialog(kx, 15, 14, 65, 16);
    int column = Prompt(kx, 17, 15, " Geben Sie eine neue Archivextension ein : ") + 1;
    // The value is expected without a dot: ChooseArchive and DrawRatioLine write the dot
    // themselves when they build file names.
    std::string ext(k.State.ArchiveExt.view());
    InputUpper(tui, column, 15, 3, ext);
    if (!IsAbortKey(tui.LastEditKey) && !ext.empty())
        k.State.ArchiveExt = ext;
    kx.Tk().CloseWindow();
}

}  // namespace kx
