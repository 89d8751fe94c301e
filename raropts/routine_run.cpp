// Archiving one routine slot with its own RAR line.
#include "raropts/routine_run.h"

#include "core/startup.h"
#include "raropts/rar_command.h"
#include "tui/message_box.h"
#include "tui/text_file.h"

namespace kx {

// Turns one routine slot into a RAR update run. ParseRoutineJob splits the slot text,
// RoutineCommandLine builds the line from the job and the routine's own switches, and RunRoutine
// adds the password question, the screen and the launch. A slot "Daily <WORK> C:\TEXT\*.*" yields
// the archive "WORK" and the specification "C:\TEXT\*.*". Without a complete pair of brackets both
// parts stay empty, and RunRoutine then starts no program.
RoutineJob ParseRoutineJob(std::string_view slot) {
    RoutineJob job;
    std::size_t open = slot.find('<');
    if (open == std::string_view::npos)
        return job;
    std::size_t close = slot.find('>', open + 1);
    if (close == std::string_view::npos)
        return job;
    job.Archive = std::string(TrimBlanks(slot.substr(open + 1, close - open - 1)));
    job.Spec = std::string(TrimBlanks(slot.substr(close + 1)));
    return job;
}

std::string RoutineCommandLine(const KollixState& k, const RoutineJob& job,
                               std::string_view passwordSwitch) {
    std::string line(k.RarExe.view());
    line += " u ";
    line += k.State.SolidSwitch.view();
    line += " -y -w";
    line += k.State.RarWorkDir.view();
    line += " ";
    line += k.State.RoutineSubdirSwitch.view();
    // Appended without a blank, so a caller's switch must bring its own, as " -pabc" does; empty
    // means no password.
    line += passwordSwitch;
    line += " ";
    line += k.State.CompressionSwitch.view();
    line += " ";
    line += k.State.RoutineSfxSwitch.view();
    line += " ";
    line += JoinPath(k.Settings.ArchiveDir.view(), job.Archive);
    line += ".";
    line += k.State.ArchiveExt.view();
    line += " ";
    line += job.Spec;
    return line;
}

void RunRoutine(Kollix& kx, int slot) {
    KollixState& k = kx.K;
    if (k.RarExeMissing) {
        ShowFileNotFound(kx.Dialogs(), "RAR.EXE");
        return;
    }
    // Slots counts from 0, so slot 1 reads Slots[0]. The caller must keep slot within 1 to 16.
    RoutineJob job = ParseRoutineJob(kx.Routines.Slots[static_cast<std::size_t>(slot - 1)].view());
    kx.Rar.PasswordSwitch.clear();
    if (k.State.PasswordMode) {
        std::string password = AskPassword(kx);
        // An empty password alone does not tell leaving from Enter on empty fields; the key does.
        // The return comes before the window is opened, so nothing needs closing.
        if (IsAbortKey(kx.Dialogs().LastEditKey))
            return;
        if (!password.empty())
            kx.Rar.PasswordSwitch = " -p" + password;
    }
    // Taken once so that opening and closing the window follow the same value and stay paired.
    const bool batch = kx.Routines.BatchRun;
    Toolkit& tk = kx.Tk();
    const ColourPair list = kx.Colours[ColourItem::ListWindow];
    if (!batch)
        tk.OpenWindow(1, 1, ScreenColumns, ScreenRows, list.Foreground, list.Background, 0);
    PrepareOutputScreen(kx);
    // The virus test of the routine's files joins here with the scanner.
    if (!job.Archive.empty() && !job.Spec.empty()) {
        RunProgram(kx.Launch, RoutineCommandLine(k, job, kx.Rar.PasswordSwitch.view()),
                   k.Switches.SwapAllowed, k.Switches.SwapMode);
    }
    kx.Rar.PasswordSwitch.clear();
    if (!batch || k.Switches.WaitForDisk) {
        const ColourPair bar = kx.Colours[ColourItem::MenuBar];
        WaitKeyOrSaver(kx, bar.Foreground, bar.Background, 0);
    }
    if (!batch)
        tk.CloseWindow();
}

}  // namespace kx
