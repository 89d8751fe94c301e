// KOLLIX.CNF on the PC: the reader with its defaults, the writer, and the RAR variable.
#include "config/main_config.h"

#include "core/kollix.h"
#include "launch/dos_environment.h"
#include "launch/dos_errors.h"
#include "platform/text/cp437.h"
#include "tools/file_ops.h"
#include "tui/message_box.h"
#include "tui/text_file.h"

namespace kx {

namespace {

// Reads the main configuration into the settings, or sets defaults when the file is missing,
// writes it back, and hands the RAR variable to the environment. On a read the order matters: the
// parsed lines are finished, the restore values taken from the result, an empty RAR variable
// filled from the environment, and only then its switches applied. The default path ends after the
// restore values and does not pass through ApplyRarVariable.
constexpr uint8_t BlinkBit = 0x80;
constexpr int WaitAfterWriteMs = 500;
constexpr int MissingNoticeMs = 1000;

std::string_view NameOf(std::string_view path) {
    std::size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void RecordRestoreValues(Kollix& kx) {
    const SettingsRecord& s = kx.K.Settings;
    ConfigRestoreValues& r = kx.Restore;
    r.ArchiveDir = s.ArchiveDir;
    r.Printer = s.Printer;
    r.Editor = s.Editor;
    r.Lister = s.Lister;
    r.Scanner = s.Scanner;
    r.ArchiveName = s.ArchiveName;
    r.FileSpec = s.FileSpec;
    r.SourceDir = s.SourceDir;
}

void SetDefaults(KollixState& k) {
    SettingsRecord& s = k.Settings;
    // Must come before ArchiveName, which is joined from it.
    s.ArchiveDir = k.ProgramDir;
    s.Lister = "LIST.COM";
    // In the archive directory, as a name read from the file would be: a bare name would put
    // the archive into whatever directory is current and archive it into itself.
    s.ArchiveName = JoinPath(s.ArchiveDir.view(), "NAMENLOS");
    s.FileSpec = "*.*";
    s.SourceDir.clear();
    s.Editor = "ZMEDIT.COM";
    s.Scanner = "F-PROT.EXE";
    s.ScannerParams = "C:";
    s.Printer = "LPT1";
    s.RarVariable.clear();
    k.State.RarWorkDir = k.TempDir;
    s.SubdirSwitch.clear();
    // The port of LPT1, set directly because the default path does not pass through
    // ApplyPrinterRule.
    s.PrinterPort = 0;
}

}  // namespace

void ReadConfig(Kollix& kx, bool offerChoice) {
    KollixState& k = kx.K;
    Dos& dos = kx.Dos_;
    Toolkit& tk = kx.Tk();
    if (offerChoice) {
        // An aborted or empty pick reads the current file again.
        std::string picked;
        if (kx.PickFile && kx.PickFile(JoinPath(k.ProgramDir, "*.CNF"), picked) && !picked.empty())
            k.ConfigFile = picked;
    }
    if (!FileExists(dos, k.ConfigFile)) {
        tk.TextScreen().Clear(DefaultAttr);
        tk.WriteCentred(12, 1, ScreenColumns, MakeAttr(12, 0),
                        Cp("■■■ Konfigurationsdatei nicht gefunden! Benutze "
                           "Standardeinstellungen. ■■■"));
        k.ConfigMissing = true;
        tk.ReadKeyTimeout(MissingNoticeMs);
        SetDefaults(k);
        RecordRestoreValues(kx);
        return;
    }
    k.ConfigMissing = false;
    auto lines = ReadTextLines(dos, k.ConfigFile);
    ParseConfigLines(lines.value, k.Settings, k.State);
    FinishConfigRead(k.Settings);
    RecordRestoreValues(kx);
    // A value in the file wins over the environment. One taken from the environment becomes part
    // of the settings, so the next WriteConfig saves what ApplyRarVariable leaves of it.
    if (k.Settings.RarVariable.empty())
        k.Settings.RarVariable = kx.Pc.Environment().Get("RAR").value_or("");
    ApplyRarVariable(kx);
}

void WriteConfig(Kollix& kx) {
    KollixState& k = kx.K;
    Toolkit& tk = kx.Tk();
    if (k.ConfigFile.empty())
        k.ConfigFile = JoinPath(k.ProgramDir, "KOLLIX.CNF");
    const BaseColours& c = k.Colours;
    tk.OpenWindow(15, 12, 65, 16, c.ColYellow, c.ColBlue, k.FrameStyle);
    std::string notice = Cp("■■■ Datei ");
    notice += NameOf(k.ConfigFile);
    notice += Cp(" wird geschrieben... ■■■");
    tk.WriteCentred(14, 17, 63, MakeAttr(15, c.ColBlue) | BlinkBit, notice);
    auto handle = kx.Dos_.Create(k.ConfigFile);
    if (!handle.ok()) {
        ShowDosError(kx.Dialogs(), handle.error);
        // The notice window is still open on this early return and has to be closed here.
        tk.CloseWindow();
        return;
    }
    std::string text;
    // ConfigFileLines gives its lines without line ends, so CR LF is added here.
    for (const std::string& line : ConfigFileLines(k.Settings, k.State)) text += line + "\r\n";
    auto written = kx.Dos_.Write(handle.value, text);
    // Closed before the result is tested, so the handle is released whether or not the write
    // succeeded.
    kx.Dos_.Close(handle.value);
    if (!written.ok())
        ShowDosError(kx.Dialogs(), written.error);
    tk.Delay(WaitAfterWriteMs);
    tk.CloseWindow();
}

void ApplyRarVariable(Kollix& kx) {
    KollixState& k = kx.K;
    // Comes first because it may take -r out of the variable: the environment then gets the text
    // without it, while SubdirSwitch carries the -r. If setting RAR fails, the switches already
    // taken stay in effect.
    ApplyRarSwitches(k);
    if (SetEnvVar(kx.Launch, kx.EnvCopy, "RAR", k.Settings.RarVariable.view()))
        return;
    std::string title = "Variable RAR konnte nicht gesetzt werden !";
    title += MarkBlink;
    MessageBox(kx.Dialogs(), 12, title, "  Wahrscheinlich ist zuwenig Platz im Environment.  ", "",
               15, k.Colours.ColYellow, k.Colours.ColRed, true, 0);
}

}  // namespace kx
