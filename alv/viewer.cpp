// ALV's start-up, its argument forms, the listing window with its page and end prompts, and
// the end routine.
#include "alv/viewer.h"

#include <vector>

#include "alv/alv_texts.h"
#include "alv/entry_line.h"
#include "platform/text/text.h"
#include "archive/archive_names.h"
#include "launch/dos_errors.h"
#include "platform/text/cp437.h"
#include "tui/message_box.h"

namespace kx::alv {
namespace {

constexpr int FrameStyle = 6;
constexpr int MessageRow = 10;
// Read-only, hidden, system, volume label and archive: every file, no directories.
constexpr uint8_t SearchAttributes =
    AttrReadOnly | AttrHidden | AttrSystem | AttrVolume | AttrArchive;
constexpr int WindowLeft = 2, WindowTop = 2, WindowRight = 78, WindowBottom = 24;
constexpr int AreaLeft = 5, AreaTop = 5, AreaRight = 76, AreaBottom = 23;
constexpr int TotalsRow = 23;
constexpr int PromptRow = 24;
constexpr uint8_t LbrDirectoryMethod = 180;
constexpr uint8_t ZipEndRecordMethod = 99;

// The first word of the command tail, as the program's first parameter.
std::string FirstParameter(std::string_view tail) {
    std::size_t start = tail.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    std::size_t end = tail.find_first_of(" \t", start);
    return std::string(tail.substr(start, end == std::string_view::npos ? end : end - start));
}

bool IsDirectory(Dos& dos, std::string_view path) {
    auto attributes = dos.GetAttributes(StripTrailingBackslash(path));
    return attributes.ok() && (attributes.value & AttrDirectory) != 0;
}

uint32_t FileSizeOf(Dos& dos, std::string_view name) {
    auto opened = dos.Open(name, OpenAccess::Read);
    if (!opened.ok())
        return 0;
    auto end = dos.Seek(opened.value, 0, SeekOrigin::End);
    dos.Close(opened.value);
    return end.ok() ? end.value : 0;
}

// Makes the directory part of a search argument current (a drive alone changes the drive)
// and gives the name part; nothing when the directory cannot be made current.
std::optional<std::string> EnterDirectoryOf(Dos& dos, const std::string& argument) {
    std::size_t sep = argument.find_last_of("\\:");
    if (sep == std::string::npos)
        return argument;
    std::string dir = argument.substr(0, sep + 1);
    std::string name = argument.substr(sep + 1);
    if (dir.size() >= 2 && dir[1] == ':') {
        if (dos.SetCurrentDrive(dir[0]) != DosOk)
            return std::nullopt;
        dir.erase(0, 2);
    }
    if (!dir.empty()) {
        // "\" stays the root; any other directory loses its closing backslash.
        if (dir.size() > 1)
            dir.pop_back();
        if (dos.ChangeDirectory(dir) != DosOk)
            return std::nullopt;
    }
    return name;
}

}  // namespace

AlvColours AlvColoursFor(bool mono) {
    AlvColours c;
    if (mono) {
        c.Blue = 0;
        c.Red = 7;
        c.Yellow = 15;
    }
    return c;
}

Viewer::Viewer(VirtualPc& pc)
    : pc_(pc),
      dos_(pc.GetDos()),
      tk_(pc.Tk()),
      colours_(AlvColoursFor(pc.GetConsole().IsMono())),
      tui_(tk_, pc.GetConsole().IsMono()),
      launch_(pc),
      files_(dos_),
      reader_(files_),
      listing_(reader_, ListingSetup{}) {
    tui_.FrameStyle = FrameStyle;
    tui_.AlertFrame = static_cast<uint8_t>(colours_.Yellow);
    tui_.AlertBackground = static_cast<uint8_t>(colours_.Red);
    ListingSetup& setup = listing_.Setup;
    setup.DosApi = &dos_;
    setup.ProgramDir = DirectoryOf(pc.Start().programPath);
    setup.Variable = [this](std::string_view name) { return pc_.Environment().Get(name); };
    setup.Run = [this](std::string_view line) { return RunListCommand(line); };
    setup.AfterArjRun = [this] { tk_.SetCursorShape(CursorShape::Hidden); };
    setup.Caller = ListingCaller::Alv;
    setup.Variant = RecognitionVariant::Viewer;
    reader_.Zone = ZoneFromVariable(pc.Environment().Get("XX"));
}

// Through the command processor, as "COMSPEC /C line"; the launcher refuses to start
// anything when less than 4096 bytes of heap would be left.
int Viewer::RunListCommand(std::string_view line) {
    std::string comspec = launch_.Environment.Get("COMSPEC").value_or("");
    if (comspec.empty())
        return -1;
    RunProgram(launch_, comspec + " /C " + std::string(line), false, 0);
    return launch_.LaunchError;
}

int Viewer::Run() {
    pc_.GetConsole().SetEndHandler([this](int) { End(); });
    startColumn_ = tk_.CursorColumn();
    startRow_ = tk_.CursorRow();
    tk_.SetCursorShape(CursorShape::Hidden);
    reader_.Options.DeepScan = true;
    reader_.Options.AnyExtension = true;
    // Each file once: the local headers carry every entry, and central entries made on Unix
    // hosts have no DOS attributes that would set them apart.
    reader_.Options.ReadZipCentral = false;
    if (auto cwd = dos_.CurrentDirectoryPath(); cwd.ok())
        startDir_ = cwd.value;

    std::string argument = FirstParameter(pc_.Start().commandTail);
    if (argument.empty())
        ListOne(std::string(DefaultArchive));
    else
        ListMatches(UpperCaseGerman(Text<79>(argument).view()));
    End();
    return 0;
}

void Viewer::ListMatches(std::string argument) {
    if (argument.find('.') == std::string::npos) {
        if (IsDirectory(dos_, argument))
            argument = JoinPath(argument, "*.*");
        else
            argument += ".*";
    }
    // A directory that cannot be entered matches nothing: searching its name part where
    // ALV stands would list files the user never named.
    auto pattern = EnterDirectoryOf(dos_, argument);
    if (!pattern) {
        ShowNoMatch();
        return;
    }
    FindData found;
    DosError e = dos_.FindFirst(*pattern, SearchAttributes, found);
    if (e == DosNoMoreFiles || e == DosPathNotFound) {
        ShowNoMatch();
        return;
    }
    for (; e == DosOk; e = dos_.FindNext(found)) {
        if (!ListOne(found.name))
            return;
    }
}

void Viewer::ShowNoMatch() {
    std::string text = Cp(NoMatchText) + MarkBlink;
    MessageBox(tui_, MessageRow, text, "", "", colours_.Yellow, colours_.Yellow, colours_.Red, true,
               0);
}

uint8_t Viewer::PromptOnBottomRow(std::string_view prompt, bool restoreRow) {
    std::vector<std::pair<uint8_t, uint8_t>> saved;
    for (int column = WindowLeft; column <= WindowRight; ++column)
        saved.emplace_back(tk_.ReadCharAt(column, PromptRow), tk_.ReadAttrAt(column, PromptRow));
    tk_.WriteCentred(PromptRow, WindowLeft, WindowRight, MakeAttr(colours_.Yellow, colours_.Blue),
                     Cp(prompt));
    uint8_t key = tk_.ReadKeyNoMove();
    if (restoreRow) {
        for (int column = WindowLeft; column <= WindowRight; ++column) {
            auto [ch, attr] = saved[static_cast<std::size_t>(column - WindowLeft)];
            tk_.FastWrite(column, PromptRow, attr, std::string(1, static_cast<char>(ch)));
        }
    }
    return key;
}

void Viewer::CloseListWindow() {
    if (!windowOpen_)
        return;
    tk_.ResetTextWindow();
    tk_.CloseWindow();
    windowOpen_ = false;
}

bool Viewer::ListOne(const std::string& name) {
    if (!OpenListing(listing_, name)) {
        // An archive whose list file could not be made is not said to be no archive.
        std::string what = listing_.ListFileError
                               ? name + " : " + listing_.ListTempFile + " - " +
                                     DosErrorTexts(listing_.ListFileError)
                               : name + Cp(NotAnArchiveText);
        uint8_t key = MessageBox(tui_, MessageRow, what + MarkBlink,
                                 Cp(NotAnArchiveKeyText) + MarkBlueGrey, "", colours_.Yellow,
                                 colours_.White, colours_.Red, false, 0);
        return key != key::F10;
    }
    tk_.OpenWindow(WindowLeft, WindowTop, WindowRight, WindowBottom, colours_.White, colours_.Blue,
                   FrameStyle);
    windowOpen_ = true;
    tk_.WriteCentred(WindowTop, WindowLeft + 1, WindowRight - 1,
                     MakeAttr(colours_.White, colours_.Blue), " " + name + " ");
    tk_.WriteText(3, 3, colours_.Yellow, colours_.Red, Cp(HeadingText));
    tk_.TextWindow(AreaLeft, AreaTop, AreaRight, AreaBottom);
    tk_.SetTextAttr(MakeAttr(colours_.Yellow, colours_.Blue));
    tk_.GotoXY(1, 1);

    int lineCounter = 1;
    ArchiveEntry entry;
    while (NextListingEntry(listing_, entry)) {
        // An LBR library's first slot describes the directory itself and has no name; it
        // would end the entries before the first member.
        if (reader_.Kind == ReaderKind::Lbr && entry.Method == LbrDirectoryMethod)
            continue;
        bool nameless =
            entry.Name.empty() || !IsAsciiFileNameChar(static_cast<uint8_t>(entry.Name[0]));
        if (nameless && entry.Path.empty())
            break;
        // ZIP: only the local headers, never the central directory or its end record. Central
        // headers written on Unix carry the mode in the high bytes and 0 in the DOS byte, so
        // the attribute alone would show every file twice.
        if (reader_.Kind == ReaderKind::Zip &&
            (entry.Central || !(entry.Attr == 0 && entry.Method != ZipEndRecordMethod)))
            continue;
        tk_.WriteLn(entry.Name.empty() ? FormatPathLine(entry) : FormatEntryLine(entry));
        if (++lineCounter > PageLines) {
            uint8_t key = PromptOnBottomRow(PagePromptText, true);
            if (key == key::F10 || key == key::Esc || key == key::MouseRight) {
                CloseListing(listing_);
                CloseListWindow();
                return key != key::F10;
            }
            lineCounter = 1;
        }
    }
    CloseListing(listing_);
    tk_.ResetTextWindow();
    std::string totals = FormatTotals(reader_.TotalOrig, FileSizeOf(dos_, name));
    tk_.WriteCentred(TotalsRow, WindowLeft, WindowRight, MakeAttr(colours_.Yellow, colours_.Red),
                     totals);
    uint8_t key = PromptOnBottomRow(EndPromptText, false);
    CloseListWindow();
    return key != key::F10;
}

void Viewer::End() {
    if (ended_)
        return;
    ended_ = true;
    if (listing_.IsOpen)
        CloseListing(listing_);
    CloseListWindow();
    if (startDir_.size() >= 2 && startDir_[1] == ':') {
        dos_.SetCurrentDrive(startDir_[0]);
        dos_.ChangeDirectory(startDir_);
    }
    tk_.ResetTextWindow();
    tk_.SetCursorShape(CursorShape::Normal);
    tk_.SetCursorPos(startColumn_, startRow_);
}

int AlvMain(VirtualPc& pc) {
    Viewer viewer(pc);
    return viewer.Run();
}

}  // namespace kx::alv
