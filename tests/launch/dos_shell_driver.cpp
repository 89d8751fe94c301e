// A small program of the suite for the terminal test of the DOS shell: it draws a line of its
// own, opens the DOS shell with an empty command, and when the shell is left shows
// "ZURUECK <LaunchError>" and waits for a key. KX_TEST_COMSPEC names the command processor
// (a host path), since the driver does not live in the program folder.
#include <cstdlib>

#include "launch/dos_shell.h"
#include "platform/exec/master_environment.h"
#include "platform/pc/virtual_pc.h"

namespace {

int DriverMain(kx::VirtualPc& pc) {
    kx::LaunchContext ctx(pc);
    ctx.Environment = kx::CopyEnvironment(ctx.Environment, 256);
    if (const char* comspec = std::getenv("KX_TEST_COMSPEC")) {
        auto name = pc.GetDos().HostToDos(comspec);
        if (name.ok())
            ctx.Environment.Set("COMSPEC", name.value);
    }
    kx::Toolkit& tk = pc.Tk();
    kx::Tui tui(tk, false);
    tk.FastWrite(1, 1, 0x1F, "VOR DEM DOS-AUFRUF");
    kx::DosShell(ctx, tui, "", true, 519);
    tk.FastWrite(1, 25, 0x70, "ZURUECK " + std::to_string(ctx.LaunchError));
    tk.ReadKey();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kx::RunDosProgram(argc, argv, "driver", DriverMain);
}
