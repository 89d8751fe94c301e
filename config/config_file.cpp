// KOLLIX.CNF as text: the keys the reader takes, the rules applied after reading, the lines
// the writer produces, and the switches taken out of the RAR variable.
#include <cctype>

#include "config/main_config.h"
#include "platform/text/cp437.h"
#include "tui/text_file.h"

namespace kx {

namespace {

// Turns configuration lines into settings and settings back into lines, and derives program
// switches from the RAR variable. ParseConfigLines has to run before FinishConfigRead, which joins
// the parsed archive directory and name. ApplyRarSwitches comes after both, since it reads the
// parsed variable and may change the subdirectory and sfx switches. All of this works on the
// records in memory; opening files and setting the environment are left to the callers.
constexpr std::size_t ConfigLineMax = 127;

// The name of a path without its directory.
std::string_view NamePart(std::string_view path) {
    std::size_t cut = path.find_last_of("\\:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The name without directory and extension, at most eight characters.
std::string BaseName(std::string_view path) {
    std::string_view name = NamePart(path);
    // The directory is already gone, so a dot in it cannot cut the name: D:\ARC.OLD\BACKUP1999.RAR
    // gives BACKUP19.
    name = name.substr(0, name.find('.'));
    return std::string(name.substr(0, 8));
}

// A whole switch of the upper-cased text: at its start or behind a blank, and followed by a
// blank or the end. npos when there is none.
std::size_t FindWholeSwitch(std::string_view upper, std::string_view sw) {
    // After a rejected hit the search goes on one character further: in "-RR -R" the hit at 0
    // fails because an R follows, and the one at 4 is returned.
    for (std::size_t at = upper.find(sw); at != std::string_view::npos;
         at = upper.find(sw, at + 1)) {
        bool startOk = at == 0 || upper[at - 1] == ' ';
        std::size_t after = at + sw.size();
        bool endOk = after == upper.size() || upper[after] == ' ';
        if (startOk && endOk)
            return at;
    }
    return std::string_view::npos;
}

}  // namespace

// A key that does not occur leaves its field as it was, so a repeated read lays the file over the
// settings already held. The '=' is part of each key compared, so a blank in front of it makes the
// line unknown.
void ParseConfigLines(const std::vector<std::string>& lines, SettingsRecord& s, StateRecord& st) {
    for (const std::string& raw : lines) {
        std::string_view line = TrimBlanks(std::string_view(raw).substr(0, ConfigLineMax));
        std::string upper = UpperCaseGerman(line);
        auto is = [&upper](std::string_view key) { return upper.rfind(key, 0) == 0; };
        if (upper.find('=') == std::string::npos)
            continue;
        // Taken from the line as written, not from the upper-cased copy, so paths and parameters
        // keep their case.
        std::string_view value = line.substr(line.find('=') + 1);
        if (is("ARCHIVE="))
            s.ArchiveDir = value;
        else if (is("DRUCKER="))
            s.Printer = value;
        else if (is("EDITOR="))
            s.Editor = value;
        else if (is("LISTER="))
            s.Lister = value;
        else if (is("SCANNER="))
            s.Scanner = value;
        else if (is("SCANNER-PARAMETER="))
            s.ScannerParams = value;
        else if (is("STARC="))
            s.ArchiveName = value;
        else if (is("STFILES="))
            s.FileSpec = value;
        else if (is("STQUELL="))
            s.SourceDir = value;
        else if (is("UNTERVERZEICHNISSE="))
            s.SubdirSwitch = value == "EIN" ? " -r" : "";
        else if (is("AUTOMATISCHES SICHERN=")) {
            if (UpperCaseGerman(value) == "JA")
                s.AutoSave = true;
        } else if (is("VARIABLE="))
            s.RarVariable = value;
        else if (is("INSTALL-SFX=")) {
            // An empty value changes neither module nor switch. IDOS.SFX gives the switch
            // "-sfxIDOS.SFX", from which the writer gets the name back by dropping four
            // characters.
            if (!value.empty()) {
                s.InstallSfxModule = value;
                std::string sfx = "-sfx";
                sfx += s.InstallSfxModule.view();
                st.SfxSwitch = sfx;
            }
        }
    }
}

void ApplyPrinterRule(SettingsRecord& s) {
    std::string head = UpperCaseGerman(s.Printer.view().substr(0, 3));
    if (head == "PRN") {
        s.Printer = "PRN";
        s.PrinterPort = 0;
    } else if (head == "LPT") {
        char n = s.Printer.size() > 3 ? s.Printer[3] : 0;
        // LPT2 gives port 1; a bare LPT has no digit and gets 255, the same as a file.
        s.PrinterPort =
            std::isdigit(static_cast<unsigned char>(n)) ? static_cast<uint8_t>(n - '1') : 255;
        s.Printer = s.Printer.view().substr(0, 4);
    } else {
        s.PrinterPort = 255;  // the printer is a file
    }
}

void FinishConfigRead(SettingsRecord& s) {
    ApplyPrinterRule(s);
    // A name that already carries a drive or a directory (kept from before a repeated read,
    // or written so by hand) is not given the archive directory a second time.
    if (s.ArchiveName.view().find_first_of("\\:") == std::string_view::npos)
        s.ArchiveName = JoinPath(s.ArchiveDir.view(), s.ArchiveName.view());
    s.SourceDir = StripTrailingBackslash(s.SourceDir.view());
}

std::vector<std::string> ConfigFileLines(const SettingsRecord& s, const StateRecord& st) {
    auto cat = [](std::string_view a, std::string_view b) {
        std::string out(a);
        out += b;
        return out;
    };
    const std::string blanks(11, ' ');
    const std::string rule(46, '\xC4');
    // Of the explanatory lines just the "Aufbau" one holds a '=', and it starts with no known key,
    // so the reader passes over all of them.
    std::vector<std::string> lines = {
        blanks + "\xDA" + rule + "\xBF",
        Cp("           │  Standardkonfigurationsdatei für KOLLIX.EXE  │"),
        blanks + "\xC0" + rule + "\xD9",
        Cp("Aufbau:  Schlüsselwort=Parameter"),
        "Sollen bei Programmende automatisch alle Einstellungen gespeichert werden?",
        cat("AUTOMATISCHES SICHERN=", s.AutoSave ? "JA" : "NEIN"),
        Cp("Pfad, in dem die Archive standardmäßig abgelegt werden sollen:"),
        cat("ARCHIVE=", s.ArchiveDir),
        Cp("Druckerschnittstelle (auch Dateinamen möglich):"),
        cat("DRUCKER=", s.Printer),
        "Externer Texteditor:",
        cat("EDITOR=", s.Editor),
        "Listprogramm zur Anzeige von Dateien:",
        cat("LISTER=", s.Lister),
        "Virenscanner (empfohlen: F-Prot von Norrlund:",
        cat("SCANNER=", s.Scanner),
        Cp("Nötige Parameter für Virenscanner:"),
        cat("SCANNER-PARAMETER=", s.ScannerParams),
        "Default-Archivname (ohne Extension):",
        cat("STARC=", BaseName(s.ArchiveName.view())),
        "Default-Dateispezifikation (Wildcards erlaubt):",
        cat("STFILES=", s.FileSpec),
        "Quellpfad (s. Dokumentation):",
        cat("STQUELL=", s.SourceDir),
        Cp("Unterverzeichnisse bei Archivierungen berücksichtigen (Switch -r):"),
        cat("UNTERVERZEICHNISSE=", s.SubdirSwitch.view() == " -r" ? "EIN" : "AUS"),
        "Von RAR zu benutzende Umgebungsvariable \"RAR\":",
        cat("VARIABLE=", s.RarVariable),
        Cp("RAR-Install-Sfx-Modul einbinden? (Möglich: Dateiname, z.B. IDOS.SFX)"),
        cat("INSTALL-SFX=", st.SfxSwitch.size() > 4 ? st.SfxSwitch.view().substr(4) : ""),
    };
    return lines;
}

void ApplyRarSwitches(KollixState& k) {
    SettingsRecord& s = k.Settings;
    StateRecord& st = k.State;
    const std::string upper = UpperCaseGerman(s.RarVariable.view());
    auto has = [&upper](std::string_view sw) { return upper.find(sw) != std::string::npos; };

    // The order of this list decides, not the order in the variable: "-m5 -m3" gives -m3, and -m0
    // counts only when no other level is found. Without a level the switch stays as it was.
    for (const char* level : {"-M1", "-M2", "-M3", "-M4", "-M5", "-M0"})
        if (has(level)) {
            std::string lower(level);
            lower[1] = 'm';
            st.CompressionSwitch = lower;
            break;
        }

    if (std::size_t w = upper.find("-W"); w != std::string::npos) {
        // The directory runs to the next blank and comes out in capitals: "-wd:\tmp -m3" gives
        // D:\TMP.
        std::string dir = upper.substr(w + 2);
        st.RarWorkDir = dir.substr(0, dir.find(' '));
    } else {
        st.RarWorkDir = k.TempDir;
    }

    // Only -r itself: -rr (recovery record) and the like are RAR's and stay in the variable.
    if (std::size_t r = FindWholeSwitch(upper, "-R"); r != std::string::npos) {
        if (s.SubdirSwitch.empty())
            s.SubdirSwitch = " -r";
        std::string text = s.RarVariable.str();
        // The position comes from the upper-cased copy, so upper-casing must not change the
        // length. The third character is the blank behind the switch: "-m3 -r -s" becomes "-m3
        // -s". At the end of the text erase stops after the two that are left.
        text.erase(r, 3);
        s.RarVariable = text;
    }

    if (has("-SFX")) {
        // BaseExt keeps the extension to return to once sfx is off. Without this test a second run
        // would find EXE in place and save that instead.
        if (st.ArchiveExt != std::string_view("EXE"))
            st.BaseExt = st.ArchiveExt;
        st.ArchiveExt = "EXE";
        st.SfxSwitch = "-sfx";
    } else {
        st.ArchiveExt = st.SfxSwitch.empty() ? st.BaseExt.view() : "EXE";
    }

    st.PasswordMode = has("-P") || HasSwitch(k, "/P");
}

}  // namespace kx
