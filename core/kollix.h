// One run of KOLLIX: the virtual PC it runs on, its records and the layers start-up brings up.
#pragma once

#include <functional>
#include <memory>

#include "archive/dos_archive_file.h"
#include "archive/listing.h"
#include "config/config_records.h"
#include "config/routine_records.h"
#include "core/state.h"
#include "launch/dos_environment.h"
#include "launch/launcher.h"
#include "platform/pc/virtual_pc.h"
#include "raropts/rar_state.h"
#include "tools/tool_menu.h"
#include "tui/menu.h"
#include "tui/pick_file.h"
#include "tui/pick_list.h"
#include "tui/screen_file.h"
#include "tui/tui_state.h"

namespace kx {

// Where the clock stands and in which colours; a row outside the screen hides it.
struct ClockPlace {
    int Column = 71, Row = 1;
    uint8_t Foreground = 14, Background = 1;
    bool Installed = false;
};

struct Kollix {
    explicit Kollix(VirtualPc& pc)
        : Pc(pc), Dos_(pc.GetDos()), Launch(pc), ArchiveFiles(Dos_), Reader(ArchiveFiles),
          List(Reader, ListingSetup{}) {}

    VirtualPc& Pc;
    Dos& Dos_;
    KollixState K;
    // The launcher's records (LaunchError, ...) and the environment copy every started
    // program inherits.
    LaunchContext Launch;
    EnvironmentRecord EnvCopy;
    RarRecord Rar;
    ClockPlace Clock;
    // The entry list KOLLIX walks archives with (EntryEncrypted lives in the reader).
    DosArchiveFileSystem ArchiveFiles;
    ArchiveReader Reader;
    Listing List;

    // The dialog layer, made when the screen comes up.
    Tui& Dialogs() {
        if (!tui_) {
            tui_ = std::make_unique<Tui>(Pc.Tk(), !K.Colours.ColourAdapter);
            tui_->FrameStyle = K.FrameStyle;
            tui_->AlertFrame = K.Colours.ColYellow;
            tui_->AlertBackground = K.Colours.ColRed;
        }
        return *tui_;
    }
    Toolkit& Tk() { return Pc.Tk(); }

    // The colours in use, the menu definition of KOLLIX.DEF and the tools of TOOLMEN.TOO.
    ColourSet Colours;
    // What KOLLIX.COL holds (or would hold when written).
    ColourSet ColourRecord;
    // The list window's settings and what the last list gave back.
    ListSettings ListSet;
    PickResult Pick;
    MenuDefinition Menu;
    ToolList Tools;
    // What the settings dialog gives back to a field left empty.
    ConfigRestoreValues Restore;
    // The readers of the routine and colour files with a file choice, for LoadOtherConfig;
    // empty until those files have readers.
    std::function<void(bool offerChoice)> ReadRoutines, ReadColours;
    // Puts the directory window's colour items back before a file pick.
    std::function<void()> ResetDirColours;
    // The file selection window on a mask ("C:\KOLLIX\*.CNF"): true and the full name when
    // a file was picked, false when the pick was aborted. Empty until that window exists;
    // a choice offered then counts as aborted.
    std::function<bool(std::string_view mask, std::string& picked)> PickFile;

    RoutineRecord Routines;
    // The file selection window's settings in force and the result code of the last pick.
    PickerSettings Picker;
    uint8_t PickCode = 0;

    DosScreenSave DosScreen;
    VideoFont Font;
    bool ExitHandlerArmed = false;
    int StartCursorColumn = 1, StartCursorRow = 1;
    CursorShape StartCursorShape = CursorShape::Normal;

private:
    std::unique_ptr<Tui> tui_;
};

}  // namespace kx
