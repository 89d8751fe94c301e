// KOLLIX.DEF at start-up and the main menu's settings.
#include "core/menu_setup.h"

#include "config/colours.h"
#include "tools/file_ops.h"
#include "tools/tool_menu.h"

namespace kx {

namespace {
// Finds and reads the menu definition file, puts the tool titles into the menu and builds the
// settings it runs with. kx.Tools must be filled before LoadMenu runs, because the titles come
// from there.
constexpr std::string_view MenuFileName = "KOLLIX.DEF";
}

std::string LocateMenuFile(Kollix& kx) {
    return FindHereOrAlongPath(kx.Dos_, kx.K.ProgramDir, kx.K.SearchPath, MenuFileName);
}

int LoadMenu(Kollix& kx) {
    if (!ReadMenuDefinitionFile(kx.Dialogs(), kx.Dos_, LocateMenuFile(kx), kx.Menu))
        return MenuFileMissingExitCode;
    InstallToolTitles(kx.Menu, kx.Tools);
    return -1;
}

MenuSettings KollixMenuSettings(Kollix& kx) {
    MenuSettings s;
    s.Left = 1;
    s.Top = 2;
    s.FrameStyle = kx.K.Switches.FrameArg;
    s.Gap = 1;
    s.EscLeaves = true;
    s.EscLeavesAtOnce = false;
    s.RestoreAtEnd = false;
    s.RestoreDepth = 13;
    s.Colours = MenuColoursFrom(kx.Colours);
    // The settings hold pointers into kx and a reference to its Dos, so they must not outlive kx.
    s.Redraw = &kx.K.Redraw;
    s.Heap = &kx.Pc.Heap();
    Dos& dos = kx.Dos_;
    s.StandardOutput = [&dos](std::string_view cp437) { dos.Write(1, cp437); };
    return s;
}

}  // namespace kx
