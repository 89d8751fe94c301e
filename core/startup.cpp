// KOLLIX's start-up in the order it must happen, its run and its end.
#include "core/startup.h"

#include <set>
#include <utility>

#include "config/colour_file.h"
#include "config/main_config.h"
#include "config/routines.h"
#include "core/file_pick.h"
#include "core/main_loop.h"
#include "core/main_screen.h"
#include "core/menu_setup.h"
#include "core/paths.h"
#include "core/self_test.h"
#include "core/switches.h"
#include "launch/dos_errors.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"
#include "tools/file_ops.h"
#include "tui/input_help.h"
#include "tui/message_box.h"

namespace kx {

namespace {

// Every directory of the drive, depth first from the root, until RAR.EXE turns up. Links
// that lead back into the tree are seen by their host identity and walked once.
std::string SearchDrive(Dos& dos, const std::string& dir, std::set<std::pair<uint64_t, uint64_t>>& seen) {
    // A directory is tested before its children, and the result is the directory, not the full
    // file name.
    std::string candidate = JoinPath(dir, "RAR.EXE");
    if (FileExists(dos, candidate)) return dir;
    std::vector<std::string> subdirs;
    FindData found;
    constexpr uint8_t Dirs = AttrDirectory | AttrHidden | AttrSystem;
    // The names are collected first and walked afterwards, so no search is still under way when
    // the recursion starts its own.
    for (DosError e = dos.FindFirst(JoinPath(dir, "*.*"), Dirs, found); e == DosOk;
         e = dos.FindNext(found)) {
        // The attribute mask also lets plain files through, so they are sorted out here. The dot
        // test drops "." and "..", which would otherwise lead back into the same tree, and with
        // them any name that starts with a dot.
        if (!(found.attributes & AttrDirectory) || found.name[0] == '.') continue;
        if (!seen.insert({found.device, found.inode}).second) continue;
        subdirs.push_back(JoinPath(dir, found.name));
    }
    for (const std::string& sub : subdirs) {
        std::string hit = SearchDrive(dos, sub, seen);
        if (!hit.empty()) return hit;
    }
    return {};
}

}  // namespace

// Tries the program directory, then the search path, and searches the whole current drive as a
// last resort. Afterwards either RarExe holds a full name, or it is empty and RarExeMissing is
// set.
void FindRarExe(Kollix& kx) {
    KollixState& k = kx.K;
    Dos& dos = kx.Dos_;
    k.RarExeMissing = false;
    k.RarExe = JoinPath(k.ProgramDir, "RAR.EXE");
    if (FileExists(dos, k.RarExe)) return;
    std::string onPath = SearchAlongPath(dos, k.SearchPath, "RAR.EXE");
    if (!onPath.empty()) {
        k.RarExe = onPath;
        return;
    }
    const BaseColours& c = k.Colours;
    std::string title = Cp(" ■■■ Datei RAR.EXE nicht gefunden! ■■■ ");
    title += MarkBlink;
    MessageBox(kx.Dialogs(), 12, title, Cp("Suche auf aktuellem Laufwerk..."), "", c.ColYellow,
               15, c.ColRed, false, 1500);
    std::set<std::pair<uint64_t, uint64_t>> seen;
    std::string root(1, dos.CurrentDrive());
    root += ":\\";
    std::string found = SearchDrive(dos, root, seen);
    if (found.empty()) {
        k.RarExe.clear();
        k.RarExeMissing = true;
        ShowFileNotFound(kx.Dialogs(), "RAR.EXE");
        return;
    }
    // The copy may fail (a write-protected program folder); the found file is used then.
    std::string copy = JoinPath(k.ProgramDir, "RAR.EXE");
    // With a copy in the program directory the next start finds RAR.EXE at the first test and
    // needs no drive search.
    if (CopyFile(dos, JoinPath(found, "RAR.EXE"), copy, kx.Pc.Heap().MaxAvail()) == DosOk)
        k.RarExe = copy;
    else
        k.RarExe = JoinPath(found, "RAR.EXE");
}

// Later steps use what earlier ones stored in kx, so the order matters. An early return hands its
// code to KollixMain, which then skips the run but still calls ExitHandler. The step numbers
// continue those in KollixMain.
int StartUp(Kollix& kx) {
    KollixState& k = kx.K;
    Dos& dos = kx.Dos_;
    VirtualPc& pc = kx.Pc;
    const EnvironmentBlock& env = pc.Environment();

    // 6: from here on the exit routine runs at every end of the program.
    kx.ExitHandlerArmed = true;
    pc.GetConsole().SetEndHandler([&kx](int) { ExitHandler(kx); });
    Toolkit& tk = kx.Tk();
    tk.SetMouseSensitivity(3, 1);
    tk.SetCursorShape(CursorShape::Hidden);
    // If the directory cannot be read, StartDir stays empty and ExitHandler does not change
    // directory.
    if (auto cwd = dos.CurrentDirectoryPath(); cwd.ok()) k.StartDir = cwd.value;

    // 7, 8
    EvaluateStartSwitches(k);
    if (HasSwitch(k, "/V")) RunSelfTest(kx);

    // 9: the environment every started program inherits, and the search path.
    kx.EnvCopy = PrepareEnvironmentCopy(kx.Launch);
    k.PathEnv = env.Get("PATH").value_or("");
    {
        // The program directory comes first, so its files win over files of the same name
        // elsewhere on PATH: C:\KOLLIX and C:\DOS give "C:\KOLLIX;C:\DOS".
        Text<255> search(k.ProgramDir.view());
        search += ";";
        search += k.PathEnv.view();
        k.SearchPath = search;
    }
    // Started programs get the longer PATH unless the program directory already occurs somewhere
    // in it. The change goes into EnvCopy; PathEnv keeps the value as found.
    if (k.PathEnv.view().find(k.ProgramDir.view()) == std::string_view::npos)
        SetEnvVar(kx.Launch, kx.EnvCopy, "PATH", k.SearchPath.view());
    // The records start with their initial values (core/state.h); only the archive directory
    // depends on where the program lies.
    k.Settings.ArchiveDir = k.ProgramDir.view();
    kx.Colours = DefaultColourSet(!k.Colours.ColourAdapter);

    // 10
    EvaluateArchiveSwitches(k);

    // 11
    auto envValue = [&env](const char* name) { return env.Get(name); };
    k.TempDir = ChooseTempDir(dos, envValue);
    if (k.TempDir.empty()) {
        // With no usable variable the program directory serves as temporary directory, and TMPARC
        // and TEMP are set in EnvCopy so that started programs use it too.
        k.TempDir = UpperCaseGerman(k.ProgramDir.view());
        SetEnvVar(kx.Launch, kx.EnvCopy, "TMPARC", k.ProgramDir.view());
        SetEnvVar(kx.Launch, kx.EnvCopy, "TEMP", k.ProgramDir.view());
    }
    k.State.RarWorkDir = k.TempDir.view();

    // 12: the configuration files.
    k.ConfigFile = LocateDataFile(dos, env.Get("RCNF"), k.ProgramDir, k.SearchPath, "KOLLIX.CNF");
    k.RoutineFile = LocateDataFile(dos, env.Get("RROU"), k.ProgramDir, k.SearchPath, "KOLLIX.ROU");
    k.ColourFile = LocateDataFile(dos, env.Get("RCOL"), k.ProgramDir, k.SearchPath, "KOLLIX.COL");
    k.ConfigMissing = !FileExists(dos, k.ConfigFile);
    k.RoutinesMissing = !FileExists(dos, k.RoutineFile);
    k.ColoursMissing = !FileExists(dos, k.ColourFile);
    ReadConfig(kx, false);
    // The hook reports success just for a real choice; PickCode is read after PickFile has
    // returned.
    kx.PickFile = [&kx](std::string_view mask, std::string& picked) {
        ResetDirectoryWindow(kx);
        picked = PickFile(kx, mask);
        return kx.PickCode == pick::Chosen;
    };
    kx.ReadRoutines = [&kx](bool offerChoice) { ReadRoutines(kx, offerChoice); };
    ReadRoutines(kx, false);
    {
        // Input fields: KOLLIX's colours and its F1 help pages for the fields.
        Tui& tui = kx.Dialogs();
        ColourPair list = k.Colours.ColourAdapter ? ColourPair{0, 2} : ColourPair{7, 0};
        // The hook reads GenScreenFile when it is called, so it can be installed here although the
        // name is not settled until step 17. The colour pair, by contrast, is copied now.
        tui.Input.HelpHook = [&kx, list](uint8_t) {
            ShowInputHelp(kx.Dialogs(), kx.Dos_, kx.K.GenScreenFile,
                          InputHelpPage(kx.K.MenuNo, kx.K.MenuItem), list);
        };
    }
    // Both names depend on TempDir, which must be final by now. ExitHandler deletes the selection
    // file as soon as this name is set.
    k.SelectionFile = JoinPath(k.TempDir, "KOLLIX.SEL");
    k.DosScreenFile = JoinPath(k.TempDir, "DOSSCR.GEN");
    // Must come before LoadMenu, which puts the tool titles into the menu.
    if (!LoadTools(kx)) return ToolsFileMissingExitCode;

    // 13, 14, 15
    EvaluateOverridingSwitches(k);
    if (int code = LoadMenu(kx); code >= 0) return code;
    // A self-extracting archive is a program, so any SFX switch makes the extension EXE.
    k.State.ArchiveExt = k.State.SfxSwitch.empty() ? k.State.BaseExt.view() : "EXE";

    // 16
    if (k.FreeMemory < RequiredMemory) {
        ShowMemoryError(kx, true);
        tk.SetCursorPos(1, 25);
        return 255;
    }

    // 17
    PrepareListing(kx);
    FindRarExe(kx);
    k.GenScreenFile = JoinPath(k.ProgramDir, "KOLLIX.GEN");
    // An empty name after this search means the file is in neither place.
    if (!FileExists(dos, k.GenScreenFile)) k.GenScreenFile = SearchAlongPath(dos, k.SearchPath, "KOLLIX.GEN");
    if (k.GenScreenFile.empty()) {
        std::string line = Cp("  Datei KOLLIX.GEN nicht gefunden !  ");
        line += MarkBlink;
        const BaseColours& c = k.Colours;
        MessageBox(kx.Dialogs(), 11, line, "", "", c.ColYellow, c.ColYellow, c.ColRed, true, 0);
        // Zero still ends the program, since KollixMain goes on to the run for negative codes
        // alone.
        return 0;
    }

    // 18
    if (!k.Switches.Compat) {
        kx.DosScreen = SaveDosScreen(dos, pc.GetXms(), tk.TextScreen(), k.DosScreenFile,
                                     k.Switches.SwapMode);
        k.DosScreenXms = kx.DosScreen.XmsHandle;
    }

    // 19
    dos.Delete(k.SelectionFile);
    {
        // Changing into the archive directory tests whether it exists; if that fails, the
        // directory is created. The previous directory is then restored, as the test may have
        // moved away from it.
        auto here = dos.CurrentDirectoryPath();
        if (dos.ChangeDirectory(k.Settings.ArchiveDir) != DosOk) {
            DosError e = MakeDirectoryPath(dos, k.Settings.ArchiveDir);
            if (e != DosOk) ShowDosError(kx.Dialogs(), e);
        }
        if (here.ok()) dos.ChangeDirectory(here.value);
    }
    kx.ListSet = KollixListSettings(!k.Colours.ColourAdapter, k.Switches.FrameArg);
    kx.ListSet.HelpHook = [&kx](uint8_t& key) { ListHelp(kx.Dialogs(), key); };
    ApplyListColours(kx);
    k.MenuNo = 2;
    k.MenuItem = 1;
    ReadColours(kx, false);
    kx.ReadColours = [&kx](bool offerChoice) { ReadColours(kx, offerChoice); };
    kx.ResetDirColours = [&kx] { ResetDirectoryColours(kx); };
    if (!HasSwitch(k, "/NOCLOCK") && !k.Switches.Compat) {
        kx.Clock.Installed = true;
        ClockHome(kx);
        tk.SetIdleHook([&kx] { ShowClock(kx); });
    }
    // Set near the end of start-up, so the messages of the steps above are answered without this
    // hook.
    tk.SetKeyHook([&kx](uint8_t& key) { GlobalKeyHook(kx, key); });
    kx.Font = VideoFont::ForProfile(pc.Profile());
    if (!k.Switches.Compat) LoadScreenFont(dos, JoinPath(k.ProgramDir, "SCRNFONT.VGA"), kx.Font);
    return -1;
}

// /R opens the routine menu and wins over /A, which runs all routines without a menu. With
// neither, the main menu runs.
void RunMode(Kollix& kx) {
    KollixState& k = kx.K;
    EvaluateRunSwitches(k);
    ResetDirectoryWindow(kx);
    if (HasSwitch(k, "/R")) {
        RoutineMenu(kx);
        return;
    }
    if (HasSwitch(k, "/A")) {
        // /ASX contains /AS and so includes subdirectories as well.
        k.State.RoutineSubdirSwitch = HasSwitch(k, "/AS") ? " -r" : "";
        RunAllRoutines(kx);
        return;
    }
    do {
        // The flag is cleared before each pass, so the loop repeats only if something during that
        // pass sets it again.
        k.Redraw = false;
        MainMenuLoop(kx);
    } while (k.Redraw);
}

void RestoreDosScreen(Kollix& kx) {
    if (kx.K.Switches.Compat) return;
    // This calls the overload with six arguments, not the function itself.
    kx::RestoreDosScreen(kx.Dos_, kx.Pc.GetXms(), kx.Tk(), kx.Font, kx.K.DosScreenFile,
                         kx.DosScreen);
}

// Both the console's end handler and the end of KollixMain lead here. The flag is cleared before
// any work, so a second call does nothing.
void ExitHandler(Kollix& kx) {
    if (!kx.ExitHandlerArmed) return;
    kx.ExitHandlerArmed = false;
    KollixState& k = kx.K;
    if (!k.SelectionFile.empty()) kx.Dos_.Delete(k.SelectionFile);
    // An end by signal never reaches the step that puts the DOS screen back and removes its
    // file; after that step the name is gone already.
    if (kx.DosScreen.InFile) kx.Dos_.Delete(k.DosScreenFile);
    if (k.Settings.AutoSave) WriteConfig(kx);
    if (!k.StartDir.empty()) kx.Dos_.ChangeDirectory(k.StartDir);
    // Asking for the toolkit could open the console just to set a cursor, so a console that never
    // came up is left alone.
    if (kx.Pc.ConsoleOpen()) {
        kx.Tk().SetCursorShape(kx.StartCursorShape);
        kx.Tk().SetCursorPos(kx.StartCursorColumn, kx.StartCursorRow);
    }
}

// The version check and the help page return before StartUp arms the exit routine, so they leave
// nothing to clean up. After a normal run the exit code is 0; otherwise it is the code from
// StartUp.
int KollixMain(VirtualPc& pc) {
    Kollix kx(pc);
    KollixState& k = kx.K;
    Dos& dos = pc.GetDos();

    // 1, 2: the screen layer's colours follow the adapter; the console itself comes up on
    // first use, so a refused start leaves the terminal alone.
    k.Colours = BaseColoursFor(pc.Profile().video == VideoKind::Mono);
    k.ProgramDir = DirectoryOf(pc.Start().programPath);
    k.RawCommandTail = pc.Start().commandTail;

    // 3
    DosVersionNumber v = dos.DosVersion();
    // Major and minor are joined into one number for the comparison: 3.20 gives 788 and passes,
    // 3.10 gives 778 and is refused.
    if (v.major * 256 + v.minor < 3 * 256 + 20) {
        dos.Write(1, Cp("\r\n■■■ Dieses Programm benötigt eine DOS-Version ab 3.2 . ■■■\r\n\r\n"));
        return 1;
    }
    // Segments count in units of 16 bytes, so the memory below the program is subtracted from the
    // total. With 640 KB and a segment of 0x1000 this would be 655360 - 65536 = 589824 bytes.
    k.FreeMemory = static_cast<int32_t>(dos.MemorySizeKb()) * 1024 -
                   static_cast<int32_t>(ProgramSegment) * 16;

    // 4, 5
    k.CommandTail = UpperCaseGerman(k.RawCommandTail.view());
    if (HasSwitch(k, "/?") || HasSwitch(k, "/H")) {
        ShowHelp(pc.Tk());
        return 0;
    }
    Toolkit& tk = pc.Tk();
    // Must be read before StartUp hides the cursor; ExitHandler restores these values.
    kx.StartCursorColumn = tk.CursorColumn();
    kx.StartCursorRow = tk.CursorRow();
    kx.StartCursorShape = tk.GetCursorShape();

    int code = StartUp(kx);
    if (code < 0) {
        RunMode(kx);
        // Comes before ExitHandler, which deletes the screen file if it is still there.
        RestoreDosScreen(kx);
        code = 0;
    }
    ExitHandler(kx);
    return code;
}

}  // namespace kx
