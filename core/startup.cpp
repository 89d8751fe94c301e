// Start-up of KOLLIX in the order it must happen; later stages join as their parts arrive.
#include "core/startup.h"

#include "core/help_text.h"
#include "core/switches.h"
#include "platform/text/cp437.h"

namespace kx {

BaseColours BaseColoursFor(bool mono) {
    BaseColours c;
    if (mono) {
        c = BaseColours{0, 7, 7, 7, 7, 7, 15, false};
    }
    return c;
}

std::string ProgramDirOf(std::string_view programPath) {
    auto slash = programPath.rfind('\\');
    if (slash == std::string_view::npos) return std::string(programPath.substr(0, 2)) + "\\";
    std::string dir(programPath.substr(0, slash));
    if (dir.size() == 2 && dir[1] == ':') dir += '\\';
    return dir;
}

void ShowHelp(Toolkit& tk) {
    tk.ResetTextWindow();
    tk.ClrScr();
    tk.Write(Cp("Kommandozeilenparameter für KOLLIX.EXE :"));
    tk.WriteLn();
    tk.TextWindow(1, 3, ScreenColumns, ScreenRows);
    auto lines = SwitchHelpLines();
    for (std::size_t i = 0; i < FirstHelpPageLines; ++i) tk.WriteLn(Cp(lines[i].Line));
    tk.Write(Cp("\r\n  Bitte Taste drücken..."));
    tk.ReadKey();
    tk.ClrScr();
    for (std::size_t i = FirstHelpPageLines; i < lines.size(); ++i) tk.WriteLn(Cp(lines[i].Line));
    tk.ResetTextWindow();
    tk.GotoXY(1, 24);
}

void ShowAbout(Toolkit& tk, const KollixState& k) {
    const BaseColours& c = k.Colours;
    tk.OpenWindow(10, 5, 70, 23, c.ColYellow, c.ColBlue, k.FrameStyle);
    tk.WriteCentred(6, 11, 69, MakeAttr(c.ColRed, 7), Cp("■■■ Kollix, Version 4.00 ■■■"));
    uint8_t info = MakeAttr(c.ColYellow, c.ColBlue);
    tk.WriteCentred(19, 11, 69, info,
                    Cp("Benötigter Speicher : ") + std::to_string(RequiredMemory) + " Bytes");
    tk.WriteCentred(20, 11, 69, info,
                    Cp("Freier Speicher     : ") + std::to_string(k.FreeMemory) + " Bytes");
    tk.WriteCentred(22, 11, 69, MakeAttr(c.ColBlue, 7), Cp("■■■ Bitte Taste drücken... ■■■"));
    tk.ReadKeyNoMove();
    tk.CloseWindow();
}

int KollixMain(VirtualPc& pc) {
    KollixState k;
    Dos& dos = pc.GetDos();

    // The screen layer's colours follow the adapter; the rest of the screen layer comes up
    // with the console on first use.
    k.Colours = BaseColoursFor(pc.Profile().video == VideoKind::Mono);
    k.ProgramDir = ProgramDirOf(pc.Start().programPath);
    k.RawCommandTail = pc.Start().commandTail;

    DosVersionNumber v = dos.DosVersion();
    if (v.major * 256 + v.minor < 3 * 256 + 20) {
        dos.Write(1, Cp("\r\n■■■ Dieses Programm benötigt eine DOS-Version ab 3.2 . ■■■\r\n\r\n"));
        return 1;
    }
    k.State.ArchiveExt = "RAR";
    k.Switches.FrameArg = 1;
    k.FrameStyle = 6;
    // FreeMemory: from our PSP to the top of conventional memory.
    constexpr int32_t PspSegment = 0x0A00;
    k.FreeMemory = dos.MemorySizeKb() * 1024 - PspSegment * 16;

    k.CommandTail = UpperCaseGerman(k.RawCommandTail.view());
    if (HasSwitch(k, "/?") || HasSwitch(k, "/H")) {
        ShowHelp(pc.Tk());
        return 0;
    }

    EvaluateStartSwitches(k);
    EvaluateArchiveSwitches(k);
    EvaluateOverridingSwitches(k);
    EvaluateRunSwitches(k);
    Toolkit& tk = pc.Tk();
    tk.SetCursorShape(CursorShape::Hidden);
    tk.SetMouseSensitivity(3, 1);
    // Until the main menu arrives, the run is the about box.
    ShowAbout(tk, k);
    tk.SetCursorShape(CursorShape::Normal);
    return 0;
}

}  // namespace kx
