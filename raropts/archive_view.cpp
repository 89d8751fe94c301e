// Extract, delete and view by marking; show, list, print and test the current archive.
#include "raropts/archive_view.h"

#include <optional>

#include "core/paths.h"
#include "core/startup.h"
#include "launch/dos_errors.h"
#include "launch/dos_shell.h"
#include "launch/system_queries.h"
#include "platform/text/cp437.h"
#include "raropts/rar_command.h"
#include "tools/file_ops.h"
#include "tui/message_box.h"

namespace kx {
namespace {

// A line joins the list only while more than this is free on the heap.
constexpr uint32_t LineHeapReserve = 1104;
constexpr int WaitNoticeMs = 750;

// ArchiveExt is held without its dot: "TEST" and "RAR" give "TEST.RAR".
std::string CurrentArchiveFile(const KollixState& k) {
    std::string file(k.Settings.ArchiveName.view());
    file += ".";
    file += k.State.ArchiveExt.view();
    return file;
}

// The run that writes the capture and ShowCapture, which displays and deletes it, both take the
// path from here, so they cannot drift apart.
std::string CaptureFile(const KollixState& k) {
    return JoinPath(k.TempDir.view(), CaptureFileName);
}

// The text comes as UTF-8 and is converted before MarkBlink is appended, which keeps the mark
// itself out of the conversion.
void Notice(Kollix& kx, int row, const char* utf8) {
    const BaseColours& c = kx.K.Colours;
    std::string line = Cp(utf8);
    line += MarkBlink;
    MessageBox(kx.Dialogs(), row, line, "", "", c.ColYellow, c.ColYellow, c.ColBlue, true, 0);
}

void NoEntriesNotice(Kollix& kx) {
    Notice(kx, 11, "  Keine Datei gefunden bzw. Archiv leer.  ");
}
void NoArchiveNotice(Kollix& kx) {
    Notice(kx, 12, "  Archiv existiert nicht !  ");
}

// Reports the problem itself, so callers just return. The operations ask this first, before they
// change a setting, a directory or the screen.
bool RarMissing(Kollix& kx) {
    if (!kx.K.RarExeMissing)
        return false;
    ShowFileNotFound(kx.Dialogs(), "RAR.EXE");
    return true;
}

// The window RAR's slower runs are announced in; open until the object goes.
class WaitWindow {
  public:
    explicit WaitWindow(Kollix& kx) : tk_(kx.Tk()) {
        const BaseColours& c = kx.K.Colours;
        tk_.OpenWindow(13, 11, 67, 16, c.ColYellow, c.ColBlue, kx.K.FrameStyle);
        tk_.WriteCentred(13, 13, 67, MakeAttr(15, c.ColBlue),
                         Cp("■■■ Das Entpacken kann einen Moment dauern ! ■■■"));
        std::string wait = "Bitte warten...";
        // Centred by hand in a field of 26: the 15 characters get (26 - 15) / 2 = 5 blanks before
        // them and the resize adds 6 behind.
        wait.insert(0, (26 - wait.size()) / 2, ' ');
        wait.resize(26, ' ');
        // MakeAttr masks the blink bit out, so 80h has to be added after it.
        tk_.WriteCentred(15, 13, 67, static_cast<uint8_t>(0x80 | MakeAttr(c.ColYellow, c.ColBlue)),
                         wait);
    }
    ~WaitWindow() { Close(); }
    // May be called early and again by the destructor. CloseWindow takes off whichever window is
    // on top, so without open_ the second call would remove somebody else's.
    void Close() {
        if (open_)
            tk_.CloseWindow();
        open_ = false;
    }

  private:
    Toolkit& tk_;
    bool open_ = true;
};

void BriefWaitNotice(Kollix& kx) {
    WaitWindow window(kx);
    kx.Tk().Delay(WaitNoticeMs);
}

// The capture file through the lister, or 4DOS's LIST; then it goes.
void ShowCapture(Kollix& kx) {
    // Picks its viewer by the same test as CaptureCapable, which callers must ask first: LIST is
    // the fallback for the alternative shell.
    KollixState& k = kx.K;
    const std::string capture = CaptureFile(k);
    // A host pager draws a text shorter than the screen from where the cursor stands; from
    // the top it reads as the list it is.
    kx.Tk().SetCursorPos(1, 1);
    if (ListerAvailable(kx)) {
        RunProgram(kx.Launch, std::string(k.Settings.Lister.view()) + " " + capture,
                   k.Switches.SwapAllowed, k.Switches.SwapMode);
        if (!k.Switches.SaverIgnoresMouse)
            kx.Tk().ResetMouse();
    } else {
        RunProgram(kx.Launch, "LIST " + capture, k.Switches.SwapAllowed, k.Switches.SwapMode);
    }
    // Deleting is more than tidying up: ViewMarked appends to this file with ">>", so a leftover
    // would show up again in front of the next output.
    kx.Dos_.Delete(capture);
}

void PromptInBarColours(Kollix& kx) {
    const ColourPair bar = kx.Colours[ColourItem::MenuBar];
    // The answer is kept in LastAnswer, unlike the result of the plain waits that end PrintFiles
    // and TestArchive.
    kx.K.LastAnswer = static_cast<char>(PromptWait(kx.Tk(), bar.Foreground, bar.Background, 0));
}

// RunRarCommand without the sfx switch.
void RunRarWithoutSfx(Kollix& kx, const std::string& command) {
    // A copy, because the field itself is emptied for the run and gets its value back afterwards.
    Text<79> sfx = kx.K.State.SfxSwitch;
    kx.K.State.SfxSwitch.clear();
    RunRarCommand(kx, command);
    kx.K.State.SfxSwitch = sfx;
}

// The selected directory of a file selection, entered for one operation and left after it.
class SelectedDirectory {
  public:
    // Without a selected directory this changes nothing, and the subdirectory switch keeps its
    // value even when clearSubdirs is set. After construction Failed() must be asked, since a
    // failed entry is shown to the user but does not stop the caller.
    SelectedDirectory(Kollix& kx, bool clearSubdirs) : kx_(kx) {
        if (kx.Rar.SelectedDir.empty())
            return;
        if (clearSubdirs)
            kx.K.Settings.SubdirSwitch.clear();
        // Set up while the old directory is still current, before the attempt to enter the new
        // one.
        back_.emplace(kx.Dos_);
        if (DosError e = EnterDirectory(kx.Dos_, kx.Rar.SelectedDir.view())) {
            ShowDosError(kx.Dialogs(), e);
            failed_ = true;
        }
    }
    ~SelectedDirectory() {
        // The return comes before the selection is forgotten. It also happens after a failed
        // entry, because back_ was already set by then.
        back_.reset();
        kx_.Rar.SelectedDir.clear();
    }
    bool Failed() const { return failed_; }

  private:
    Kollix& kx_;
    std::optional<DirectoryReturn> back_;
    bool failed_ = false;
};

// Hands PasswordProbe the rule for when a password is wanted: in password mode for any archive,
// otherwise for an encrypted one. A false result makes the callers give up the operation.
bool ProbeWhenAsked(Kollix& kx, const std::string& archiveFile) {
    const bool passwordMode = kx.K.State.PasswordMode;
    return PasswordProbe(kx, archiveFile,
                         [passwordMode](bool encrypted) { return passwordMode || encrypted; });
}

// One name per line, each ended by CR LF, in the form the "@" list parameter of the RAR command
// takes. An empty vector still creates the file.
bool WriteNames(Dos& dos, std::string_view path, const std::vector<std::string>& names) {
    auto h = dos.Create(path);
    if (!h.ok())
        return false;
    for (const std::string& name : names) dos.Write(h.value, name + "\r\n");
    dos.Close(h.value);
    return true;
}

// Selects the list's title and whether a password is asked for; in ChangeMarked it also decides
// the RAR command letter.
enum class MarkingUse { Extract, Delete, View };

// Steps every marking operation shares: the lines, the password, the list. The marked names
// when the user took them with Enter or the left button.
std::optional<std::vector<std::string>> MarkEntries(Kollix& kx, MarkingUse use,
                                                    const std::string& archiveFile) {
    HeapModel& heap = kx.Pc.Heap();
    uint32_t mark = 0;
    if (!ReserveWorkBuffer(kx, mark))
        return std::nullopt;
    // Gives back the work buffer and whatever ReadMarkingLines took for its lines, on each way out
    // below. It therefore has to be set up before the listing is read.
    struct ReleaseHeap {
        HeapModel& heap;
        uint32_t mark;
        ~ReleaseHeap() { heap.Release(mark); }
    } release{heap, mark};

    std::vector<MarkingLine> lines;
    bool outOfMemory = false;
    if (!ReadMarkingLines(kx, archiveFile, lines, outOfMemory)) {
        NoEntriesNotice(kx);
        return std::nullopt;
    }
    // Has to come before the test for an empty list: if memory runs out at the very first line,
    // lines is empty too and the archive would be reported as having no files.
    if (outOfMemory) {
        ShowMemoryError(kx, false);
        return std::nullopt;
    }
    if (lines.empty()) {
        NoEntriesNotice(kx);
        return std::nullopt;
    }
    // Deleting asks for no password. The switch is emptied because ChangeMarked appends it to the
    // command line for both of its uses, and an old one would go along.
    if (use == MarkingUse::Delete)
        kx.Rar.PasswordSwitch.clear();
    else if (!ProbeWhenAsked(kx, archiveFile))
        return std::nullopt;

    ListSettings& s = kx.ListSet;
    std::vector<std::string> texts;
    texts.reserve(lines.size());
    for (const MarkingLine& l : lines) texts.push_back(l.Text);
    // A VisibleLines of 0 stands for ten lines.
    const int height = s.VisibleLines == 0 ? 10 : s.VisibleLines;
    const int savedTop = s.TopRow;
    // A list shorter than the window is centred, with two rows allowed besides the lines. On a
    // screen of 25 rows, 5 lines give (25 - 5 - 2) / 2 + 1 = 10 as the top row.
    if (static_cast<int>(texts.size()) < height)
        s.TopRow = (ScreenRows - static_cast<int>(texts.size()) - 2) / 2 + 1;
    s.Title = Cp(use == MarkingUse::Extract  ? " Dateien extrahieren "
                 : use == MarkingUse::Delete ? " Dateien löschen "
                                             : " Datei(en) ansehen ");
    s.BottomText = " Hilfe mit [F1] ";
    PickList(kx.Dialogs(), s, texts, kx.Pick);
    // ListSet is shared by other lists, so the title, bottom text and top row set for this one
    // must not stay behind.
    s.Title.clear();
    s.BottomText.clear();
    s.TopRow = savedTop;
    // Any other closing key counts as a cancel; callers see nullopt and run nothing.
    const uint8_t end = kx.Pick.PickLastKey;
    if (end != key::Enter && end != key::MouseLeft)
        return std::nullopt;
    std::vector<std::string> names;
    // The marks go by index. This works because texts was filled from lines one to one and in the
    // same order.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (kx.Pick.PickMarks[i])
            names.push_back(lines[i].Name);
    return names;
}

// Extracting and deleting share this path: MarkEntries supplies the names, they go into a
// temporary list file, and RAR gets that file as its "@" parameter. A cancelled selection skips
// straight to the clean-up at the end.
void ChangeMarked(Kollix& kx, MarkingUse use) {
    KollixState& k = kx.K;
    if (RarMissing(kx))
        return;
    const Text<127> spec = k.Settings.FileSpec;
    const std::string archiveFile = CurrentArchiveFile(k);
    auto names = MarkEntries(kx, use, archiveFile);
    if (names) {
        Dos& dos = kx.Dos_;
        const std::string list = JoinPath(k.TempDir.view(), MarkListFileName);
        if (!WriteNames(dos, list, *names)) {
            ShowDosError(kx.Dialogs(), DosPathNotFound);
        }
        // The list file is deleted after the run, so extraction copies it to SelectionFile first;
        // FileSpec can then go on naming the selection.
        if (use == MarkingUse::Extract) {
            CopyFile(dos, list, k.SelectionFile.view());
            if (FileExists(dos, k.SelectionFile.view()))
                k.Settings.FileSpec = "@" + std::string(k.SelectionFile.view());
            else
                k.Settings.FileSpec = spec;
        }
        // If the list could not be written and no such file exists, RAR is not started, as it
        // would have nothing to read the names from.
        if (FileExists(dos, list)) {
            PrepareOutputScreen(kx);
            Text<79> sfx = k.State.SfxSwitch;
            k.State.SfxSwitch.clear();
            std::string line(k.RarExe.view());
            line += " ";
            // ExtractMode holds the command letter itself, so the extraction variant is chosen by
            // the setting, while deleting is fixed to "d".
            line += use == MarkingUse::Extract ? k.State.ExtractMode : 'd';
            line += " ";
            line += k.State.SolidSwitch.view();
            line += " ";
            line += archiveFile;
            // Joined without a blank, so the switch has to bring its own separator. The other
            // command lines in these functions rely on the same.
            line += kx.Rar.PasswordSwitch.view();
            line += " -w";
            line += k.State.RarWorkDir.view();
            line += " @";
            line += list;
            RunProgram(kx.Launch, line, k.Switches.SwapAllowed, k.Switches.SwapMode);
            // The virus test of what was extracted joins here with the scanner.
            k.State.SfxSwitch = sfx;
            // Must wait until RunProgram is back, because RAR reads the names from this file while
            // it runs.
            dos.Delete(list);
            PromptInBarColours(kx);
        }
    }
    kx.Rar.PasswordSwitch.clear();
    // The earlier FileSpec returns just when the field ended up empty; after an extraction the "@"
    // selection stays in force.
    if (k.Settings.FileSpec.empty())
        k.Settings.FileSpec = spec;
}

// "l", "v" or "p" into the capture file and through the lister.
void CaptureAndShow(Kollix& kx, const std::string& command, std::string_view redirect) {
    KollixState& k = kx.K;
    // RarProgramWord ends without a blank, so each command passed in starts with one. The redirect
    // is ">" to start the capture afresh or ">>" to append.
    std::string line = RarProgramWord(k);
    line += command;
    line += redirect;
    line += CaptureFile(k);
    RunProgram(kx.Launch, line, k.Switches.SwapAllowed, k.Switches.SwapMode);
}

// With a lister or the alternative shell the listing is captured and shown there; otherwise RAR
// writes to the output screen and a prompt holds it.
void List(Kollix& kx, bool verbose) {
    KollixState& k = kx.K;
    if (RarMissing(kx))
        return;
    // Entered before the archive is looked for, so that a name without a path is found in the
    // selected directory. Being declared before the wait window, it also outlives it.
    SelectedDirectory dir(kx, true);
    if (dir.Failed())
        return;
    const std::string archiveFile = CurrentArchiveFile(k);
    if (!FileExists(kx.Dos_, archiveFile)) {
        NoArchiveNotice(kx);
        return;
    }
    WaitWindow window(kx);
    const std::string spec(k.Settings.FileSpec.view());
    if (CaptureCapable(kx)) {
        CaptureAndShow(kx, (verbose ? " v -y -std " : " l -c- -y -std ") + archiveFile + " " + spec,
                       ">");
        // Closed by hand, as the destructor would run after ShowCapture and leave the window open
        // while the lister is working.
        window.Close();
        ShowCapture(kx);
        return;
    }
    window.Close();
    PrepareOutputScreen(kx);
    if (verbose)
        RunRarWithoutSfx(
            kx, "v -y " + archiveFile + " " + spec + std::string(k.Settings.SubdirSwitch.view()));
    else
        RunRarWithoutSfx(kx, "l -c- -y " + archiveFile + " " + spec);
    PromptInBarColours(kx);
}

}  // namespace

// The setting is tried as it stands first and then along the search path, so both a full path and
// a bare program name will do.
bool ListerAvailable(Kollix& kx) {
    const KollixState& k = kx.K;
    std::string_view lister = k.Settings.Lister.view();
    if (lister.empty())
        return false;
    return FileExists(kx.Dos_, lister) ||
           !SearchAlongPath(kx.Dos_, k.SearchPath.view(), lister).empty();
}

// Must agree with the choice in ShowCapture: whatever is accepted here needs a viewer there.
bool CaptureCapable(Kollix& kx) {
    return ListerAvailable(kx) || kx.Launch.AltShellActive;
}

// Drops the extension, cutting at the first dot behind the last separator so that dots in
// directory names survive: "C:\A.B\RAR.EXE" gives "C:\A.B\RAR" and "RAR.EXE" gives "RAR".
std::string RarProgramWord(const KollixState& k) {
    std::string_view exe = k.RarExe.view();
    std::size_t slash = exe.find_last_of("\\:");
    std::string dir(slash == std::string_view::npos ? std::string_view()
                                                    : exe.substr(0, slash + 1));
    std::string_view name = slash == std::string_view::npos ? exe : exe.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    if (!dir.empty() && dir.back() != '\\')
        dir += '\\';
    return dir + std::string(name);
}

// False means there is no RAR listing to read. True can still come with outOfMemory set, and lines
// then holds what was read up to that point.
bool ReadMarkingLines(Kollix& kx, std::string_view archiveFile, std::vector<MarkingLine>& lines,
                      bool& outOfMemory) {
    lines.clear();
    outOfMemory = false;
    if (!OpenListing(kx.List, archiveFile))
        return false;
    if (kx.Reader.Kind != ReaderKind::Rar) {
        // The listing is already open here, so this early way out has to close it as well.
        CloseListing(kx.List);
        return false;
    }
    HeapModel& heap = kx.Pc.Heap();
    ArchiveEntry entry;
    while (NextListingEntry(kx.List, entry)) {
        // 169: an ARJ comment, no file.
        if (entry.Method == 169 || entry.Name.empty() ||
            !IsNameStart(static_cast<uint8_t>(entry.Name.view()[0])))
            continue;
        // At the limit the remaining entries are left out without a message; outOfMemory stays
        // false.
        if (lines.size() >= static_cast<std::size_t>(MaxPickLines))
            break;
        MarkingLine line;
        line.Text = FormatFileLine(entry.Name.view(), static_cast<uint32_t>(entry.OrigSize),
                                   entry.DateTime);
        // Text is what the list shows, Name is what RAR is given, so the path inside the archive
        // has to be part of it.
        line.Name = JoinPath(entry.Path.view(), entry.Name.view());
        // The reserve is tested before anything is taken. A text of 40 and a name of 20 characters
        // take 62 bytes, which are not released here: MarkEntries returns them through its heap
        // mark.
        if (heap.MaxAvail() <= LineHeapReserve ||
            !heap.Take(static_cast<uint32_t>(line.Text.size() + line.Name.size() + 2))) {
            // Leaves the loop rather than the function, so the listing still gets closed.
            outOfMemory = true;
            break;
        }
        lines.push_back(std::move(line));
    }
    CloseListing(kx.List);
    return true;
}

void ExtractMarked(Kollix& kx) {
    ChangeMarked(kx, MarkingUse::Extract);
}

void DeleteMarked(Kollix& kx) {
    ChangeMarked(kx, MarkingUse::Delete);
}

// Unlike ChangeMarked, this writes the names straight into SelectionFile and needs no temporary
// list; FileSpec then points there for the "p" command.
void ViewMarked(Kollix& kx) {
    KollixState& k = kx.K;
    if (RarMissing(kx))
        return;
    const Text<127> spec = k.Settings.FileSpec;
    const std::string archiveFile = CurrentArchiveFile(k);
    auto names = MarkEntries(kx, MarkingUse::View, archiveFile);
    if (names) {
        Dos& dos = kx.Dos_;
        WriteNames(dos, k.SelectionFile.view(), *names);
        if (FileExists(dos, k.SelectionFile.view()))
            k.Settings.FileSpec = "@" + std::string(k.SelectionFile.view());
        else
            k.Settings.FileSpec = spec;
        if (!FileExists(dos, archiveFile)) {
            NoArchiveNotice(kx);
        } else {
            BriefWaitNotice(kx);
            PrepareOutputScreen(kx);
            const std::string command = archiveFile + " " +
                                        std::string(k.Settings.FileSpec.view()) +
                                        std::string(kx.Rar.PasswordSwitch.view());
            if (CaptureCapable(kx)) {
                // Appends, so it counts on ShowCapture having deleted the previous capture.
                CaptureAndShow(kx, " p -c- -y -std " + command, ">>");
                ShowCapture(kx);
            } else {
                RunRarWithoutSfx(kx, "p " + archiveFile +
                                         std::string(kx.Rar.PasswordSwitch.view()) + " " +
                                         std::string(k.Settings.FileSpec.view()));
                // Shown files stay until a key, or the main screen would wipe them at once.
                PromptInBarColours(kx);
            }
        }
    }
    // Reached after a cancelled selection as well, so a password entered for this archive is not
    // passed on to the next operation.
    kx.Rar.PasswordSwitch.clear();
    if (k.Settings.FileSpec.empty())
        k.Settings.FileSpec = spec;
}

// Shows what FileSpec already names, without a marking list. If the directory cannot be entered,
// leaving the function still clears the selection through the destructor of dir.
void ViewFiles(Kollix& kx) {
    KollixState& k = kx.K;
    if (RarMissing(kx))
        return;
    SelectedDirectory dir(kx, true);
    if (dir.Failed())
        return;
    const std::string archiveFile = CurrentArchiveFile(k);
    if (!ProbeWhenAsked(kx, archiveFile))
        return;
    if (FileExists(kx.Dos_, archiveFile)) {
        BriefWaitNotice(kx);
        PrepareOutputScreen(kx);
        const std::string command = archiveFile + " " + std::string(k.Settings.FileSpec.view()) +
                                    std::string(kx.Rar.PasswordSwitch.view());
        if (CaptureCapable(kx)) {
            CaptureAndShow(kx, " p -y " + command, ">");
            ShowCapture(kx);
        } else {
            RunRarWithoutSfx(kx, "p " + command);
            PromptInBarColours(kx);
        }
    } else {
        NoArchiveNotice(kx);
    }
    kx.Rar.PasswordSwitch.clear();
}

void ListArchive(Kollix& kx) {
    List(kx, false);
}

void ListArchiveVerbose(Kollix& kx) {
    List(kx, true);
}

void PrintFiles(Kollix& kx) {
    KollixState& k = kx.K;
    if (RarMissing(kx))
        return;
    // Asks again until the port reports ready; an abort key is the way out, and at this point no
    // directory or setting has been changed.
    while (!PrinterReady(kx.Dos_, k.Settings.PrinterPort)) {
        const BaseColours& c = k.Colours;
        std::string line = Cp("  Machen Sie bitte den Drucker bereit !  ");
        line += MarkBlink;
        uint8_t key = MessageBox(kx.Dialogs(), 12, line, "", "", c.ColYellow, c.ColYellow,
                                 c.ColBlue, true, 0);
        if (IsAbortKey(key))
            return;
    }
    // False keeps the subdirectory switch, which listing and viewing clear when a directory is
    // selected.
    SelectedDirectory dir(kx, false);
    if (dir.Failed())
        return;
    const std::string archiveFile = CurrentArchiveFile(k);
    if (ProbeWhenAsked(kx, archiveFile)) {
        PrepareOutputScreen(kx);
        std::string line = RarProgramWord(k);
        // The output goes directly to the Printer setting by redirection, with no capture file in
        // between.
        line += " p " + archiveFile + " " + std::string(k.Settings.FileSpec.view()) +
                std::string(kx.Rar.PasswordSwitch.view()) + ">" +
                std::string(k.Settings.Printer.view());
        RunProgram(kx.Launch, line, k.Switches.SwapAllowed, k.Switches.SwapMode);
        // A printer that took nothing (its file or command failed) is said, not left to look
        // like a printout under the key prompt.
        const uint16_t status = kx.Launch.LaunchError;
        // The high byte tells the kind of failure and the low byte carries the DOS error: a
        // redirection failure with 5 in the low byte shows error 5. A low byte of 0, or another
        // kind of failure, leads to the key wait.
        if ((status & 0xFF00) == launch::RedirectionError && (status & 0xFF)) {
            ShowDosError(kx.Dialogs(), status & 0xFF);
        } else {
            const ColourPair bar = kx.Colours[ColourItem::MenuBar];
            WaitKeyOrSaver(kx, bar.Foreground, bar.Background, 0);
        }
    }
    kx.Rar.PasswordSwitch.clear();
}

void TestArchive(Kollix& kx) {
    KollixState& k = kx.K;
    if (RarMissing(kx))
        return;
    const std::string archiveFile = CurrentArchiveFile(k);
    // A refused probe skips the run and its wait but still reaches the clearing of the password
    // switch below.
    if (ProbeWhenAsked(kx, archiveFile)) {
        PrepareOutputScreen(kx);
        RunRarWithoutSfx(kx, "t -c- " + archiveFile + " " +
                                 std::string(k.Settings.FileSpec.view()) +
                                 std::string(kx.Rar.PasswordSwitch.view()));
        const ColourPair bar = kx.Colours[ColourItem::MenuBar];
        // Holds RAR's test report on the screen before control goes back to the caller.
        WaitKeyOrSaver(kx, bar.Foreground, bar.Background, 0);
    }
    kx.Rar.PasswordSwitch.clear();
}

}  // namespace kx
