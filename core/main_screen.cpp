// The main screen: status panel, switch line, compression status, function keys, the global
// keys and the clock.
#include "core/main_screen.h"

#include <cstdio>

#include "config/colour_file.h"
#include "config/main_config.h"
#include "config/routines.h"
#include "core/paths.h"
#include "core/startup.h"
#include "launch/dos_shell.h"
#include "platform/text/cp437.h"
#include "raropts/rar_command.h"
#include "tui/message_box.h"
#include "tui/screen_file.h"

namespace kx {
namespace {

// Paints the status panel and lets the function keys change the settings it shows. DrawMainScreen
// builds the whole panel from kx.K, while FunctionKeyHandler either repaints the fields a key
// touches or sets Redraw so that the menu loop is left. GlobalKeyHook serves keys that work
// outside the menu as well. kx.Clock is shared: code that opens a full screen may move or recolour
// the clock and has to put it back, mostly through ClockHome. Fields have fixed places, so the
// text helpers cut or pad what they show.
constexpr uint8_t BackgroundChar = 178;  // ▓

std::string Glyphs(std::string_view utf8) {
    return Utf8ToCp437(utf8, Cp437Mode::Screen);
}

std::string OnOff(bool on) {
    return on ? " ein " : " aus ";
}

std::string ExtensionField(std::string_view ext) {
    std::string field = " ";
    field += ext;
    // Makes the field five characters wide, cutting or padding: RAR gives " RAR ". A shorter
    // extension thus wipes the one shown before it.
    field.resize(5, ' ');
    return field;
}

void Put(Kollix& kx, int column, int row, ColourItem colour, std::string_view text) {
    kx.Tk().FastWrite(column, row, kx.Colours.Attr(colour), text);
}

void Fill(Kollix& kx, int column, int row, int count) {
    // Erases with the panel's background character, not blanks, so the cells look like the area
    // DrawMainScreen filled.
    kx.Tk().FastWrite(
        column, row, kx.Colours.Attr(ColourItem::Background),
        std::string(static_cast<std::size_t>(count), static_cast<char>(BackgroundChar)));
}

void WriteFileField(Kollix& kx) {
    Put(kx, 4, 19, ColourItem::Value, FileSpecField(kx.K.Settings.FileSpec.view()));
}

void WriteArchiveField(Kollix& kx) {
    std::string field = " ";
    field += kx.K.Settings.ArchiveName.view();
    field += " ";
    Put(kx, 4, 21, ColourItem::Value, field);
}

void WriteExtField(Kollix& kx) {
    Put(kx, 72, 21, ColourItem::Value, ExtensionField(kx.K.State.ArchiveExt.view()));
}

// The full-screen windows of the keys have no frame of their own.
void OpenFullScreen(Kollix& kx, int foreground, int background) {
    // Callers have to close this window themselves; what they change on the clock or cursor is
    // theirs to restore too.
    kx.Tk().OpenWindow(1, 1, ScreenColumns, ScreenRows, foreground, background, 0);
}

void ShowHelpPages(Kollix& kx) {
    Toolkit& tk = kx.Tk();
    // Shape and position are saved because this can be called in the middle of an input field,
    // which needs its cursor back.
    CursorShape shape = tk.GetCursorShape();
    int column = tk.CursorColumn(), row = tk.CursorRow();
    tk.SetCursorShape(CursorShape::Hidden);
    OpenFullScreen(kx, 7, 0);
    kx.Clock.Column -= 1;
    int page = 1;
    for (;;) {
        // Help pages 1 to 6 are pages 2 to 7 of the screen file.
        ShowScreenPage(kx.Dos_, tk, kx.K.GenScreenFile.view(), page + 1);
        tk.WriteCentred(25, 2, 79, MakeAttr(kx.K.Colours.ColBlue, 7),
                        Cp("[PgDn] - Seite vor, [PgUp] - Seite zurück, [ESC],[F10] - Abbruch"));
        uint8_t key = tk.ReadKey();
        // Paging wraps round: back from 1 leads to 6, on from 6 leads to 1. Other keys just show
        // the same page again.
        if (key == key::PgUp || key == key::Up || key == key::MouseMoveUp)
            page = page == 1 ? 6 : page - 1;
        else if (key == key::PgDn || key == key::Down || key == key::MouseMoveDown)
            page = page == 6 ? 1 : page + 1;
        else if (IsAbortKey(key))
            break;
    }
    tk.CloseWindow();
    tk.SetCursorShape(shape);
    tk.SetCursorPos(column, row);
    // Moved back by the same step, not with ClockHome, because the help can open over a screen
    // that had the clock elsewhere.
    kx.Clock.Column += 1;
}

}  // namespace

std::string FileSpecField(std::string_view fileSpec) {
    // Matches the name anywhere in the specification, so a leading '@' or a path does not matter.
    if (fileSpec.find("KOLLIX.SEL") != std::string_view::npos)
        return " Selektionsdatei (Einsehen mit [Alt-F6]) ";
    if (fileSpec.size() < 46)
        return " " + std::string(fileSpec) + " ";
    // The longest field is 1 + 45 + 3 = 49 characters; from column 4 it ends at 52, just before
    // the next field at 54.
    return " " + std::string(fileSpec.substr(0, 45)) + ".. ";
}

std::string SourceDirField(std::string_view dir) {
    if (dir.empty())
        return " keiner ";
    // 22 characters still fit whole. From 23 on the field is 1 + 22 + 3 = 26 wide and ends at
    // column 79.
    if (dir.size() >= 23)
        return " " + std::string(dir.substr(0, 22)) + ".. ";
    return " " + std::string(dir) + " ";
}

std::string UpdateModeField(char mode) {
    switch (mode) {
        case 'a':
            return " Add  ";
        case 'f':
            return " Frsh ";
        case 'm':
            return " Move ";
        // Any other letter, u included, is shown as Updt. The texts are all six wide, so one
        // covers another completely.
        default:
            return " Updt ";
    }
}

std::string SwitchLineText(const KollixState& k) {
    std::string line = " -w";
    line += k.State.RarWorkDir.view();
    line += " ";
    line += k.State.CompressionSwitch.view();
    // No blank goes in front because the subdirectory switch brings its own, " -r". With C:\TMP,
    // -m3, " -r" and -s- the line becomes "-wC:\TMP -m3 -r -s-".
    line += k.Settings.SubdirSwitch.view();
    line += " ";
    line += k.State.SolidSwitch.view();
    line += " ";
    line += k.State.SfxSwitch.view();
    if (k.State.PasswordMode)
        line += " -p";
    std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    std::size_t last = line.find_last_not_of(' ');
    return line.substr(first, last - first + 1);
}

std::string ClockText(int hour, int minute, int second) {
    char text[16];
    // The remainders keep each number to two digits, so a valid time takes ten characters: 9, 5, 7
    // gives "  9:05:07 ".
    std::snprintf(text, sizeof text, " %2d:%02d:%02d ", hour % 100, minute % 100, second % 100);
    return text;
}

void GiveUpTimeSlice(Kollix& kx) {
    kx.Tk().ReleaseTimeSlice();
}

void ClockHome(Kollix& kx) {
    // Ten characters from column 71 end at column 80, the right edge.
    kx.Clock.Column = 71;
    kx.Clock.Row = 1;
    kx.Clock.Foreground = kx.K.Colours.ColYellow;
    kx.Clock.Background = kx.K.Colours.ColBlue;
}

void ShowClock(Kollix& kx) {
    const ClockPlace& c = kx.Clock;
    // A place off the screen hides the clock, but the time slice is still given up below.
    if (c.Row >= 1 && c.Row <= ScreenRows && c.Column >= 1 && c.Column <= ScreenColumns) {
        DateTime now = kx.Pc.GetConsole().SystemClock().Now();
        kx.Tk().WriteText(c.Column, c.Row, c.Foreground, c.Background,
                          ClockText(now.hour, now.minute, now.second));
    }
    GiveUpTimeSlice(kx);
}

void DrawSwitchLine(Kollix& kx) {
    // Clears columns 20 to 71, up to the field at 72, because the new switch line may be shorter
    // than the old one.
    Fill(kx, 20, 22, 52);
    Put(kx, 20, 22, ColourItem::Value, " " + SwitchLineText(kx.K) + " ");
}

void DrawRatioLine(Kollix& kx) {
    KollixState& k = kx.K;
    if (!k.Switches.ShowRatio) {
        // With the ratio switched off the line is wiped up to column 71, leaving the field at 72
        // alone.
        Fill(kx, 4, 23, 68);
        return;
    }
    std::string archive(k.Settings.ArchiveName.view());
    archive += ".";
    archive += k.State.ArchiveExt.view();
    int32_t orig = 0, packed = 0;
    // If the listing cannot be opened, both sums stay 0 and the line shows a rate of 0%.
    if (OpenListing(kx.List, archive)) {
        ArchiveEntry entry;
        // The loop has no body because the entries themselves are not needed; the sums are taken
        // from the reader after the last one.
        while (NextListingEntry(kx.List, entry)) {
        }
        CloseListing(kx.List);
        orig = kx.Reader.TotalOrig;
        packed = kx.Reader.TotalPacked;
    }
    // The share saved in percent: 2000 packed to 500 gives 100 - 25 = 75. The 64-bit product keeps
    // large sizes from overflowing, and an empty archive is not divided by. A packed size above
    // the original gives a negative rate.
    int32_t rate =
        orig == 0 ? 0 : static_cast<int32_t>(100 - static_cast<int64_t>(packed) * 100 / orig);
    Put(kx, 4, 23, ColourItem::Heading, " Status: ");
    Put(kx, 13, 23, ColourItem::Value,
        " Orig.: " + std::to_string(orig) + " / Kompr.: " + std::to_string(packed) +
            "  / Rate: " + std::to_string(rate) + "% ");
}

void DrawMainScreen(Kollix& kx) {
    KollixState& k = kx.K;
    Toolkit& tk = kx.Tk();
    const ColourSet& col = kx.Colours;
    tk.SetCursorShape(CursorShape::Hidden);
    tk.SetTextAttr(DefaultAttr);
    tk.FillArea(1, 3, ScreenColumns, 24, BackgroundChar, col.Attr(ColourItem::Background));
    // Puts the clock back in its corner in case an operation left it elsewhere.
    ClockHome(kx);

    const ColourItem head = ColourItem::Heading;
    const ColourItem value = ColourItem::Value;
    Put(kx, 4, 16, head, " Akt. Verzeichnis: ");
    {
        std::string cwd;
        // A path of up to 67 characters can reach past column 54; the source field is written
        // after it and covers that part.
        if (auto here = kx.Dos_.CurrentDirectoryPath(); here.ok())
            cwd = here.value.substr(0, 67);
        Put(kx, 4, 17, value, " " + cwd + " ");
    }
    Put(kx, 54, 16, head, " QuellPfad: ");
    Put(kx, 54, 17, value, SourceDirField(k.Settings.SourceDir.view()));
    Put(kx, 67, 16, head, " Modus:");
    Put(kx, 74, 16, value, UpdateModeField(k.State.UpdateMode));
    Put(kx, 4, 18, head, " Datei: ");
    WriteFileField(kx);
    Put(kx, 54, 18, head, " Subd.: ");
    // The comparison includes the leading blank, in the form F7 stores the switch.
    Put(kx, 54, 19, value, OnOff(k.Settings.SubdirSwitch.view() == " -r"));
    Put(kx, 64, 18, head, " Sol: ");
    Put(kx, 64, 19, ColourItem::Sfx, OnOff(k.State.SolidSwitch.view() == "-s+"));
    Put(kx, 72, 18, head, " PW: ");
    Put(kx, 72, 19, value, OnOff(k.State.PasswordMode));
    Put(kx, 4, 20, head, " Archiv: ");
    WriteArchiveField(kx);
    Put(kx, 54, 20, head, " Komp.:  ");
    Put(kx, 54, 21, ColourItem::Compression,
        CompressionLevelName(k.State.CompressionSwitch.view()));
    Put(kx, 64, 20, head, " Sfx: ");
    Put(kx, 64, 21, ColourItem::Sfx, k.State.SfxSwitch.empty() ? " aus " : " an   ");
    Put(kx, 72, 20, head, " Ext: ");
    WriteExtField(kx);
    Put(kx, 72, 22, head, " PEx: ");
    Put(kx, 72, 23, value, OnOff(k.State.ExtractMode == 'x'));
    Put(kx, 4, 22, head, " Akt. Switches: ");
    DrawSwitchLine(kx);
    DrawRatioLine(kx);

    std::string title = " Kollix V4.00";
    // Padded to the full width so that the title colour covers the whole row.
    title.resize(ScreenColumns, ' ');
    Put(kx, 1, 1, ColourItem::StatusLines, title);
    Put(kx, 1, 24, ColourItem::StatusLines,
        Glyphs(" (ALT-)F1: Hilfe │ F2: stark ◄-► ger.│ (Sft-)F3: Sfx-Ein.│ F4: Rout. │ F5: Alle "));
    Put(kx, 1, 25, ColourItem::StatusLines,
        Glyphs(" (Sft-)F6 Mod./PW │ F7: Sub.│ (Sft-)F8: Sol/Stat.│ (Sft-)F9: Spezif.│ F10: Ende "));
    // Comes last because the title row just written covers the clock's cells.
    if (kx.Clock.Installed)
        ShowClock(kx);
}

void FunctionKeyHandler(Kollix& kx, uint8_t& key, int menu, int /*item*/) {
    GiveUpTimeSlice(kx);
    KollixState& k = kx.K;
    Toolkit& tk = kx.Tk();
    const ColourSet& col = kx.Colours;
    // Cases that paint their own fields leave the menu open beneath; those that set Redraw have
    // the whole screen built again. The key itself is not changed here.
    switch (key) {
        case key::CtrlPgUp:
            ArchiveCommand(kx, k.State.UpdateMode);
            k.Redraw = true;
            break;
        case key::CtrlPgDn:
            // Extracts with paths whatever Alt-F2 has set, unlike menu 4, item 1.
            ArchiveCommand(kx, 'x');
            k.Redraw = true;
            break;
        case FunctionKey(1): {
            if (menu == 1)
                break;
            // Up to menu 3 page 2 is shown, for menus 4 to 6 page 3, beyond that page 4.
            int page = menu <= 3 ? 2 : menu <= 6 ? 3 : 4;
            OpenFullScreen(kx, col[ColourItem::ListWindow].Foreground,
                           col[ColourItem::ListWindow].Background);
            kx.Clock.Column = 70;
            kx.Clock.Foreground = 15;
            kx.Clock.Background = k.Colours.ColBlue;
            ShowScreenPage(kx.Dos_, tk, k.GenScreenFile.view(), page);
            tk.ReadKeyNoMove();
            tk.CloseWindow();
            // Restores the column and both colours changed above in one call.
            ClockHome(kx);
            break;
        }
        case FunctionKey(2): {
            // The level is the third character of a switch such as -m3; a switch of another length
            // counts as level 5.
            char level = k.State.CompressionSwitch.view().size() == 3
                             ? k.State.CompressionSwitch.view()[2]
                             : '5';
            // Steps up by one and wraps: -m3 becomes -m4, -m5 becomes -m0. Characters outside 0 to
            // 4 also lead to 0.
            level = level >= '5' || level < '0' ? '0' : static_cast<char>(level + 1);
            k.State.CompressionSwitch = std::string("-m") + level;
            Put(kx, 54, 21, ColourItem::Compression,
                CompressionLevelName(k.State.CompressionSwitch.view()));
            DrawSwitchLine(kx);
            break;
        }
        case FunctionKey(3): {
            if (!k.State.SfxSwitch.empty()) {
                k.State.SfxSwitch.clear();
                // The extension goes back to BaseExt just when it is still EXE; one the user has
                // entered since then is kept.
                if (k.State.ArchiveExt.view() == "EXE")
                    k.State.ArchiveExt = k.State.BaseExt;
            } else {
                std::string sw = "-sfx";
                sw += k.Settings.InstallSfxModule.view();
                k.State.SfxSwitch = sw;
                // A self-extracting archive is a program, so the archive is looked for as EXE from
                // now on.
                k.State.ArchiveExt = "EXE";
            }
            Put(kx, 64, 21, ColourItem::Sfx, OnOff(!k.State.SfxSwitch.empty()));
            WriteExtField(kx);
            DrawSwitchLine(kx);
            break;
        }
        case FunctionKey(6): {
            static constexpr char Next[] = {'u', 'a', 'f', 'm'};
            std::size_t i = 0;
            while (i < 4 && Next[i] != k.State.UpdateMode) ++i;
            // The cycle is u, a, f, m and back to u. An unknown letter leaves i at 4 and leads to
            // a, the same as u, which it was shown as.
            k.State.UpdateMode = Next[(i + 1) % 4];
            k.Redraw = true;
            break;
        }
        case FunctionKey(7): {
            bool on = k.Settings.SubdirSwitch.empty();
            k.Settings.SubdirSwitch = on ? " -r" : "";
            Put(kx, 54, 19, ColourItem::Value, OnOff(on));
            k.Redraw = true;
            break;
        }
        case FunctionKey(8): {
            // Anything but -s+ counts as off. Off is stored as an explicit -s-, not as an empty
            // switch.
            bool on = k.State.SolidSwitch.view() != "-s+";
            k.State.SolidSwitch = on ? "-s+" : "-s-";
            Put(kx, 64, 19, ColourItem::Sfx, OnOff(on));
            DrawSwitchLine(kx);
            k.Redraw = true;
            break;
        }
        case FunctionKey(9):
            AskSourceAndSpec(kx, true, false);
            // Clears columns 4 to 53 first, since the new text may be shorter; the next field
            // starts at 54.
            Fill(kx, 4, 19, 50);
            WriteFileField(kx);
            break;
        case ShiftFunctionKey(1):
            ChooseArchive(kx);
            Fill(kx, 4, 21, 50);
            WriteArchiveField(kx);
            break;
        case ShiftFunctionKey(3):
            AskExtension(kx);
            k.State.BaseExt = k.State.ArchiveExt;
            WriteExtField(kx);
            break;
        case ShiftFunctionKey(6):
            k.State.PasswordMode = !k.State.PasswordMode;
            Put(kx, 72, 19, ColourItem::Value, OnOff(k.State.PasswordMode));
            DrawSwitchLine(kx);
            break;
        case ShiftFunctionKey(7):
            k.Settings.SourceDir.clear();
            k.Redraw = true;
            break;
        case ShiftFunctionKey(8):
            k.Switches.ShowRatio = !k.Switches.ShowRatio;
            DrawRatioLine(kx);
            break;
        case ShiftFunctionKey(9):
            AskArchive(kx, true);
            Fill(kx, 4, 21, 50);
            WriteArchiveField(kx);
            break;
        case AltFunctionKey(2):
            k.State.ExtractMode = k.State.ExtractMode == 'x' ? 'e' : 'x';
            Put(kx, 72, 23, ColourItem::Value, OnOff(k.State.ExtractMode == 'x'));
            break;
        case AltFunctionKey(6):
            ShowSelectionFile(kx);
            break;
        case AltFunctionKey(7):
            AskSourceAndSpec(kx, false, true);
            k.Redraw = true;
            break;
        case AltFunctionKey(9):
            // With *.* already set nothing changes, so the redraw is spared.
            if (k.Settings.FileSpec.view() != "*.*") {
                k.Settings.FileSpec = "*.*";
                k.Redraw = true;
            }
            break;
        case FunctionKey(4): {
            const uint8_t magenta = k.Colours.ColMagenta;
            OpenFullScreen(kx, magenta, 0);
            // The clock takes the colours of the routine screen while it is open; ClockHome below
            // resets place and colours.
            kx.Clock.Column = 70;
            kx.Clock.Row = 2;
            kx.Clock.Foreground = magenta;
            kx.Clock.Background = 0;
            RoutineMenu(kx);
            tk.CloseWindow();
            ClockHome(kx);
            k.Redraw = true;
            break;
        }
        case FunctionKey(5):
            RunAllRoutines(kx);
            k.Redraw = true;
            break;
        default:
            break;
    }
}

void GlobalKeyHook(Kollix& kx, uint8_t& key) {
    GiveUpTimeSlice(kx);
    // These keys can arrive while another window or field is waiting for input, so the cases that
    // open a window close it again before returning.
    switch (key) {
        case AltFunctionKey(1):
            ShowHelpPages(kx);
            break;
        case ShiftFunctionKey(10):
            OpenFullScreen(kx, 7, 0);
            DosShell(kx.Launch, kx.Dialogs(), "", kx.K.Switches.SwapAllowed,
                     kx.K.Switches.SwapMode);
            kx.Tk().CloseWindow();
            break;
        case AltFunctionKey(10):
            SaveSettingsNow(kx);
            break;
        default:
            break;
    }
}

void SaveSettingsNow(Kollix& kx) {
    // Configuration and colours are written by separate calls, so saving just one would lose
    // changes to the other.
    WriteConfig(kx);
    WriteColours(kx);
}

void ShowSelectionFile(Kollix& kx) {
    KollixState& k = kx.K;
    Toolkit& tk = kx.Tk();
    // Tested first, so no lister is started on a missing file; a message is shown instead.
    if (!FileExists(kx.Dos_, k.SelectionFile.view())) {
        std::string line = Cp("  Keine Select-Datei vorhanden !  ");
        line += MarkBlink;
        const BaseColours& c = k.Colours;
        MessageBox(kx.Dialogs(), 12, line, "", "", c.ColYellow, c.ColYellow, c.ColBlue, true, 0);
        return;
    }
    OpenFullScreen(kx, k.Colours.ColMagenta, 0);
    // The menu runs with a hidden cursor; the program started below gets a visible one, and it is
    // hidden again at the end.
    tk.SetCursorShape(CursorShape::Normal);
    std::string lister(k.Settings.Lister.view());
    const bool swap = k.Switches.SwapAllowed;
    const uint16_t mode = k.Switches.SwapMode;
    // The lister is accepted as a path of its own or when found along SearchPath. Failing that,
    // LIST is used under the alternative shell, and MORE otherwise.
    if (FileExists(kx.Dos_, lister) ||
        !SearchAlongPath(kx.Dos_, k.SearchPath.view(), lister).empty()) {
        RunProgram(kx.Launch, lister + " " + std::string(k.SelectionFile.view()), swap, mode);
        if (!k.Switches.SaverIgnoresMouse)
            tk.ResetMouse();
    } else if (kx.Launch.AltShellActive) {
        RunProgram(kx.Launch, "LIST " + std::string(k.SelectionFile.view()), swap, mode);
    } else {
        // MORE is a filter that reads standard input, so the file reaches it by redirection, not
        // as an argument.
        RunProgram(kx.Launch, "MORE< " + std::string(k.SelectionFile.view()), swap, mode);
        // MORE ends after its last page; closing the window at once would wipe that page.
        tk.WriteLn();
        const ColourPair bar = kx.Colours[ColourItem::MenuBar];
        PromptWait(tk, bar.Foreground, bar.Background, 0);
    }
    tk.SetCursorShape(CursorShape::Hidden);
    tk.CloseWindow();
}

}  // namespace kx
