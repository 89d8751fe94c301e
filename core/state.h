// KOLLIX's program-wide records: the switches of the command line, the stored settings, the
// archiving state and the paths the program works with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text/text.h"

namespace kx {

struct SwitchRecord {
    bool Debug = false;
    bool SwapAllowed = true;
    bool DiskSwapOnly = false;
    bool NoEms = false;
    uint16_t SwapMode = 519;  // 519 EMS, XMS or disk; 516 disk only; 518 no EMS; 517 no XMS
    bool ShowRatio = false;
    bool Compat = false;
    bool ScreenSaver = false;
    bool SaverIgnoresMouse = false;
    bool AlwaysScan = false;
    bool WaitForDisk = false;
    uint8_t FrameArg = 1;
};

struct SettingsRecord {
    Text<79> ArchiveDir;
    Text<79> Printer = "LPT1";
    uint8_t PrinterPort = 0;
    Text<79> Editor = "ZMEDIT.COM";
    Text<79> Lister = "LIST.COM";
    Text<79> Scanner = "F-PROT.EXE";
    Text<79> ScannerParams = "C:";
    Text<79> ArchiveName = "NAMENLOS";
    Text<127> FileSpec = "*.*";
    Text<79> SourceDir;
    Text<4> SubdirSwitch;
    bool AutoSave = false;
    Text<255> RarVariable;
    Text<79> InstallSfxModule;
};

struct StateRecord {
    Text<4> CompressionSwitch = "-m5";
    Text<3> SolidSwitch = "-s-";
    Text<79> SfxSwitch;
    Text<79> RoutineSfxSwitch;
    Text<4> RoutineSubdirSwitch;
    Text<3> ArchiveExt = "RAR";
    Text<3> BaseExt = "RAR";
    char UpdateMode = 'u';
    char ExtractMode = 'x';
    bool PasswordMode = false;
    Text<79> RarWorkDir;
    Text<10> BackupVolumeKB = "1457";
    Text<57> ArchiveMask = "*.ZIP *.LZH *.ARJ *.RAR";
};

// The base palette: colour values on a colour adapter, grey shades in video mode 7.
struct BaseColours {
    uint8_t ColBlue = 1, ColGreen = 2, ColCyan = 3, ColRed = 4, ColMagenta = 5, ColBrown = 6,
            ColYellow = 14;
    bool ColourAdapter = true;
};
BaseColours BaseColoursFor(bool mono);

inline constexpr int32_t RequiredMemory = 5 * 65536 + 992;  // 328672 bytes

// Everything of the run that the program's parts share, kept in one place so a test can
// start from a fresh set.
struct KollixState {
    SwitchRecord Switches;
    SettingsRecord Settings;
    StateRecord State;
    uint8_t FrameStyle = 6;
    BaseColours Colours;

    Text<255> ProgramDir;
    Text<127> RawCommandTail;
    Text<127> CommandTail;
    Text<67> StartDir;
    Text<255> PathEnv;
    Text<255> SearchPath;
    Text<79> TempDir;
    Text<79> ConfigFile, RoutineFile, ColourFile;
    Text<79> RarExe;
    Text<79> SelectionFile;
    Text<79> GenScreenFile;
    Text<79> DosScreenFile;
    uint16_t DosScreenXms = 0;

    bool ConfigMissing = false, RoutinesMissing = false, ColoursMissing = false;
    bool RarExeMissing = false;
    int32_t FreeMemory = 0;
    uint8_t MenuNo = 2, MenuItem = 1;
    bool Redraw = false;
    char LastAnswer = 0;
};

// True when `sw` occurs anywhere in the upper-cased command tail (a plain substring test).
inline bool HasSwitch(const KollixState& k, std::string_view sw) {
    return k.CommandTail.view().find(sw) != std::string_view::npos;
}

// True when the switch occurs in the RAR variable, both upper-cased.
inline bool RarVarHas(const KollixState& k, std::string_view sw) {
    return UpperCaseGerman(k.Settings.RarVariable.view()).find(UpperCaseGerman(sw)) !=
           std::string::npos;
}

}  // namespace kx
