// SPW's main block: arguments, the readable test, the disk type, full and quick format, the
// delete mode, its windows and the disk error window.
#include "spw/spw.h"

#include <cstdio>

#include "platform/bios/disk_bios.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"
#include "spw/disk_format.h"

namespace kx::spw {
namespace {

// Runs SPW from the command tail to the finished disk. Run picks the drive and switches, then
// takes one of three ways: DeleteAll through DOS, or FullFormat or QuickFormat through the BIOS.
// Both formats end in WriteSystemArea; only the full one formats tracks and, on request, verifies
// them, collecting bad clusters in the FatBuffer that is written last. Each way opens the work
// window and closes it again, while Run's EndHandler resets the drive and brings the cursor back.
constexpr int LightGrey = 7;
constexpr int LightRed = 12;
constexpr int White = 15;

std::string Right(uint64_t n, int width) {
    std::string s = std::to_string(n);
    // The size test also keeps the unsigned subtraction from wrapping; a number wider than the
    // field is shown whole.
    return s.size() < static_cast<std::size_t>(width) ? std::string(width - s.size(), ' ') + s : s;
}

// Splits at blanks and tabs and never yields an empty word, which is why Run may look at
// args[0][0].
std::vector<std::string> SplitTail(std::string_view tail) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < tail.size()) {
        while (at < tail.size() && (tail[at] == ' ' || tail[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < tail.size() && tail[end] != ' ' && tail[end] != '\t') ++end;
        if (end > at)
            words.emplace_back(tail.substr(at, end - at));
        at = end;
    }
    return words;
}

// Holds one run of the program. The drive is kept twice: letter_ for calls to DOS, drive_ (0 or 1)
// for calls to the BIOS. Both are set in Run before any disk work.
class Spw {
  public:
    // On a mono screen the colours turn into black, light grey and bright white, so code that
    // draws should use these fields for blue, red, yellow and light red.
    explicit Spw(VirtualPc& pc) : pc_(pc), tk_(pc.Tk()), dos_(pc.GetDos()), bios_(pc.Floppies()) {
        bool mono = pc.Profile().video == VideoKind::Mono;
        blue_ = mono ? 0 : 1;
        red_ = mono ? 7 : 4;
        yellow_ = mono ? 15 : 14;
        lightRed_ = mono ? 15 : LightRed;
    }

    int Run() {
        std::vector<std::string> args = SplitTail(pc_.Start().commandTail);
        if (args.empty() || args.size() > 5) {
            StartupError({Cp("Syntax : SPW Lw [/4|/7] [/P] [/K|/D]")});
            return 0;
        }
        // However the program ends, the drive is reset and the cursor comes back.
        pc_.GetConsole().SetEndHandler([this](int) { EndHandler(); });
        // Only the first character of the first word counts, so "a", "A:" and "A:\" all choose
        // drive A.
        letter_ = static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(args[0][0])));
        if (letter_ != 'A' && letter_ != 'B') {
            StartupError({Cp("Es werden nur die Floppylaufwerke"), Cp("A: und B: unterstützt.")});
            // drive_ is still 0 here, so the reset goes to the first drive.
            EndHandler();
            return 0;
        }
        drive_ = letter_ - 'A';
        // Switches are read from the second word on; one joined to the drive letter is not seen.
        SpwSwitches sw = ParseSwitches(std::vector<std::string>(args.begin() + 1, args.end()));
        bool full = true;
        // /D empties a readable disk and ends the run. A disk that cannot be read has no files to
        // reach, so the run goes on below with full still true and formats it.
        if (sw.erase) {
            if (Readable()) {
                DeleteAll();
                EndHandler();
                return 0;
            }
        }
        // The switches override the type of the drive, and /4 wins over /7 when both are given. A
        // type of 0 that no switch replaced ends in the error message.
        int type = DeviceDiskType();
        if (sw.size360)
            type = 1;
        else if (sw.size720)
            type = 3;
        if (!TypeInfo(type)) {
            StartupError({Cp("Disk unformatiert oder Laufwerk nicht bereit!")});
            EndHandler();
            return 0;
        }
        // Without /K or /D the disk itself decides: a readable one gets the quick format, any
        // other the full one. /P has an effect only in the full format.
        if (!sw.erase && !sw.full)
            full = !Readable();
        AbsoluteRead();
        if (full)
            FullFormat(type, sw.verify);
        else
            QuickFormat(type);
        AbsoluteRead();
        EndHandler();
        return 0;
    }

  private:
    void EndHandler() {
        bios_.Reset(drive_);
        tk_.SetCursorShape(CursorShape::Normal);
    }

    // The drive parameter block answers for a disk DOS can read; else, for a local drive, a
    // BIOS verify of track 0, head 1, sector 1 decides, its last of three tries.
    bool Readable() {
        Drive* drive = dos_.GetDrive(letter_);
        if (!drive)
            return false;
        if (drive->CheckReady() == DosOk)
            return true;
        uint8_t status = 0;
        // The loop runs all three times, even after a success, and the last status counts: 6, 0, 0
        // passes as readable.
        for (int attempt = 0; attempt < 3; ++attempt) status = bios_.Verify(drive_, 0, 1, 1, 1);
        if (status != 0)
            bios_.Reset(drive_);
        return status == 0;
    }

    // The drive type DOS reports in its device parameters.
    int DeviceDiskType() {
        if (!dos_.DriveExists(letter_))
            return 0;
        FloppyUnit* unit = pc_.Floppies().ForLetter(dos_.PhysicalDrive(letter_));
        // Translates DOS device type numbers into the table's 1 to 4. A missing unit becomes -1
        // and so ends as 0, which Run reports as an error.
        switch (unit ? DosDeviceType(unit->DriveKb()) : -1) {
            case 0:
                return 1;
            case 1:
                return 2;
            case 2:
                return 3;
            case 7:
                return 4;
            default:
                return 0;
        }
    }

    // DOS reads the boot sector, so it takes note of what the disk now is.
    void AbsoluteRead() {
        // Called for its effect on DOS; the result does not matter here.
        if (Drive* drive = dos_.GetDrive(letter_))
            drive->CheckReady();
    }

    // A timed pause: what the screen shows then goes into the dump, as at a wait for a key.
    void Pause(int ms) {
        pc_.GetConsole().AppendDump();
        tk_.Delay(ms);
    }

    void StartupError(const std::vector<std::string>& lines) {
        // The key prompt sits on the bottom border, so two lines of text (rows 11 and 12) need a
        // window one row taller.
        int bottom = lines.size() > 1 ? 14 : 13;
        tk_.OpenWindow(15, 9, 65, bottom, yellow_, red_, 2);
        tk_.WriteCentred(9, 17, 63, MakeAttr(blue_, LightGrey), " Spurwerk 6.00 ");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Bit 0x80 of a text attribute makes the characters blink.
            tk_.WriteCentred(11 + static_cast<int>(i), 16, 64,
                             static_cast<uint8_t>(MakeAttr(yellow_, red_) | 0x80), lines[i]);
        }
        tk_.WriteCentred(bottom, 16, 64, MakeAttr(blue_, LightGrey), Cp("Bitte Taste drücken..."));
        tk_.ReadKey();
        tk_.CloseWindow();
    }

    // Whoever opens this window has to close it. The early exits do so through Stop; the normal
    // ends close it themselves and leave the cursor to EndHandler.
    void OpenWorkWindow() {
        tk_.OpenWindow(24, 9, 56, 15, yellow_, blue_, 1);
        tk_.SetCursorShape(CursorShape::Hidden);
    }

    // Shows a disk error over the work window; true when the user wants another try.
    bool DiskError(uint8_t code, bool question) {
        // Covers exactly the work window and is closed before returning, so a following Stop
        // closes the work window and not this one.
        tk_.OpenWindow(24, 9, 56, 15, yellow_, blue_, 1);
        tk_.WriteCentred(11, 26, 55, static_cast<uint8_t>(MakeAttr(lightRed_, blue_) | 0x80),
                         DiskErrorText(code));
        tk_.Tone(440, 125);
        bool again = false;
        if (question) {
            tk_.WriteText(28, 14, White, blue_, "A)bbrechen or N)ochmal ?");
            for (;;) {
                // Other keys are ignored; 27 is Esc and counts as A.
                uint8_t key = tk_.ReadKey();
                if (key == 'A' || key == 'a' || key == 27)
                    break;
                if (key == 'N' || key == 'n') {
                    again = true;
                    break;
                }
            }
        } else {
            // The literal is split because a hex escape takes every hex digit that follows: the
            // "c" of "cken" would become part of \x81.
            tk_.WriteCentred(14, 25, 55, MakeAttr(blue_, LightGrey),
                             "Taste dr\x81"
                             "cken ...");
            tk_.ReadKey();
        }
        tk_.CloseWindow();
        return again;
    }

    // Stopping: the work window goes, the cursor comes back.
    void Stop() {
        tk_.CloseWindow();
        tk_.SetCursorShape(CursorShape::Normal);
        tk_.SetTextAttr(0x07);
    }

    // Tries a BIOS call three times with a reset after each failure; the last status.
    template <class Call>
    uint8_t ThreeTries(Call call) {
        // The reset also follows the third failure, so the next call starts from a reset drive.
        uint8_t status = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            status = call();
            if (status == 0)
                break;
            bios_.Reset(drive_);
        }
        return status;
    }

    // The order matters: type and drive are checked before the table is used, the BIOS is set up
    // for the format, the tracks are formatted and verified, and the system area comes last
    // because the FAT must already hold every bad cluster.
    void FullFormat(int type, bool verify) {
        OpenWorkWindow();
        if (uint8_t err = CheckTypeAndDrive(type, drive_)) {
            DiskError(err, false);
            return Stop();
        }
        const DiskTypeInfo& t = *TypeInfo(type);
        if (auto* table = bios_.DisketteParameters())
            AdjustParameterTable(*table, type);
        tk_.WriteText(30, 11, yellow_, blue_, "Diskette formatieren:");
        FatBuffer fat(type);
        if (dos_.DosVersion().major >= 3) {
            // The BIOS wants a number for the pairing of disk and drive: 3 is 1.2 MB, 4 is 720 KB
            // and also serves 1.44 MB. For a 360 KB disk it depends on the drive: 1 without a
            // change line, 2 with one. GetDiskType answers with these same two numbers, so its
            // result is passed on.
            uint8_t dasd = type == 2 ? 3 : 4;
            if (type == 1) {
                uint8_t kind = bios_.GetDiskType(drive_);
                if (kind != 1 && kind != 2) {
                    DiskError(ErrMediaType, false);
                    return Stop();
                }
                dasd = kind;
            }
            bios_.SetDasdType(drive_, dasd);
            // A drive that cannot write this format (a 360 KB disk in a 1.44 MB drive) refuses
            // the media type; formatting on would leave a disk no drive here reads.
            if (bios_.SetMediaType(drive_, t.lastTrack, t.sectorsPerTrack) ==
                BiosMediaUnsupported) {
                DiskError(ErrMediaType, false);
                return Stop();
            }
        }
        bios_.Reset(drive_);
        // lastTrack is itself a track: 39 means 40 tracks, 0 to 39.
        for (int track = 0; track <= t.lastTrack; ++track) {
            tk_.WriteText(31, 13, White, blue_, "Formatiere  Spur " + Right(track, 2));
            for (int head = 0; head < 2; ++head) {
                // The fields carry track and head numbers, so each side needs its own set.
                std::vector<uint8_t> fields = AddressFields(type, track, head);
                // Each N from the user gives three fresh tries on the same side; A leaves the disk
                // partly formatted, without a new system area.
                for (;;) {
                    uint8_t status = ThreeTries([&] {
                        return bios_.FormatTrack(drive_, track, head, t.sectorsPerTrack,
                                                 fields.data());
                    });
                    if (status == 0)
                        break;
                    if (!DiskError(status, true))
                        return Stop();
                }
            }
            // Both sides of a track are formatted before it is verified.
            if (verify && !VerifyTrack(type, track, fat))
                return Stop();
        }
        tk_.WriteText(31, 13, White, blue_, "Schreibe FAT-Info...");
        if (uint8_t err = WriteSystemArea(bios_, type, drive_, fat)) {
            DiskError(err, false);
            return Stop();
        }
        // The summary: what DOS now finds on the disk.
        tk_.FillArea(25, 10, 55, 14, ' ', MakeAttr(White, blue_));
        auto space = dos_.FreeSpace(letter_);
        // Counts whole clusters: one bad cluster on a 360 KB disk is 2 sectors, shown as 1024
        // bytes.
        uint64_t bad = uint64_t{fat.BadSectors()} * 512;
        tk_.WriteText(29, 11, White, blue_, Right(space.value.totalBytes, 7) + " Bytes total    ");
        tk_.WriteText(29, 12, White, blue_, Right(bad, 7) + " davon schlecht ");
        tk_.WriteText(29, 13, White, blue_,
                      Right(space.value.freeBytes, 7) + Cp(" Bytes verfügbar"));
        tk_.SetCursorPos(29, 15);
        Pause(2500);
        tk_.CloseWindow();
    }

    // False when the format has to stop.
    bool VerifyTrack(int type, int track, FatBuffer& fat) {
        const DiskTypeInfo& t = *TypeInfo(type);
        tk_.WriteText(31, 13, White, blue_, "Verifiziere Spur " + Right(track, 2));
        // A whole side is verified in one call. Only when that fails are its sectors tried singly,
        // to find which ones to mark; if each of them then passes, nothing is marked.
        for (int head = 0; head < 2; ++head) {
            if (ThreeTries(
                    [&] { return bios_.Verify(drive_, track, head, 1, t.sectorsPerTrack); }) == 0) {
                continue;
            }
            // Boot sector, FATs and root directory lie on this track and cannot be moved, so a
            // fault here cannot be handled by marking clusters.
            if (track == 0) {
                DiskError(ErrDisk, false);
                return false;
            }
            for (int sector = 1; sector <= t.sectorsPerTrack; ++sector) {
                if (ThreeTries([&] { return bios_.Verify(drive_, track, head, sector, 1); }) == 0)
                    continue;
                fat.MarkBadSector(track, head, sector);
                tk_.WriteText(28, 15, lightRed_, blue_,
                              " Schlechte Sektoren:" + Right(fat.BadSectors(), 5));
                // The limit itself is still allowed. On a 360 KB disk the count grows by 2, so 500
                // goes on and 502 stops.
                if (fat.BadSectors() > t.badSectorLimit) {
                    DiskError(ErrTooManyBad, false);
                    return false;
                }
            }
        }
        return true;
    }

    // Writes only the system area. The FAT is a new one with no cluster marked, and the data
    // sectors keep their contents, though no directory entry leads to them any more.
    void QuickFormat(int type) {
        OpenWorkWindow();
        if (uint8_t err = CheckTypeAndDrive(type, drive_)) {
            DiskError(err, false);
            return Stop();
        }
        tk_.WriteText(31, 11, yellow_, blue_, Cp("Diskette löschen:"));
        FatBuffer fat(type);
        tk_.WriteText(31, 13, White, blue_, "Schreibe FAT-Info...");
        Pause(1500);
        if (uint8_t err = WriteSystemArea(bios_, type, drive_, fat)) {
            DiskError(err, false);
            return Stop();
        }
        tk_.CloseWindow();
    }

    void DeleteAll() {
        OpenWorkWindow();
        tk_.WriteText(30, 11, yellow_, blue_, Cp("Dateien löschen:"));
        tk_.WriteText(29, 13, White, blue_, Cp("Lösche auf Laufwerk ") + letter_ + ":");
        std::string root = std::string(1, letter_) + ":\\";
        // DOS does not remove a current directory, so the drive is moved to its root first and the
        // old path kept for afterwards.
        auto previous = dos_.CurrentDirectoryPath(letter_);
        dos_.ChangeDirectory(root);
        DeleteTree(root, 0);
        Pause(1500);
        if (previous.ok())
            dos_.ChangeDirectory(previous.value);
        tk_.CloseWindow();
    }

    // Depth first: subdirectories are emptied and removed, then every other entry loses its
    // attributes and goes. What DOS refuses to delete stays.
    void DeleteTree(const std::string& dir, int depth) {
        // All names are collected before anything is deleted, so the search does not run over a
        // directory that is changing. dir has to end in a backslash, since names are simply
        // appended to it.
        std::vector<std::string> subdirs, files;
        FindData f;
        const uint8_t all = AttrHidden | AttrSystem | AttrDirectory | AttrReadOnly | AttrArchive;
        for (DosError e = dos_.FindFirst(dir + "*.*", all, f); e == DosOk; e = dos_.FindNext(f)) {
            // Skips "." and ".."; following them would lead back into the same directory or its
            // parent.
            if (f.name.empty() || f.name[0] == '.')
                continue;
            ((f.attributes & AttrDirectory) ? subdirs : files).push_back(f.name);
        }
        // A directory deeper than a DOS path can name cannot be entered anyway.
        for (const std::string& sub : subdirs) {
            std::string path = dir + sub;
            dos_.SetAttributes(path, 0);
            // Past this depth a directory is not entered, and the removal below works only if it
            // is empty.
            if (depth < 32)
                DeleteTree(path + "\\", depth + 1);
            // DOS removes only empty directories, hence the recursion first. If a file inside
            // could not be deleted, its directory stays too.
            dos_.RemoveDirectory(path);
        }
        for (const std::string& file : files) {
            std::string path = dir + file;
            // DOS refuses to delete a read-only file, so the attributes are cleared first.
            dos_.SetAttributes(path, 0);
            dos_.Delete(path);
        }
    }

    VirtualPc& pc_;
    Toolkit& tk_;
    Dos& dos_;
    DiskBios bios_;
    char letter_ = 'A';
    int drive_ = 0;
    int blue_ = 1, red_ = 4, yellow_ = 14, lightRed_ = LightRed;
};

}  // namespace

// Switches only add up: once a word has set one, no later word clears it.
SpwSwitches ParseSwitches(const std::vector<std::string>& args) {
    SpwSwitches sw;
    for (const std::string& arg : args) {
        // "/K/P" is two switches in one word; each is cut to 3 characters on its own.
        std::size_t at = 0;
        while (at < arg.size()) {
            // Searching from at + 1 steps over the slash the word starts with; from at it would
            // find that slash again and never advance. "/K/P" gives "/K", then "/P" from position
            // 2.
            std::size_t next = arg.find('/', at + 1);
            std::string word = arg.substr(at, next == std::string::npos ? next : next - at);
            // Letters after the third character do not count: "/VERD" is read as "/VE" and sets
            // nothing.
            std::string s = UpperCaseGerman(word.substr(0, 3));
            auto has = [&](char c) { return s.find(c) != std::string::npos; };
            sw.size360 = sw.size360 || has('4');
            sw.size720 = sw.size720 || has('7');
            sw.verify = sw.verify || has('P');
            sw.full = sw.full || has('K');
            sw.erase = sw.erase || has('D');
            at = next == std::string::npos ? arg.size() : next;
        }
    }
    return sw;
}

// The numbers from 251 up must match the Err constants in disk_format.h; the lower ones are BIOS
// statuses. Any other code, 0 included, gives the text for an unknown error.
std::string DiskErrorText(uint8_t code) {
    const char* text;
    switch (code) {
        case 1:
            text = "Ungültiges Laufwerk";
            break;
        case 2:
            text = "Falsche Addressmarke";
            break;
        case 3:
            text = "Schreibschutzfehler";
            break;
        case 4:
            text = "Schlechter Sektor";
            break;
        case 8:
            text = "DMA-Fehler";
            break;
        case 16:
            text = "Schlechter CRC-Check";
            break;
        case 32:
            text = "Controller-Fehlfunktion";
            break;
        case 64:
            text = "Fehler bei Sektorsuche";
            break;
        case 128:
            text = "Laufwerk nicht bereit";
            break;
        case 251:
            text = "Ungültiger Mediumtyp";
            break;
        case 252:
            text = "Zu viele schlechte Sektoren";
            break;
        case 253:
            text = "Diskettenfehler";
            break;
        case 254:
            text = "Laufwerkstyp nicht in 1..4";
            break;
        case 255:
            text = "Laufwerk nicht 0 oder 1";
            break;
        default:
            text = "Unbekannter Fehler";
            break;
    }
    return Cp(text) + "!";
}

int SpwMain(VirtualPc& pc) {
    return Spw(pc).Run();
}

}  // namespace kx::spw
