// The dialogs of the main configuration: the settings, the RAR variable, the file name of a
// configuration file and the choice which configuration to load again.
#include "config/main_config.h"
#include "core/kollix.h"
#include "platform/text/cp437.h"
#include "tools/ensure_directory.h"
#include "tui/input.h"
#include "tui/message_box.h"

namespace kx {

namespace {

constexpr uint8_t LightGrey = 7;

// The settings window announces F10 as "Abbruch", so it counts like Esc, as does the right mouse
// button.
bool EndedByEscape(uint8_t key) {
    return key == key::Esc || key == key::MouseRight || key == key::F10;
}

// The field colours of the small dialogs (ColBlue on light grey) and no F1 help in them; the
// caller's ScopedInputSettings puts KOLLIX's values back.
void UseDialogFieldSettings(Kollix& kx) {
    Tui& tui = kx.Dialogs();
    tui.Input.FieldForeground = kx.K.Colours.ColBlue;
    tui.Input.FieldBackground = LightGrey;
    Toolkit& tk = kx.Tk();
    // The capture refers to the toolkit itself and not to the local name, so the hook stays usable
    // after this function returns.
    tui.Input.HelpHook = [&tk](uint8_t) { tk.ReleaseTimeSlice(); };
}

// The one-line dialogs: a window over rows 14..16 in the list-frame colours with the prompt
// in the list-bar colours on row 15; gives the column behind the prompt. The caller keeps the
// input settings to put back.
int OpenLineDialog(Kollix& kx, std::string_view promptUtf8) {
    UseDialogFieldSettings(kx);
    const ColourPair frame = kx.Colours[ColourItem::ListFrame];
    const ColourPair bar = kx.Colours[ColourItem::ListBar];
    Toolkit& tk = kx.Tk();
    tk.OpenWindow(2, 14, 78, 16, frame.Foreground, frame.Background, kx.K.FrameStyle);
    // The length is taken after the conversion, where a character is one byte. The RAR prompt has
    // 31 characters and gives column 35; its UTF-8 form is a byte longer and would shift the
    // field.
    const std::string prompt = Cp(promptUtf8);
    tk.WriteText(4, 15, bar.Foreground, bar.Background, prompt);
    return 4 + static_cast<int>(prompt.size());
}

// The path goes first, so a dot in a directory name does no harm: "C:\A.B\TEST.CNF" gives "TEST".
// A path ending in a backslash gives an empty name.
std::string NameWithoutExtension(std::string_view path) {
    std::size_t cut = path.find_last_of("\\:");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    return std::string(name.substr(0, name.find('.')));
}

}  // namespace

// The third character of the switch is the index, so '3' gives " normal  "; any other form or
// digit falls back to the last name. The names are all nine characters wide, so a new one fully
// covers the old one on the screen.
std::string_view CompressionLevelName(std::string_view compressionSwitch) {
    static constexpr std::string_view Names[6] = {" keine   ", " schwach ", " gering  ",
                                                  " normal  ", " stark   ", " s.stark "};
    if (compressionSwitch.size() == 3 && compressionSwitch[2] >= '0' && compressionSwitch[2] <= '5')
        return Names[compressionSwitch[2] - '0'];
    return Names[5];
}

// Sets the file name whenever the field is not empty, whatever key ended the entry, so callers
// must test the returned key before they write.
uint8_t AskConfigName(Kollix& kx, std::string_view extension) {
    KollixState& k = kx.K;
    // An extension other than .ROU and .COL means the main configuration's file.
    Text<79>& file = extension == ".ROU"   ? k.RoutineFile
                     : extension == ".COL" ? k.ColourFile
                                           : k.ConfigFile;
    Tui& tui = kx.Dialogs();
    Toolkit& tk = kx.Tk();
    ScopedInputSettings keep(tui);
    const int column = OpenLineDialog(kx, " Geben Sie einen gültigen Dateinamen ein : ");
    const ColourPair frame = kx.Colours[ColourItem::ListFrame];
    // The prompt's 43 characters put the 8-character field on columns 47..54, which leaves column
    // 55 free before the extension. A longer prompt would need this column moved.
    tk.WriteText(56, 15, frame.Foreground, frame.Background, extension);
    std::string name = NameWithoutExtension(file.view());
    InputUpper(tui, column, 15, 8, name);
    const uint8_t key = tui.LastEditKey;
    tk.CloseWindow();
    if (!name.empty()) {
        // The file stays in its present directory; only when no file is set yet does the program
        // directory serve.
        std::string dir = file.empty() ? k.ProgramDir.str() : DirectoryOf(file.view());
        file = JoinPath(dir, name + std::string(extension));
    }
    return key;
}

void EditRarVariable(Kollix& kx) {
    Tui& tui = kx.Dialogs();
    Toolkit& tk = kx.Tk();
    ScopedInputSettings keep(tui);
    const int column = OpenLineDialog(kx, " Eingabe der Variablen \"RAR\" » ");
    // The input works on the setting itself; leaving by escape only skips ApplyRarVariable.
    InputText(tui, column + 1, 15, 40, kx.K.Settings.RarVariable);
    if (!EndedByEscape(tui.LastEditKey))
        ApplyRarVariable(kx);
    tk.CloseWindow();
}

void EditSettings(Kollix& kx) {
    KollixState& k = kx.K;
    SettingsRecord& s = k.Settings;
    ConfigRestoreValues& restore = kx.Restore;
    Tui& tui = kx.Dialogs();
    Toolkit& tk = kx.Tk();
    Dos& dos = kx.Dos_;

    const ColourPair frame = kx.Colours[ColourItem::ListFrame];
    const ColourPair bar = kx.Colours[ColourItem::ListBar];
    tk.OpenWindow(2, 11, 79, 19, bar.Foreground, bar.Background, k.FrameStyle);
    tk.WriteCentred(13, 3, 78, MakeAttr(bar.Foreground, bar.Background),
                    "  Hilfe : [F1]      Abbruch : [F10]  ");
    const std::string marker = Cp("»» ");
    constexpr int FieldColumn = 7, FieldRow = 17, Wide = 70;
    auto prompt = [&](const char* utf8) {
        tk.FillArea(3, 15, 78, 15, ' ', MakeAttr(bar.Foreground, bar.Background));
        tk.WriteCentred(15, 3, 78, MakeAttr(frame.Foreground, frame.Background), Cp(utf8));
    };
    auto writeMarker = [&] { tk.WriteText(4, FieldRow, bar.Foreground, bar.Background, marker); };
    // Judges the field just left, while tui.EditAborted decides whether the following fields are
    // asked at all.
    auto escaped = [&] { return EndedByEscape(tui.LastEditKey); };
    // A field whose empty entry gives back the restore value; the accepted value becomes it.
    auto restoring = [&](const char* utf8, Text<79>& field, Text<79>& restoreValue) {
        prompt(utf8);
        std::string value = field.str();
        InputUpper(tui, FieldColumn, FieldRow, Wide, value);
        if (escaped())
            return;
        // Because of the fallback a field can end up empty only if its restore value is empty too.
        field = value.empty() ? restoreValue.view() : std::string_view(value);
        restoreValue = field;
    };

    writeMarker();
    // Asks again until EnsureDirectory accepts the directory or the user escapes. Each round
    // starts from the stored directory, not from the refused entry.
    do {
        prompt("        Verzeichnis für Archive :       ");
        std::string dir = StripTrailingBackslash(s.ArchiveDir.view());
        InputUpper(tui, FieldColumn, FieldRow, Wide, dir);
        if (escaped())
            break;
        if (dir.empty())
            dir = restore.ArchiveDir.str();
        if (EnsureDirectory(tui, dos, dir)) {
            s.ArchiveDir = dir;
            restore.ArchiveDir = dir;
            break;
        }
    } while (true);

    if (!tui.EditAborted) {
        prompt(" Name der Drucker-Schnittstelle (Gerätename): ");
        std::string printer = s.Printer.str();
        InputUpper(tui, FieldColumn, FieldRow, Wide, printer);
        if (!escaped()) {
            s.Printer = printer.empty() ? restore.Printer.view() : std::string_view(printer);
            // Only a typed name goes through the rule; a restored one is taken as it stands. The
            // restore value is set afterwards and so holds the result of the rule.
            if (!printer.empty())
                ApplyPrinterRule(s);
            restore.Printer = s.Printer;
        }
    }
    if (!tui.EditAborted)
        restoring(" Name des LIST-Programmes (kompletter Pfad): ", s.Lister, restore.Lister);
    if (!tui.EditAborted) {
        prompt("     Standardarchiv (ohne Extension) :      ");
        // This field is only 8 wide, so the rest of the 70-column entry before it has to be
        // blanked.
        tk.FillArea(FieldColumn, FieldRow, FieldColumn + 71, FieldRow, ' ',
                    MakeAttr(bar.Foreground, bar.Background));
        std::string name = NameWithoutExtension(s.ArchiveName.view());
        InputUpper(tui, FieldColumn, FieldRow, 8, name);
        if (!escaped() && !name.empty()) {
            // Joined with the archive directory as it now stands, so that field has to be asked
            // before this one. A typed extension is cut off; an empty entry keeps the old full
            // name.
            s.ArchiveName = JoinPath(s.ArchiveDir.view(), name.substr(0, name.find('.')));
            restore.ArchiveName = s.ArchiveName;
        }
    }
    if (!tui.EditAborted) {
        prompt(" Standard-Dateispezifikation (Wildcards erlaubt): ");
        std::string spec = s.FileSpec.str();
        InputUpper(tui, FieldColumn, FieldRow, Wide, spec);
        if (!escaped() && !spec.empty()) {
            s.FileSpec = spec;
            restore.FileSpec = s.FileSpec;
        }
    }
    if (!tui.EditAborted) {
        writeMarker();
        do {
            prompt("               Quellverzeichnis :                 ");
            std::string dir = s.SourceDir.str();
            InputUpper(tui, FieldColumn, FieldRow, Wide, dir);
            if (escaped())
                break;
            // Unlike the archive directory, an empty entry is not replaced by the restore value
            // but handed on as it is.
            if (EnsureDirectory(tui, dos, dir)) {
                s.SourceDir = dir;
                restore.SourceDir = s.SourceDir;
                break;
            }
        } while (true);
    }
    if (!tui.EditAborted)
        restoring(" Name des Editors (kompletter Pfad): ", s.Editor, restore.Editor);
    if (!tui.EditAborted)
        restoring(" Name des Virenscanners (kompletter Pfad): ", s.Scanner, restore.Scanner);
    if (!tui.EditAborted) {
        prompt("            Umgebungsvariable RAR:            ");
        InputText(tui, FieldColumn, FieldRow, Wide, s.RarVariable);
        if (!escaped()) {
            ApplyRarVariable(kx);
            const ColourPair comp = kx.Colours[ColourItem::Compression];
            // Row 21 lies below this window (rows 11..19), so the level is refreshed there
            // directly, from the switch as it stands after ApplyRarVariable.
            tk.WriteText(54, 21, comp.Foreground, comp.Background,
                         CompressionLevelName(k.State.CompressionSwitch.view()));
        }
    }
    if (!tui.EditAborted) {
        const ColourPair menuBar = kx.Colours[ColourItem::MenuBar];
        std::string question = "  Einstellungen bei Programmende automatisch sichern [J/N] ?  ";
        question += MarkBlueGrey;
        s.AutoSave = AskYesNo(tui, k.LastAnswer, 13, question, "", "", menuBar.Foreground,
                              menuBar.Foreground, menuBar.Background);
    }
    tk.CloseWindow();
    // Cleared so that an abort in the fields does not carry over into the save question and the
    // file name entry.
    tui.EditAborted = false;

    const ColourPair submenuBar = kx.Colours[ColourItem::SubmenuBar];
    std::string question = "  Einstellungen jetzt sichern [J/N] ?  ";
    question += MarkBlueGrey;
    // The name is asked only after a yes, and escaping there skips the write; the changed settings
    // stay in force for this run either way.
    if (AskYesNo(tui, k.LastAnswer, 15, question, "", "", submenuBar.Foreground, bar.Foreground,
                 bar.Background) &&
        !EndedByEscape(AskConfigName(kx, ".CNF")))
        WriteConfig(kx);
}

void LoadOtherConfig(Kollix& kx) {
    const BaseColours& c = kx.K.Colours;
    std::string title = Cp("■■■ Welche Konfigurationsdatei lesen ? ■■■");
    title += MarkBlueGrey;
    uint8_t answer = UpperCaseGerman(MessageBox(
        kx.Dialogs(), 12, title, "   Haupt-, Routine- oder Farbkonfiguration? [H/R/F]   ", "",
        c.ColYellow, 15, c.ColBlue, false, 0));
    kx.K.LastAnswer = static_cast<char>(answer);
    if (answer == 'H')
        ReadConfig(kx, true);
    else if (answer == 'R' && kx.ReadRoutines)
        kx.ReadRoutines(true);
    else if (answer == 'F' && kx.ReadColours)
        kx.ReadColours(true);
}

}  // namespace kx
