// KXSETUP's records and operations: the values it collects, KOLLIX.CNF as it writes it, the
// dialog, and the offers for CONFIG.SYS, AUTOEXEC.BAT and the environment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "launch/launcher.h"
#include "platform/pc/virtual_pc.h"
#include "platform/text/text.h"
#include "tui/tui_state.h"

namespace kx::setup {

struct SetupRecord {
    Text<67> InstallDir;
    Text<79> Lister;
    Text<79> Editor;
    Text<79> Scanner;
    Text<79> ScannerParams = "C:";
    Text<79> Printer = "LPT1";
    Text<67> ArchiveDir;
    Text<14> ArchiveName;
    Text<127> FileSpec;
    Text<67> SourceDir;
    Text<255> RarVariable;
    Text<4> SubdirSwitch;
    bool AutoSave = false;
    Text<79> InstallSfxModule;
    uint8_t FrameStyle = 6;
    bool Reboot = false;
};

// The base palette, as KOLLIX has it: colours, or grey shades in video mode 7.
struct SetupColours {
    uint8_t ColBlue = 1, ColGreen = 2, ColCyan = 3, ColRed = 4, ColMagenta = 5, ColBrown = 6,
            ColYellow = 14;
    bool ColourAdapter = true;
};
SetupColours SetupColoursFor(bool mono);
// The fixed colours of the setup's texts beside the palette.
inline constexpr uint8_t Black = 0;
inline constexpr uint8_t LightGrey = 7;
inline constexpr uint8_t White = 15;
inline constexpr uint8_t BlinkBit = 0x80;

// Heap the program needs before it shows anything.
inline constexpr uint32_t SetupRequiredHeap = 300000;

// One run of KXSETUP.
struct SetupRun {
    explicit SetupRun(VirtualPc& pc);

    VirtualPc& Pc;
    Dos& D;
    LaunchContext Launch;
    SetupRecord Setup;
    SetupColours Colours;
    // The letters from C up to the last block device; empty below three block devices.
    Text<24> DriveLetters;
    char RamDiskLetter = 0;  // set once a DEVICE line was written in this run
    uint16_t RamDiskKB = 0;

    Tui& Dialogs();
    Toolkit& Tk() { return Pc.Tk(); }

  private:
    std::unique_ptr<Tui> tui_;
};

// --- KOLLIX.CNF
// The 44 lines KXSETUP writes, CP437, without line ends.
std::vector<std::string> SetupConfigLines(const SetupRecord& s);
// The reading rules of KOLLIX.CNF over the file's lines: keys at the start of the
// blank-stripped line, values as written and cut to their kept lengths. An empty VARIABLE=
// takes rarEnv.
void ParseSetupConfig(const std::vector<std::string>& lines, std::string_view rarEnv,
                      SetupRecord& s);
// The printer rule: PRN... gives "PRN", LPTn... is cut to four characters.
std::string ApplyPrinterRule(std::string_view printer);
void ReadSetupConfig(SetupRun& run);
void WriteSetupConfig(SetupRun& run);

// --- system files
// Raised to the next multiple of 16 (a multiple stays).
uint16_t RoundUpTo16(uint16_t kb);
// Two thirds of free EMS below 2048 KB, else half, raised to a multiple of 16.
uint16_t RamDiskProposal(uint16_t freeEmsKb);
std::string DeviceLine(std::string_view prefix, std::string_view installDir, uint16_t kb);
std::vector<std::string> AutoexecLines(std::string_view prefix, std::string_view installDir,
                                       std::string_view driveLetters, char ramDiskLetter);
// "CDE..." from the number of block devices; empty below three.
std::string DriveLettersFor(int blockDevices);
char BootDriveLetter(SetupRun& run);
// Centred between the columns; a text wider than that starts at `left` and runs on to the
// right, as the setup's windows leave room for it.
void WriteCentredOver(Toolkit& tk, int row, int left, int right, uint8_t attr,
                      std::string_view cp437);
// An existing file (not a directory).
bool IsFile(Dos& dos, std::string_view path);
// Appends the lines at the end of a DOS text file (behind a final end-of-file mark, and on a
// line of their own); 0 or the DOS error.
DosError AppendLines(Dos& dos, std::string_view path, const std::vector<std::string>& lines);

uint16_t FreeEmsKb(SetupRun& run);
void OfferRamDisk(SetupRun& run);
void OfferEnvironment(SetupRun& run);
void EnvSpaceMessage(SetupRun& run, std::size_t need, std::size_t freeBytes, std::size_t sizeBytes);
void SetupExitHandler(SetupRun& run);

// --- the program
// False: the directory could not be created, the user was told.
bool CheckArchiveDir(SetupRun& run);
// The whole program; the exit code.
int SetupMain(VirtualPc& pc);

}  // namespace kx::setup
