// The offers after KOLLIX.CNF: a RAM disk line in CONFIG.SYS, the suite's variables in the
// master environment and in AUTOEXEC.BAT, and the warm restart at the end.
#include <string>

#include "kxsetup/setup.h"
#include "launch/dos_environment.h"
#include "launch/dos_errors.h"
#include "launch/system_queries.h"
#include "platform/text/cp437.h"
#include "tools/file_ops.h"
#include "tui/input.h"
#include "tui/message_box.h"

namespace kx::setup {
namespace {

// Changes the system around the installed program, each change only after a question. OfferRamDisk
// adds a device line to CONFIG.SYS and leaves the disk's letter in the SetupRun; OfferEnvironment
// sets the variables at once, then writes them to AUTOEXEC.BAT together with that letter, so it
// has to run second. Both files go through ChangeSystemFile, which copies the old state before
// AppendLines writes. SetupExitHandler comes last, closes what is still open and carries out the
// restart if one was chosen.
constexpr uint8_t EndOfFileMark = 0x1A;

// The ways to back out with a key or the mouse. The number entry and the AUTOEXEC.BAT question use
// it; N is tested separately where a question allows it.
bool StopKey(uint8_t k) {
    return k == key::Esc || k == key::MouseRight || k == key::F10;
}

// The system files lie in the root of the boot drive, not of the current one: boot drive C and
// CONFIG.SYS give "C:\CONFIG.SYS".
std::string SystemFile(SetupRun& run, const char* name) {
    std::string path(1, BootDriveLetter(run));
    path += ":\\";
    return path + name;
}

// The .OLD copy, then the lines; whether the copy succeeded is not asked. False when the file
// is missing (nothing said) or could not be appended to (the DOS error shown).
bool ChangeSystemFile(SetupRun& run, const char* name, const char* oldName,
                      const std::vector<std::string>& lines) {
    std::string file = SystemFile(run, name);
    if (!IsFile(run.D, file))
        return false;
    // Has to come before AppendLines, or the copy would already hold the new lines.
    CopyFile(run.D, file, SystemFile(run, oldName), run.Pc.Heap().MaxAvail());
    if (DosError e = AppendLines(run.D, file, lines)) {
        ShowDosError(run.Dialogs(), e);
        return false;
    }
    return true;
}

}  // namespace

// Centres a text between two screen columns and cuts it at the screen's edge. Between 12 and 68
// there are 57 cells, so a text of 28 starts at 12 + 29 / 2 = 26. A text wider than the space
// starts at left and may run past right. The text must already be CP437, one byte for each cell;
// in UTF-8 an umlaut would count twice and shift the line.
void WriteCentredOver(Toolkit& tk, int row, int left, int right, uint8_t attr,
                      std::string_view cp437) {
    int width = right - left + 1;
    int length = static_cast<int>(cp437.size());
    int column = left + (length < width ? (width - length) / 2 : 0);
    tk.FastWrite(column, row, attr,
                 cp437.substr(0, static_cast<std::size_t>(ScreenColumns - column + 1)));
}

// A missing path and a failed query both give false, as do a directory and a volume label.
bool IsFile(Dos& dos, std::string_view path) {
    auto attr = dos.GetAttributes(path);
    return attr.ok() && !(attr.value & (AttrDirectory | AttrVolume));
}

// Multiples of 16 stay as they are, 682 becomes 688. The result fits its type for sizes up to
// 65520.
uint16_t RoundUpTo16(uint16_t kb) {
    return static_cast<uint16_t>((kb + 15u) / 16u * 16u);
}

// Below 2048 kByte two thirds are proposed, from there on half: 1024 gives 682 and, rounded up,
// 688; 2048 gives 1024.
uint16_t RamDiskProposal(uint16_t freeEmsKb) {
    uint16_t p = freeEmsKb < 2048 ? static_cast<uint16_t>(freeEmsKb * 2u / 3u)
                                  : static_cast<uint16_t>(freeEmsKb / 2u);
    return RoundUpTo16(p);
}

std::string DeviceLine(std::string_view prefix, std::string_view installDir, uint16_t kb) {
    return std::string(prefix) + "DEVICE=" + JoinPath(installDir, "RAMTREIB.SYS ") + "/D" +
           std::to_string(kb) + "/S512/E128";
}

// The first four names must match those OfferEnvironment sets in the master environment, so that
// the next start finds the same variables.
std::vector<std::string> AutoexecLines(std::string_view prefix, std::string_view installDir,
                                       std::string_view driveLetters, char ramDiskLetter) {
    std::string p(prefix);
    std::vector<std::string> lines = {
        p + "SET RCNF=" + JoinPath(installDir, "KOLLIX.CNF"),
        p + "SET RROU=" + JoinPath(installDir, "KOLLIX.ROU"),
        p + "SET RCOL=" + JoinPath(installDir, "KOLLIX.COL"),
        p + "SET FF=" + std::string(driveLetters),
    };
    // A zero letter means that no RAM disk was set up. TMPARC is written only to the batch file,
    // since a disk entered in CONFIG.SYS does not exist before the next start.
    if (ramDiskLetter)
        lines.push_back(p + "SET TMPARC=" + ramDiskLetter + ":");
    return lines;
}

// Starts at index 2, which is C, leaving out the floppy letters A and B, and stops at Z: five
// devices give "CDE", two or fewer an empty text.
std::string DriveLettersFor(int blockDevices) {
    std::string letters;
    for (int i = 2; i < blockDevices && i < 26; ++i) letters += static_cast<char>('A' + i);
    return letters;
}

char BootDriveLetter(SetupRun& run) {
    // DOS 4 and later answer the boot drive (3305h); before, COMSPEC names where DOS came from.
    if (DosVersionOf(run.D).major >= 4)
        return run.D.Profile().bootDrive;
    // Just the first character counts, so "c:\command.com" gives C. A missing or empty COMSPEC
    // gives C as well.
    std::string comspec = run.Pc.Environment().Get("COMSPEC").value_or("C");
    return static_cast<char>(
        UpperCaseGerman(static_cast<uint8_t>(comspec.empty() ? 'C' : comspec[0])));
}

// Adds the lines behind the last visible text of an existing file and returns zero on success. The
// steps share one error value, so the handle is closed whichever of them failed.
DosError AppendLines(Dos& dos, std::string_view path, const std::vector<std::string>& lines) {
    auto handle = dos.Open(path, OpenAccess::ReadWrite);
    if (!handle.ok())
        return handle.error;
    uint16_t h = handle.value;
    auto end = dos.Seek(h, 0, SeekOrigin::End);
    DosError error = end.error;
    std::string text;
    if (end.ok()) {
        // An editor's end-of-file mark would hide everything behind it from DOS, and a last
        // line without its line end would swallow the first new one: both are mended here.
        uint32_t at = end.value;
        uint8_t tail[2] = {0, 0};
        // The last two bytes are enough: one may be the end-of-file mark, the other shows whether
        // the line before it was ended. A one-byte file gives one byte, an empty file none, and
        // then the new lines start at once.
        uint32_t back = at >= 2 ? 2 : at;
        if (back > 0) {
            dos.Seek(h, static_cast<int32_t>(at - back), SeekOrigin::Start);
            dos.Read(h, tail, back);
            uint8_t last = tail[back - 1];
            uint8_t before = back == 2 ? tail[0] : 0;
            if (last == EndOfFileMark) {
                // Stepping back lets the new text overwrite the mark. In a file of 10 bytes ending
                // in LF and the mark, writing starts at 9; with a letter before the mark, a CR LF
                // goes in first. A file holding nothing but the mark is filled from 0 without a
                // leading blank line.
                --at;
                last = before;
                if (at > 0 && last != '\n')
                    text = "\r\n";
            } else if (last != '\n') {
                text = "\r\n";
            }
        }
        for (const std::string& line : lines) text += line + "\r\n";
        auto moved = dos.Seek(h, static_cast<int32_t>(at), SeekOrigin::Start);
        auto written = moved.ok() ? dos.Write(h, text) : DosResult<uint32_t>{0, moved.error};
        // DOS reports a full disk as a successful write of fewer bytes, so the count has to be
        // compared as well; otherwise half a line would pass for success.
        error = written.ok() && written.value != text.size() ? DosWriteFault : written.error;
    }
    DosError closed = dos.Close(h);
    // The earlier error is the one reported; an error on closing counts only when all before it
    // went well.
    return error ? error : closed;
}

// An EMS page has 16 kByte, so 64 free pages give 1024. Without an EMS driver the answer is 0,
// which keeps Run from making the offer.
uint16_t FreeEmsKb(SetupRun& run) {
    Ems& ems = run.Pc.GetEms();
    return ems.Present() ? static_cast<uint16_t>(ems.FreePages() * 16u) : 0;
}

void OfferRamDisk(SetupRun& run) {
    const SetupColours& c = run.Colours;
    Toolkit& tk = run.Tk();
    Tui& tui = run.Dialogs();
    const uint16_t freeEms = FreeEmsKb(run);
    uint16_t proposal = RamDiskProposal(freeEms);

    tk.OpenWindow(4, 8, 76, 22, c.ColYellow, c.ColRed, run.Setup.FrameStyle);
    WriteCentredOver(
        tk, 10, 5, 75, MakeAttr(c.ColYellow, c.ColRed),
        "Es wurden " + std::to_string(freeEms) + Cp(" kBytes freier EMS-Speicher festgestellt."));
    const char* lines[] = {"Die Einrichtung einer EMS-RAM-Disk kann die Performance bei",
                           "Archivierungen stark verbessern. Wenn Sie noch keine andere",
                           "RAM-Disk eingerichtet haben, sollten Sie KXSETUP einen Eintrag",
                           "in Ihre Datei CONFIG.SYS machen lassen.",
                           "Bitte lesen Sie auch die Dokumentation zu diesem Thema."};
    for (int i = 0; i < 5; ++i) tk.WriteText(9, 12 + i, White, c.ColRed, Cp(lines[i]));
    WriteCentredOver(tk, 18, 5, 75, MakeAttr(c.ColYellow, c.ColRed) | BlinkBit,
                     Cp("■■■ RAM-Disk einrichten ? [J/N] ■■■"));
    WriteCentredOver(tk, 20, 5, 75, MakeAttr(c.ColYellow, c.ColRed),
                     Cp("(Eingabe von [K] fügt Änderungen nur als Kommentar in CONFIG.SYS ein)"));
    uint8_t answer = UpperCaseGerman(tk.ReadKeyNoMove());
    tk.CloseWindow();
    // Enter and the left mouse button count as J. K goes on too, but its line is written as a
    // comment; all other keys end the offer before anything is changed.
    if (answer != 'J' && answer != 'K' && answer != key::Enter && answer != key::MouseLeft)
        return;
    const std::string prefix = answer == 'K' ? "REM " : "";

    tk.OpenWindow(4, 11, 76, 17, c.ColYellow, c.ColRed, run.Setup.FrameStyle);
    WriteCentredOver(tk, 13, 5, 75, MakeAttr(White, c.ColRed),
                     Cp(" Geben Sie die gewünschte RAM-Disk-Größe ein. Vorschlag: ") +
                         std::to_string(proposal) + Cp(" kBytes."));
    tk.WriteText(35, 15, c.ColBlue, LightGrey, Cp("»» "));
    uint16_t entry = proposal;
    InputNumber(tui, 38, 15, 5, entry, 16, freeEms);
    tk.CloseWindow();
    if (StopKey(tui.LastEditKey))
        return;
    // The free EMS is itself a multiple of 16, so rounding up cannot carry an entry beyond it:
    // with 1024 free, 1015 becomes 1024.
    run.RamDiskKB = RoundUpTo16(entry);

    // If the line could not be added, RamDiskLetter stays as it was and no letter is passed on to
    // AUTOEXEC.BAT.
    if (!ChangeSystemFile(run, "CONFIG.SYS", "CONFIG.OLD",
                          {DeviceLine(prefix, run.Setup.InstallDir, run.RamDiskKB)}))
        return;

    const std::string& letters = run.DriveLetters.str();
    // The new disk is expected right behind the last known drive: "CDE" gives F. With no letters
    // beyond A and B the count is raised to at least 2, so a machine with a single drive still
    // gets C.
    run.RamDiskLetter = letters.empty()
                            ? static_cast<char>('A' + std::max(BlockDeviceCount(run.D), 2))
                            : static_cast<char>(letters.back() + 1);
    uint8_t cd = FirstCdRomDrive(run.D);
    // 255 stands for no CD-ROM drive; otherwise the number counts from A = 0, so 5 is F. A clash
    // is only reported and the letter is kept.
    if (cd != 255 && 'A' + cd == run.RamDiskLetter) {
        std::string title = Cp("■■■ A C H T U N G ! ■■■");
        title += MarkBlink;
        MessageBox(tui, 11, title,
                   Cp("   RAM-Disk kollidiert eventuell mit CD-ROM-Laufwerksbuchstabe!   "),
                   Cp("Bitte gegebenenfalls CD-Buchstabe bei MS/NWCDEX.EXE ändern."), c.ColYellow,
                   c.ColYellow, c.ColRed, true, 0);
    }
}

// Tells the user how large an environment to ask for in CONFIG.SYS. The switch /E: takes the size
// of the whole block, so the shortage is added to the present size with 50 bytes to spare: size
// 256, need 84 and 30 free give 256 + 84 - 30 + 50 = 360.
void EnvSpaceMessage(SetupRun& run, std::size_t need, std::size_t freeBytes,
                     std::size_t sizeBytes) {
    const SetupColours& c = run.Colours;
    Toolkit& tk = run.Tk();
    const uint8_t white = MakeAttr(White, c.ColRed);
    const uint8_t blink = MakeAttr(c.ColYellow, c.ColRed) | BlinkBit;
    std::string comspec = run.Pc.Environment().Get("COMSPEC").value_or("");
    long long enlarged =
        static_cast<long long>(sizeBytes + need) - static_cast<long long>(freeBytes) + 50;
    tk.OpenWindow(2, 7, 78, 18, c.ColYellow, c.ColRed, run.Setup.FrameStyle);
    WriteCentredOver(tk, 9, 4, 76, blink,
                     Cp("Es ist nicht genug Platz im Environment für die Umgebungsvariablen."));
    WriteCentredOver(tk, 11, 4, 76, white,
                     "Es werden " + std::to_string(need + 50) + Cp(" Bytes benötigt+ aber nur ") +
                         std::to_string(freeBytes) + " Bytes sind frei.");
    WriteCentredOver(tk, 13, 4, 76, white,
                     "Bitte sorgen Sie durch die Zeile \"SHELL=" + comspec +
                         " /P /E:" + std::to_string(enlarged) + "\"");
    WriteCentredOver(tk, 14, 4, 76, white,
                     Cp("(oder größere Zahl) in der Datei \"CONFIG.SYS\" für ausreichend Platz"));
    WriteCentredOver(tk, 15, 4, 76, white, "(s. DOS-Handbuch).");
    WriteCentredOver(tk, 17, 4, 76, blink, Cp(" Bitte Taste drücken ... "));
    tk.ReadKeyNoMove();
    tk.CloseWindow();
}

void OfferEnvironment(SetupRun& run) {
    const SetupColours& c = run.Colours;
    Tui& tui = run.Dialogs();
    const std::string& dir = run.Setup.InstallDir.str();
    std::string question = Cp("  Umgebungsvariablen setzen ? [J/N]  ");
    question += MarkBlueGrey;
    uint8_t answer =
        UpperCaseGerman(MessageBox(tui, 11, question, "", "", 0, 0, c.ColMagenta, false, 0));
    // N skips only the setting in memory; the question about AUTOEXEC.BAT follows in either case.
    if (answer != 'N') {
        EnvironmentRecord master = FindMasterEnvironment(run.Launch);
        const std::size_t freeBytes = EnvFreeBytes(master);
        const std::size_t size = master.Size();
        const std::string cnf = JoinPath(dir, "KOLLIX.CNF");
        const std::string rou = JoinPath(dir, "KOLLIX.ROU");
        const std::string col = JoinPath(dir, "KOLLIX.COL");
        // The 18 equals the characters of RCNF=, RROU=, RCOL= and FF= (5 + 5 + 5 + 3). With
        // C:\KXPAKET and the drives CDE the sum is 3 + 3 * 21 + 18 = 84. The four count in full
        // even if they are set already.
        const std::size_t need =
            run.DriveLetters.size() + col.size() + rou.size() + cnf.size() + 18;
        if (need < freeBytes) {
            const std::pair<const char*, std::string> vars[] = {
                {"RCNF", cnf}, {"RROU", rou}, {"RCOL", col}, {"FF", run.DriveLetters.str()}};
            for (const auto& [name, value] : vars) {
                // Setting can still fail after the estimate. The message then shows the numbers
                // taken before the loop, and the remaining variables are tried all the same.
                if (!SetEnvVar(run.Launch, master, name, value))
                    EnvSpaceMessage(run, need, freeBytes, size);
            }
        } else {
            EnvSpaceMessage(run, need, freeBytes, size);
        }
    }

    std::string title = "Datei AUTOEXEC.BAT anpassen ? [J/N]";
    title += MarkBlueGrey;
    std::string line = Cp(" (Eingabe von [K] fügt Änderungen nur als Kommentar ein) ");
    line += MarkBlueGrey;
    answer = UpperCaseGerman(MessageBox(tui, 11, title, line, "", 0, 0, c.ColMagenta, false, 0));
    // Unlike the first question, this one also takes Esc, F10 and the right mouse button as a no.
    if (answer == 'N' || StopKey(answer))
        return;
    const std::string prefix = answer == 'K' ? "REM " : "";
    ChangeSystemFile(run, "AUTOEXEC.BAT", "AUTOEXEC.OLD",
                     AutoexecLines(prefix, dir, run.DriveLetters, run.RamDiskLetter));
}

void SetupExitHandler(SetupRun& run) {
    if (!run.Pc.ConsoleOpen())
        return;
    Toolkit& tk = run.Tk();
    // After a confirmed dialog Run has closed the main window itself; after F10 or Esc it is still
    // open here. The count is tested on each turn, so no window is closed that is not there.
    for (int i = 0; i < 3 && tk.OpenWindowCount() > 0; ++i) tk.CloseWindow();
    if (run.Setup.Reboot) {
        // The disk caches' commit calls (SMARTDRV 4A10h, the second cache's DF02h) have
        // nothing to write back on the virtual PC: its files are the host's.
        std::string line = Cp("  ■■■ Führe Warmstart durch. Bitte warten...  ■■■   ");
        line += MarkBlink;
        MessageBox(run.Dialogs(), 12, line, "", "", run.Colours.ColYellow, White,
                   run.Colours.ColRed, false, 5000);
        // The restart ends the virtual PC's session; the host is never restarted. The master
        // environment keeps what was set, as the next start of a program finds it.
        tk.SetTextAttr(DefaultAttr);
        tk.ResetTextWindow();
        tk.ClrScr();
        tk.WriteLn(Cp("Warmstart: Die Sitzung des virtuellen PCs ist beendet."));
        tk.WriteLn(Cp("Der Rechner selbst wird nicht neu gestartet; die Änderungen gelten"));
        tk.WriteLn(Cp("ab dem nächsten Programmstart."));
        tk.SetCursorShape(CursorShape::Normal);
        return;
    }
    tk.SetCursorShape(CursorShape::Normal);
    tk.SetTextAttr(DefaultAttr);
}

}  // namespace kx::setup
