// KOLLIX.CNF as KXSETUP reads and writes it: the main configuration with a blank line between
// the entries, so a user who edits it by hand finds each key under its comment.
#include <string>

#include "kxsetup/setup.h"
#include "launch/dos_errors.h"
#include "platform/text/cp437.h"
#include "tui/message_box.h"
#include "tui/text_file.h"

namespace kx::setup {
namespace {

// Carries a SetupRecord to KOLLIX.CNF and back. ReadSetupConfig loads the lines and hands them to
// ParseSetupConfig, which fills the fields whose keys it meets; WriteSetupConfig asks first and
// then stores what SetupConfigLines builds from the same record. The keys stand as literals in
// both SetupConfigLines and ParseSetupConfig, so a key changed in one has to change in the other.
// Both directions go through ConfigPath, so InstallDir must be set before either is called.
std::string ConfigPath(const SetupRun& run) {
    return JoinPath(run.Setup.InstallDir, "KOLLIX.CNF");
}

}  // namespace

// The explanations need no comment sign: none of them begins with a key and its equals sign, so
// ParseSetupConfig passes over them when the file is read back.
std::vector<std::string> SetupConfigLines(const SetupRecord& s) {
    auto frame = [](const char* left, const char* right) {
        std::string line(11, ' ');
        line += Cp(left);
        // 46 dashes match the 46 characters between the bars of the title row, and the 11 blanks
        // above match its indent; a longer title needs a longer frame.
        for (int i = 0; i < 46; ++i) line += Cp("─");
        line += Cp(right);
        return line;
    };
    auto cat = [](const char* utf8, std::string_view value) {
        return Cp(utf8) + std::string(value);
    };
    return {
        frame("┌", "┐"),
        Cp("           │  Standardkonfigurationsdatei für KOLLIX.EXE  │"),
        frame("└", "┘"),
        "",
        Cp("Aufbau:  Schlüsselwort=Parameter"),
        "",
        Cp("Sollen bei Programmende automatisch alle Einstellungen gespeichert werden?"),
        cat("AUTOMATISCHES SICHERN=", s.AutoSave ? "JA" : "NEIN"),
        "",
        Cp("Pfad, in dem die Archive standardmäßig abgelegt werden sollen:"),
        cat("ARCHIVE=", s.ArchiveDir),
        "",
        Cp("Druckerschnittstelle (auch Dateinamen möglich):"),
        cat("DRUCKER=", s.Printer),
        "",
        Cp("Externer Texteditor:"),
        cat("EDITOR=", s.Editor),
        "",
        Cp("Listprogramm zur Anzeige von Dateien:"),
        cat("LISTER=", s.Lister),
        "",
        Cp("Virenscanner (empfohlen: F-Prot von Norrlund):"),
        cat("SCANNER=", s.Scanner),
        "",
        Cp("Nötige Parameter für Virenscanner:"),
        cat("SCANNER-PARAMETER=", s.ScannerParams),
        "",
        Cp("Default-Archivname (ohne Extension):"),
        cat("STARC=", s.ArchiveName),
        "",
        Cp("Default-Dateispezifikation (Wildcards erlaubt):"),
        cat("STFILES=", s.FileSpec),
        "",
        Cp("Quellpfad (s. Dokumentation):"),
        cat("STQUELL=", s.SourceDir),
        "",
        Cp("Unterverzeichnisse bei Archivierungen berücksichtigen (Switch -r):"),
        cat("UNTERVERZEICHNISSE=", s.SubdirSwitch.view() == " -r" ? "EIN" : "AUS"),
        "",
        Cp("Von RAR zu benutzende Umgebungsvariable \"RAR\":"),
        cat("VARIABLE=", s.RarVariable),
        "",
        Cp("RAR-Install-Sfx-Modul einbinden? (Möglich: Dateiname, z.B. IDOS.SFX)"),
        cat("INSTALL-SFX=", s.InstallSfxModule),
    };
}

// Reduces a device name to its bare form and leaves other texts alone: "prn:" becomes "PRN",
// "lpt1:" becomes "lpt1", "C:\OUT.TXT" stays as it is. The first three characters decide, in
// either case. An empty text comes back empty.
std::string ApplyPrinterRule(std::string_view printer) {
    std::string head = UpperCaseGerman(printer.substr(0, 3));
    if (head == "PRN")
        return "PRN";
    if (head == "LPT")
        return std::string(printer.substr(0, 4));
    return std::string(printer);
}

void ParseSetupConfig(const std::vector<std::string>& lines, std::string_view rarEnv,
                      SetupRecord& s) {
    bool rarVariableSeen = false;
    for (const std::string& raw : lines) {
        // A line counts with its first 127 characters, as the reader's text holds them.
        std::string line(TrimBlanks(std::string_view(raw).substr(0, 127)));
        // Keys are compared in upper case, but the value is cut from the untouched line, so a path
        // keeps its spelling. This relies on UpperCaseGerman keeping the length of the text.
        std::string upper = UpperCaseGerman(line);
        auto value = [&](std::string_view key) -> std::optional<std::string> {
            // The equals sign is part of the key, so "SCANNER-PARAMETER=" does not match
            // "SCANNER=" and the branches below may stand in any order.
            if (upper.compare(0, key.size(), key) != 0)
                return std::nullopt;
            return line.substr(key.size());
        };
        if (auto v = value("ARCHIVE=")) {
            s.ArchiveDir = *v;
        } else if (auto v = value("DRUCKER=")) {
            s.Printer = *v;
        } else if (auto v = value("EDITOR=")) {
            s.Editor = *v;
        } else if (auto v = value("LISTER=")) {
            s.Lister = *v;
        } else if (auto v = value("SCANNER=")) {
            s.Scanner = *v;
        } else if (auto v = value("SCANNER-PARAMETER=")) {
            s.ScannerParams = *v;
        } else if (auto v = value("STARC=")) {
            s.ArchiveName = *v;
        } else if (auto v = value("STFILES=")) {
            s.FileSpec = *v;
        } else if (auto v = value("STQUELL=")) {
            s.SourceDir = *v;
        } else if (auto v = value("UNTERVERZEICHNISSE=")) {
            s.SubdirSwitch = *v == "EIN" ? " -r" : "";
        } else if (auto v = value("AUTOMATISCHES SICHERN=")) {
            // Just JA acts here; another value leaves AutoSave as the caller passed it.
            if (UpperCaseGerman(*v) == "JA")
                s.AutoSave = true;
        } else if (auto v = value("VARIABLE=")) {
            s.RarVariable = *v;
            rarVariableSeen = true;
        } else if (auto v = value("INSTALL-SFX=")) {
            // An empty entry keeps the module name the record already has.
            if (!v->empty())
                s.InstallSfxModule = *v;
        }
    }
    // The environment's RAR stands in for a VARIABLE= line without a value. With no such line at
    // all the record keeps its own value.
    if (rarVariableSeen && s.RarVariable.empty())
        s.RarVariable = rarEnv;
    // Done after the loop, so it also covers a printer that was in the record before and has no
    // line in the file.
    s.Printer = ApplyPrinterRule(s.Printer);
}

void ReadSetupConfig(SetupRun& run) {
    auto lines = ReadTextLines(run.D, ConfigPath(run));
    // A read error is shown and the record stays untouched, so the dialog goes on with the values
    // it had.
    if (!lines.ok()) {
        ShowDosError(run.Dialogs(), lines.error);
        return;
    }
    ParseSetupConfig(lines.value, run.Pc.Environment().Get("RAR").value_or(""), run.Setup);
}

void WriteSetupConfig(SetupRun& run) {
    const SetupColours& c = run.Colours;
    std::string question = Cp("  Angaben abspeichern ? [J/N]  ");
    question += MarkBlueGrey;
    uint8_t key = MessageBox(run.Dialogs(), 11, question, "", "", 0, 0, c.ColMagenta, false, 0);
    // N alone declines; Esc or another key lets the file be written.
    if (UpperCaseGerman(key) == 'N')
        return;
    Dos& dos = run.D;
    auto handle = dos.Create(ConfigPath(run));
    // A file that cannot be created ends this step without a message, and Run goes on to its
    // offers.
    if (!handle.ok())
        return;
    std::string bytes;
    // The blank lines get their CR LF too, and the whole text goes out in one write.
    for (const std::string& line : SetupConfigLines(run.Setup)) bytes += line + "\r\n";
    dos.Write(handle.value, bytes);
    dos.Close(handle.value);
}

}  // namespace kx::setup
