// KXSETUP's start and its dialog: the installation folder, the program entries, the archive
// directory and the defaults, then the writing and the offers.
#include <string>

#include "kxsetup/setup.h"
#include "launch/system_queries.h"
#include "platform/text/cp437.h"
#include "tools/file_ops.h"
#include "tui/input.h"
#include "tui/message_box.h"

namespace kx::setup {
namespace {

// How the dialog ended.
enum class Outcome { Confirmed, Again, Leave };

// One question of the dialog's first part. Field is a pointer to a member, so a single loop can
// fill different members of SetupRecord, provided they are Text<79>. Offered is used when that
// member is still empty.
struct ProgramEntry {
    Text<79> SetupRecord::*Field;
    const char* Lines[3];
    const char* Offered;
};

// Asked in this order. Dialog puts the lines at rows 10 to 12 and blanks just these rows between
// two questions, so an entry has room for three lines.
const ProgramEntry ProgramEntries[] = {
    {&SetupRecord::Lister,
     {" Sie können ein List-Programm zum Ansehen von Archiv-Inhalten        ",
      " benutzen. Wenn Sie dies möchten, geben Sie bitte hier den vollstän- ", " digen Pfad an : "},
     "LIST.COM"},
    {&SetupRecord::Editor,
     {" Sie können einen externen Editor für die Funktion <archiv-kOmm.> u.a.",
      " einbinden. Wenn Sie dies möchten, geben Sie bitte hier den vollstän- ",
      " digen Pfad an : "},
     "ZMEDIT.COM"},
    {&SetupRecord::Scanner,
     {" Sie können einen Virenscanner für die Funktion <Extras><Virentest>   ",
      " einbinden. Wenn Sie dies möchten, geben Sie bitte hier den vollstän- ",
      " digen Pfad an : "},
     "F-PROT.EXE"},
    {&SetupRecord::Printer,
     {" Bitte geben Sie die gewünschte Drucker-Schnittstelle an. Dies kann  ",
      " ein Gerätename (z.B. LPT1, COM1, PRN) oder ein vollständiger Datei- ",
      " name (mit Pfad) sein : "},
     "LPT1"},
};

void Write(SetupRun& run, int column, int row, int fg, int bg, const char* utf8) {
    run.Tk().WriteText(column, row, fg, bg, Cp(utf8));
}

// The rows of the main window between the frames, blanked for the next question's text.
void BlankRows(SetupRun& run, int top, int bottom) {
    run.Tk().FillArea(2, top, 79, bottom, ' ', MakeAttr(White, run.Colours.ColBlue));
}

// An upper-case entry behind the marker, first filled with the offered value when empty;
// false when it ended with F10.
template <std::size_t N>
bool Entry(SetupRun& run, int markerColumn, int row, int width, Text<N>& field,
           const char* offered) {
    Write(run, markerColumn, row, run.Colours.ColBlue, LightGrey, " » ");
    if (field.empty())
        field = offered;
    // The input starts behind the three cells of the marker: a marker at column 3 puts it at
    // column 6, and a width of 73 then ends at column 78, inside the window's frame.
    InputUpper(run.Dialogs(), markerColumn + 3, row, width, field);
    // The key belongs to the input that has just ended, so it has to be read before the next one
    // starts. Esc is not treated as leaving here.
    return run.Dialogs().LastEditKey != key::F10;
}

std::string CurrentDirectoryOr(Dos& dos, const char* fallback) {
    auto cwd = dos.CurrentDirectoryPath();
    return cwd.ok() ? cwd.value : std::string(fallback);
}

// An RCNF that names a configuration elsewhere is taken over into the installation folder.
void TakeOverConfiguration(SetupRun& run) {
    auto rcnf = run.Pc.Environment().Get("RCNF");
    if (!rcnf || rcnf->empty())
        return;
    Dos& dos = run.D;
    auto attr = dos.GetAttributes(*rcnf);
    // RCNF may point to nothing, to a directory or to a volume label; then there is no file to
    // take over.
    if (!attr.ok() || (attr.value & (AttrDirectory | AttrVolume)))
        return;
    auto full = dos.FullPath(*rcnf);
    std::string dir = StripTrailingBackslash(DirectoryOf(full.ok() ? full.value : *rcnf));
    // Both sides lose their trailing backslash and their case first, so "c:\kx\" and "C:\KX" count
    // as one folder and the file is not copied onto itself.
    if (UpperCaseGerman(dir) == UpperCaseGerman(StripTrailingBackslash(run.Setup.InstallDir)))
        return;
    // The copy is named KOLLIX.CNF whatever RCNF called the file, because Dialog looks for that
    // name.
    CopyFile(dos, *rcnf, JoinPath(run.Setup.InstallDir, "KOLLIX.CNF"), run.Pc.Heap().MaxAvail());
}

void DrawMainWindow(SetupRun& run) {
    const SetupColours& c = run.Colours;
    Toolkit& tk = run.Tk();
    tk.OpenWindow(1, 1, 80, 25, White, c.ColBlue, 1);
    WriteCentredOver(tk, 1, 1, 80, MakeAttr(c.ColBlue, LightGrey), " Kollix 4.00  Setup-Programm ");
    Write(run, 3, 2, c.ColBlue, c.ColGreen,
          "  Zum Editieren der Vorgaben benutzen Sie bitte die Cursortasten, [BkSpc],  ");
    Write(run, 3, 3, c.ColBlue, c.ColGreen,
          "  [Del], [Ins], [Home], [End] und [ALT-D] (zum Löschen des Eingabefelds),   ");
    Write(run, 3, 4, c.ColBlue, c.ColGreen,
          "  [F10] bricht jederzeit das Programm ab.                                   ");
    Write(run, 3, 6, Black, c.ColGreen,
          " Der  Kollix  ist in folgendem Verzeichnis installiert worden: ");
    tk.WriteText(3, 8, c.ColBlue, LightGrey, Cp(" » ") + run.Setup.InstallDir.str() + Cp(" « "));
}

// Goes through the questions once. The entries write straight into run.Setup, so after F10 the
// answers given so far stay in the record, but Run then skips the writing.
Outcome Dialog(SetupRun& run) {
    const SetupColours& c = run.Colours;
    SetupRecord& s = run.Setup;
    // Loaded before the first question, since Entry offers its own default just for a field that
    // is still empty; what the file holds comes up for editing instead. The test keeps a first
    // installation, which has no such file yet, from showing a DOS error.
    if (IsFile(run.D, JoinPath(s.InstallDir, "KOLLIX.CNF")))
        ReadSetupConfig(run);

    for (const ProgramEntry& e : ProgramEntries) {
        BlankRows(run, 10, 12);
        for (int i = 0; i < 3; ++i) Write(run, 3, 10 + i, Black, c.ColGreen, e.Lines[i]);
        if (!Entry(run, 3, 14, 73, s.*(e.Field), e.Offered))
            return Outcome::Leave;
    }

    Write(run, 3, 16, Black, c.ColGreen,
          " In welchem Verzeichnis befinden sich normalerweise Ihre RAR-Dateien ? ");
    // CheckArchiveDir judges the finished entry and creates the directory where it can. A refused
    // path brings the same field up again with the user's text still in it, and F10 is the way
    // out.
    do {
        if (!Entry(run, 3, 18, 67, s.ArchiveDir, "C:\\ARCHIVE"))
            return Outcome::Leave;
    } while (!CheckArchiveDir(run));

    Write(run, 3, 20, Black, c.ColGreen,
          " Bitte geben Sie nun noch die Voreinstellungen für Standard-Archiv und ");
    Write(run, 3, 21, Black, c.ColGreen,
          " Standard-Dateispezifikation ein (diese sind nach dem Start des ");
    Write(run, 3, 22, Black, c.ColGreen, " Kollix aktiv). ");
    Write(run, 3, 23, White, c.ColRed, " Archiv: ");
    Write(run, 15, 23, White, c.ColRed, " Datei(en): ");
    if (!Entry(run, 3, 24, 8, s.ArchiveName, "NAMENLOS"))
        return Outcome::Leave;
    if (!Entry(run, 15, 24, 61, s.FileSpec, "*.*"))
        return Outcome::Leave;

    std::string question = Cp("  Alle Angaben okay ? [J/N]  ");
    question += MarkBlueGrey;
    uint8_t answer = UpperCaseGerman(
        MessageBox(run.Dialogs(), 11, question, "", "", Black, Black, c.ColMagenta, false, 0));
    // N asks for another round and Esc leaves; another key counts as agreement.
    if (answer == 'N')
        return Outcome::Again;
    if (answer == key::Esc)
        return Outcome::Leave;
    return Outcome::Confirmed;
}

// The order of the first steps matters: InstallDir must be known before TakeOverConfiguration
// compares and copies, the copy must be in place before Dialog looks for KOLLIX.CNF, and
// DriveLetters must be filled before the offers use them.
int Run(SetupRun& run) {
    Dos& dos = run.D;
    run.Setup.InstallDir = CurrentDirectoryOr(dos, "C:\\KXPAKET");
    TakeOverConfiguration(run);
    run.DriveLetters = DriveLettersFor(BlockDeviceCount(dos));
    DrawMainWindow(run);

    Outcome outcome;
    while ((outcome = Dialog(run)) == Outcome::Again) {
    }
    // Leaving skips the configuration and all offers. The main window is still open then;
    // SetupExitHandler closes it.
    if (outcome == Outcome::Leave)
        return 0;

    WriteSetupConfig(run);
    // 64 free pages of 16 kByte make 1024 and bring the offer, 63 make 1008 and do not. It comes
    // before OfferEnvironment, which needs the RAM disk's letter for AUTOEXEC.BAT.
    if (!dos.Profile().drivers.srDisk && FreeEmsKb(run) > 1023)
        OfferRamDisk(run);
    OfferEnvironment(run);
    std::string question =
        Cp("  System zum Schluß neu booten, damit Änderungen wirksam werden ? [J/N]  ");
    question += MarkBlueGrey;
    uint8_t answer = UpperCaseGerman(MessageBox(run.Dialogs(), 11, question, "", "", Black, Black,
                                                run.Colours.ColMagenta, false, 0));
    // Only noted here; SetupExitHandler acts on it after Run has returned.
    run.Setup.Reboot = IsYesAnswer(answer);
    run.Tk().CloseWindow();
    return 0;
}

}  // namespace

// A display other than a mono one keeps the defaults of SetupColours; for mono the whole set is
// replaced at once.
SetupColours SetupColoursFor(bool mono) {
    SetupColours c;
    if (mono)
        c = SetupColours{0, 7, 7, 7, 7, 7, 15, false};
    return c;
}

SetupRun::SetupRun(VirtualPc& pc)
    : Pc(pc),
      D(pc.GetDos()),
      Launch(pc),
      Colours(SetupColoursFor(pc.Profile().video == VideoKind::Mono)) {}

// The Tui is made on the first call and then kept, so it takes over the frame style and the
// colours as they are at that moment; a later change does not reach it. All callers share this one
// object, which is why Entry finds the key of its own input in LastEditKey.
Tui& SetupRun::Dialogs() {
    if (!tui_) {
        tui_ = std::make_unique<Tui>(Pc.Tk(), !Colours.ColourAdapter);
        tui_->FrameStyle = Setup.FrameStyle;
        tui_->AlertFrame = Colours.ColYellow;
        tui_->AlertBackground = Colours.ColRed;
    }
    return *tui_;
}

// True when the entered directory exists or could be created. Otherwise it explains the refusal in
// a box, waits for a key and returns false, and Dialog repeats the question.
bool CheckArchiveDir(SetupRun& run) {
    Dos& dos = run.D;
    const std::string& dir = run.Setup.ArchiveDir.str();
    auto attr = dos.GetAttributes(dir);
    if (attr.ok() && attr.value == AttrDirectory)
        return true;
    // A root such as "C:\" is accepted by its form alone, three characters ending in ":\", because
    // a root has no directory entry and cannot be created.
    if (dir.size() <= 3 && dir.size() >= 2 && dir.compare(dir.size() - 2, 2, ":\\") == 0)
        return true;
    if (MakeDirectoryPath(dos, dir) == DosOk)
        return true;

    const SetupColours& c = run.Colours;
    Toolkit& tk = run.Tk();
    const uint8_t white = MakeAttr(White, c.ColRed);
    tk.OpenWindow(10, 7, 70, 18, c.ColYellow, c.ColRed, run.Setup.FrameStyle);
    WriteCentredOver(tk, 9, 12, 68, white, Cp(" Das angebene Verzeichnis für Archive "));
    WriteCentredOver(tk, 11, 12, 68, MakeAttr(c.ColRed, LightGrey), " " + dir + " ");
    WriteCentredOver(tk, 13, 12, 68, white, " kann nicht angelegt werden.");
    WriteCentredOver(tk, 14, 12, 68, white,
                     Cp("Möglicherweise existiert bereits eine Datei diesen Namens."));
    WriteCentredOver(tk, 15, 12, 68, white, "Bitte anderen Pfad angeben.");
    WriteCentredOver(tk, 17, 12, 68, MakeAttr(c.ColYellow, c.ColRed) | BlinkBit,
                     Cp(" Bitte Taste drücken ... "));
    tk.ReadKeyNoMove();
    tk.CloseWindow();
    return false;
}

int SetupMain(VirtualPc& pc) {
    // Checked before the SetupRun exists, so the refusal needs no window: it goes as plain text to
    // handle 1, the standard output, and the caller gets 255.
    if (pc.Heap().MaxAvail() < SetupRequiredHeap) {
        for (const char* line :
             {"\r\nNicht genug freier Speicher!\r\n", "KXSETUP benötigt mindestens 300 kByte.",
              "\r\n Wenn Sie dieses Programm von einer Benutzeroberfläche",
              " aus starten, stellen Sie sicher, daß genügend Speicher",
              " vorhanden ist oder laden Sie es von der DOS-Ebene.\r\n"}) {
            pc.GetDos().Write(1, Cp(line) + "\r\n");
        }
        return 255;
    }
    SetupRun run(pc);
    int code = Run(run);
    // Runs after a confirmed and after an abandoned dialog alike.
    SetupExitHandler(run);
    return code;
}

}  // namespace kx::setup
