// The standard runner of RAR command lines and the archive, extract and delete commands.
#include "raropts/rar_command.h"

#include "core/startup.h"
#include "launch/dos_errors.h"
#include "platform/text/cp437.h"
#include "tui/message_box.h"

namespace kx {

// Builds RAR command lines from the settings, runs them in the right directory and puts the former
// directory back. ArchiveCommand enters the selected directory, lets PasswordProbe ask for a
// password if needed, and hands letter, archive, file specification and password switch to
// RunRarCommand. That adds program name and standard tail, and may enter the source directory on
// top. The switches travel in the shared state, so they must be set before the run and may be
// reset only after it. If the current directory cannot be read, dir_ stays empty and Restore does
// nothing.
DirectoryReturn::DirectoryReturn(Dos& dos) : dos_(dos) {
    if (auto cwd = dos.CurrentDirectoryPath(); cwd.ok())
        dir_ = cwd.value;
}

void DirectoryReturn::Restore() {
    if (dir_.empty())
        return;
    EnterDirectory(dos_, dir_);
    // Emptied so that the destructor does not change directory again after an explicit Restore.
    dir_.clear();
}

DosError EnterDirectory(Dos& dos, std::string_view path) {
    // DOS changes the directory of the drive named; the program means that drive as well.
    if (DosError e = dos.ChangeDirectory(path))
        return e;
    // For "D:\DATA" the first call sets the directory on D: and this one makes D: current. A path
    // without a drive letter leaves the drive alone, and so does a failed directory change.
    if (path.size() >= 2 && path[1] == ':')
        return dos.SetCurrentDrive(
            static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(path[0]))));
    return DosOk;
}

std::string StandardTail(const KollixState& k) {
    std::string tail = " ";
    tail += k.State.SolidSwitch.view();
    tail += " ";
    tail += k.State.SfxSwitch.view();
    tail += " ";
    tail += k.State.CompressionSwitch.view();
    // No blank is added before this switch because it brings its own, as in " -r"; when empty it
    // leaves no gap.
    tail += k.Settings.SubdirSwitch.view();
    tail += " -w";
    tail += k.State.RarWorkDir.view();
    return tail;
}

std::string MaskPassword(std::string_view line, std::string_view password) {
    std::string out(line);
    if (!password.empty()) {
        // The asked password first: it may hold blanks.
        std::string marker = " -p";
        marker += password;
        // The three characters of " -p" are kept and the rest is overwritten at equal length, so
        // positions stay valid. With the password "my key", " -pmy key" becomes " -p******"; the
        // second pass alone would stop at the blank and show "key".
        for (std::size_t at = out.find(marker); at != std::string::npos;
             at = out.find(marker, at + marker.size()))
            out.replace(at + 3, password.size(), password.size(), '*');
    }
    // A -p the user typed into the file specification reaches RAR as a password as well.
    return MaskRarVariable(out);
}

std::string MaskRarVariable(std::string_view value) {
    std::string out(value);
    // Written as i + 1 < size, the test also holds for an empty string, where size - 1 would wrap
    // round.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] != '-' || (out[i + 1] != 'p' && out[i + 1] != 'P'))
            continue;
        // A "-p" inside a word is no switch: "my-pics" stays as it is, while "-s -pabc" becomes
        // "-s -p***".
        if (i > 0 && out[i - 1] != ' ')
            continue;
        for (std::size_t j = i + 2; j < out.size() && out[j] != ' '; ++j) out[j] = '*';
    }
    return out;
}

void RunRarCommand(Kollix& kx, std::string_view commandText) {
    KollixState& k = kx.K;
    Dos& dos = kx.Dos_;
    Toolkit& tk = kx.Tk();
    // Declared at function level so that the directory is put back on every return, including the
    // one after a failed change or an abort in the report.
    std::optional<DirectoryReturn> back;
    if (!k.Settings.SourceDir.empty()) {
        back.emplace(dos);
        if (DosError e = EnterDirectory(dos, k.Settings.SourceDir.view())) {
            ShowDosError(kx.Dialogs(), e);
            return;
        }
    }
    std::string line(k.RarExe.view());
    line += " ";
    line += commandText;
    line += StandardTail(k);
    if (k.Switches.Debug) {
        tk.WriteLn(Cp("\r\nEs wird versucht, folgenden RAR-Befehl auszuführen: \r\n"));
        std::string_view sw = kx.Rar.PasswordSwitch.view();
        // substr(3) drops the " -p" and leaves the bare password for masking. PasswordSwitch must
        // therefore still be set here; ArchiveCommand clears it after this call.
        tk.WriteLn(MaskPassword(line, sw.size() > 3 ? sw.substr(3) : std::string_view()) + "\r\n");
        std::string value = kx.Launch.Environment.Get("RAR").value_or("");
        tk.WriteLn(Cp("Die Umgebungsvariable \"RAR\" hat den Wert: ") + MaskRarVariable(value));
        tk.WriteLn(Cp("\r\nBitte Taste drücken... ([Esc] = Abbruch)\r\n"));
        if (IsAbortKey(tk.ReadKeyNoMove()))
            return;
    }
    RunProgram(kx.Launch, line, k.Switches.SwapAllowed, k.Switches.SwapMode);
    if (k.Switches.Debug) {
        tk.WriteLn(Cp("\r\nDie Länge der Kommandozeile betrug ") +
                   std::to_string(kx.Launch.CommandLength) + " Zeichen.\r\n");
        tk.WriteLn("\r\nRAR hat folgenden Fehlercode ausgegeben: " +
                   std::to_string(kx.Launch.LaunchError) + "\r\n");
        tk.WriteLn(Cp("\r\nBitte Taste drücken...\r\n"));
        tk.ReadKeyNoMove();
    }
}

void ArchiveCommand(Kollix& kx, char letter) {
    KollixState& k = kx.K;
    RarRecord& rar = kx.Rar;
    if (k.RarExeMissing) {
        ShowFileNotFound(kx.Dialogs(), "RAR.EXE");
        return;
    }
    const bool extract = letter == 'x' || letter == 'e';
    const bool archive = letter != 'd' && !extract;

    std::optional<DirectoryReturn> back;
    if (!rar.SelectedDir.empty()) {
        // Marked files were picked from one directory, so archiving or deleting them must not
        // descend into subdirectories. A whole-directory selection keeps its " -r".
        if (!extract && !rar.SelectionWithSubdirs)
            k.Settings.SubdirSwitch.clear();
        back.emplace(kx.Dos_);
        if (DosError e = EnterDirectory(kx.Dos_, rar.SelectedDir.view())) {
            ShowDosError(kx.Dialogs(), e);
            rar.SelectedDir.clear();
            return;
        }
    }

    std::string archiveFile(k.Settings.ArchiveName.view());
    archiveFile += ".";
    archiveFile += k.State.ArchiveExt.view();

    const bool passwordMode = k.State.PasswordMode;
    bool goOn = PasswordProbe(kx, archiveFile, [&](bool encrypted) {
        // Archiving asks in password mode alone, extracting also when an encrypted entry was
        // found. For 'd' both halves are false, so deleting does not ask.
        return (passwordMode && (archive || extract)) || ((passwordMode || encrypted) && extract);
    });
    // StandardTail reads SfxSwitch from the state, so it is emptied there for extracting and
    // deleting. The saved value is put back below whether or not RAR ran.
    Text<79> sfx = k.State.SfxSwitch;
    if (!archive)
        k.State.SfxSwitch.clear();

    if (goOn) {
        PrepareOutputScreen(kx);
        // The virus test around the command joins here with the scanner.
        std::string command(1, letter);
        command += " ";
        command += archiveFile;
        command += " ";
        command += k.Settings.FileSpec.view();
        // The switch starts with its own blank, giving for example "x A.RAR *.* -pabc".
        command += rar.PasswordSwitch.view();
        RunRarCommand(kx, command);
        k.State.PasswordMode = passwordMode;
        WaitKeyOrSaver(kx, kx.Colours[ColourItem::MenuBar].Foreground,
                       kx.Colours[ColourItem::MenuBar].Background, 0);
    }
    rar.PasswordSwitch.clear();
    k.State.SfxSwitch = sfx;
    back.reset();
    rar.SelectedDir.clear();
}

}  // namespace kx
