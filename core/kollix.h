// One run of KOLLIX: the virtual PC it runs on, its records and the layers start-up brings up.
#pragma once

#include <memory>

#include "core/state.h"
#include "launch/dos_environment.h"
#include "launch/launcher.h"
#include "platform/pc/virtual_pc.h"
#include "tui/screen_file.h"
#include "tui/tui_state.h"

namespace kx {

struct Kollix {
    explicit Kollix(VirtualPc& pc) : Pc(pc), Dos_(pc.GetDos()), Launch(pc) {}

    VirtualPc& Pc;
    Dos& Dos_;
    KollixState K;
    // The launcher's records (LaunchError, ...) and the environment copy every started
    // program inherits.
    LaunchContext Launch;
    EnvironmentRecord EnvCopy;

    // The dialog layer, made when the screen comes up.
    Tui& Dialogs();
    Toolkit& Tk() { return Pc.Tk(); }

    DosScreenSave DosScreen;
    VideoFont Font;
    bool ExitHandlerArmed = false;
    int StartCursorColumn = 1, StartCursorRow = 1;
    CursorShape StartCursorShape = CursorShape::Normal;

private:
    std::unique_ptr<Tui> tui_;
};

}  // namespace kx
