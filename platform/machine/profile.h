// The machine profile: what the virtual PC looks like, where it is read from, its defaults.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

using HostPath = std::filesystem::path;

// Profile format
// ==============
// An INI-style UTF-8 text file. Lines are "key = value" under a "[section]" header; blank
// lines and lines whose first non-blank character is ';' or '#' are comments, and a ';' or '#'
// that follows a blank starts a comment at the end of a line (so "PATH = C:\DOS;C:\BIN" keeps
// its semicolon). A value in double quotes is taken literally, comment characters included.
// Section and key names are case-insensitive. Every key is optional; what a file leaves out
// keeps its built-in default. An unknown section or key, a malformed line or value, and a
// drive mapped to a missing host directory are errors reported as
// "<program>: <file>:<line>: <what is wrong>"; the program then ends with exit code 2.
//
//   [pc]
//   dos = 6.22              ; DOS version the PC reports: major.minor ("3.10" gives 3, 10)
//   video = color           ; color | mono (video mode 7)
//   conventional_kb = 640   ; BIOS memory size (INT 12h), 1..1024
//   ems_kb = 4096           ; 0 = no EMS driver
//   xms_kb = 16384          ; 0 = no XMS driver
//   boot = C                ; boot drive
//   clock = "2024-05-01 12:00:00"   ; optional: date and time stand still at this value
//   env_size = 0            ; bytes of the master environment (SHELL=... /E:), 160..32768;
//                           ; 0 = what its variables take + 256, at least 1024
//   label_C = SYSTEM        ; optional volume label of a drive (also accepted in [drives])
//
//   [drives]                ; letters not named keep their default mapping
//   C = /srv/data           ; a host directory (relative paths start at the profile's folder,
//                           ; "~/" at $HOME). A symbolic link in it is followed only while
//                           ; its target lies inside this folder; links leading out of it are
//                           ; not shown, and dangling links are no files either
//   E = wide:/srv/share     ; the same, but links may lead anywhere on the host
//   A = image:1440:/path/a.img   ; a floppy drive (360, 720, 1200, 1440, 2880 KB) with an image
//   B = A                   ; the same physical drive as A:
//   D = none                ; no such drive (removes a default)
//   label_D = DATEN         ; volume label, at most 11 characters
//   remote_D = yes          ; the drive is a network drive (IOCTL 4409h/440Ah answer remote)
//
//   [env]                   ; the master environment, one variable a line; names upper-cased
//   TMPARC = C:\TMP
//
//   [drivers]               ; which resident drivers answer their multiplex calls
//   4dos = no               ; yes: the command processor is 4DOS
//   ndos = no               ; yes: the command processor is NDOS
//   srdisk = no             ; yes: SRDISK is resident
//   ramdrive = no           ; yes: the EMS RAM-disk driver is loaded
//   cdrom = no              ; no | a drive letter: the first CD-ROM drive
//
//   [printers]              ; the parallel ports; PRN is LPT1
//   LPT1 = ready            ; ready | offline | paper (out of paper); LPT2, LPT3 likewise
//   LPT1_file = ~/druck.prn ; what is printed is appended to this host file (relative to the
//                           ; profile's folder), or
//   LPT2_command = lp -d buero   ; started for each print job (no shell: blank-separated
//                           ; words, "..." holds blanks); the printed bytes on its input
//                           ; A port with neither has no printer: the BIOS status says
//                           ; so and writing to it is an error.
//
//   [floppy]                ; the physical drive types behind A: and B:
//   A = 1440                ; 360 | 720 | 1200 | 1440 | 2880 | none; default: the image size
//   A_images = b.img c.img  ; further disks for the drive, changed to in turn after the image of
//                           ; the [drives] line (blank-separated; relative to the profile's
//                           ; folder). Beyond the last one new, formatted disks are made in the
//                           ; state directory (a-2.img, a-3.img, ...).
//   A_disk = yes            ; no: the drive is empty (the BIOS answers "not ready")
//   A_protect = no          ; yes: the disk is write-protected
//   A_unformatted = no      ; yes: no track can be read until it is formatted in this run
//   A_bad = 100 300-301     ; bad sectors of the disk: logical sector numbers (0 = the boot
//                           ; sector) and ranges; they fail to read, write and verify
//
// Built-in defaults: C: = "/" (without /proc, /sys, /dev and /run), boot C:, A: = a 1440 KB
// image "a.img" in the state directory, B: = A:, DOS 6.22, color, 640/4096/16384 KB, no
// resident drivers, all printers ready and connected to nothing.

enum class VideoKind { Color, Mono };
enum class PrinterState { Ready, Offline, PaperOut };

struct DriveSpec {
    enum class Kind { None, Host, Image, SameAs };
    Kind kind = Kind::None;
    HostPath hostDir;                // Host: the directory that is the drive's root
    std::vector<HostPath> excluded;  // Host: subtrees that do not exist on the drive
    bool wideLinks = false;          // Host: links may lead out of hostDir
    int imageKb = 0;                 // Image: floppy capacity
    HostPath imagePath;              // Image: the image file (may not exist yet)
    char sameAs = 0;                 // SameAs: the letter of the physical drive
    std::string label;               // volume label, CP437, upper-cased; empty = none
    bool remote = false;             // a network drive
    int line = 0;                    // profile line that set it (0 = default)
};

// Where a printer port's data goes: a host file or a print command, or nowhere.
struct PrinterOutput {
    HostPath file;                     // appended to
    std::vector<std::string> command;  // program and arguments, UTF-8
    bool Connected() const { return !file.empty() || !command.empty(); }
};

struct ResidentDrivers {
    bool fourDos = false;
    bool nDos = false;
    bool srDisk = false;
    bool ramDrive = false;
    char cdRomDrive = 0;  // 0 = no CD-ROM extension
};

// The disks and faults of one physical floppy drive.
struct FloppySettings {
    std::vector<HostPath> moreImages;  // after the drive's own image, in turn
    bool noDisk = false;
    bool writeProtected = false;
    bool unformatted = false;
    std::vector<uint32_t> badSectors;  // logical sector numbers, sorted, no repeats
};

struct MachineProfile {
    std::string sourceFile;  // the file read; empty for the built-in defaults
    uint8_t dosMajor = 6;
    uint8_t dosMinor = 22;
    VideoKind video = VideoKind::Color;
    int conventionalKb = 640;
    int emsKb = 4096;
    int xmsKb = 16384;
    char bootDrive = 'C';
    std::optional<std::string> clock;                              // "YYYY-MM-DD HH:MM:SS"
    int envSizeBytes = 0;  // the master environment's block; 0 = its variables + 256, >= 1024
    std::array<DriveSpec, 26> drives;                              // index 0 = A:
    std::vector<std::pair<std::string, std::string>> environment;  // CP437 name, value
    ResidentDrivers drivers;
    std::array<PrinterState, 3> printers{PrinterState::Ready, PrinterState::Ready,
                                         PrinterState::Ready};
    std::array<PrinterOutput, 3> printerOutputs;  // LPT1..LPT3
    std::array<int, 2> floppyTypesKb{1440, 0};  // A:, B:; 0 = no physical drive
    std::array<FloppySettings, 2> floppy;       // A:, B:
    HostPath stateDir;

    const DriveSpec& Drive(char letter) const;
    DriveSpec& Drive(char letter);
};

// The process environment the loader looks at, so tests need not touch the real one.
struct HostEnvironment {
    std::optional<std::string> kollixMachine;  // KOLLIX_MACHINE
    std::optional<std::string> xdgConfigHome;  // XDG_CONFIG_HOME
    std::optional<std::string> xdgStateHome;   // XDG_STATE_HOME
    std::optional<std::string> home;           // HOME

    static HostEnvironment FromProcess();
};

struct ProfileResult {
    MachineProfile profile;
    // "<file>:<line>: <what is wrong>", which the program reports under its own name; empty
    // when all is well.
    std::string error;
    bool ok() const { return error.empty(); }
};

// $XDG_STATE_HOME/kollix, else ~/.local/state/kollix. Not created here.
HostPath StateDirectory(const HostEnvironment& env);
// Creates the state directory (and its parents) when missing; false when that fails.
bool EnsureStateDirectory(const HostPath& stateDir);
// Where the profile is looked for: KOLLIX_MACHINE, else $XDG_CONFIG_HOME/kollix/machine.ini,
// else ~/.config/kollix/machine.ini.
HostPath ProfileLocation(const HostEnvironment& env);

MachineProfile DefaultMachineProfile(const HostPath& stateDir);

// Reads profile text over the defaults. Pure: touches no file; relative host directories are
// taken relative to the folder of fileName. The result is not yet checked against the host.
ProfileResult ParseMachineProfile(std::string_view text, std::string_view fileName,
                                  const HostPath& stateDir = {}, const std::string& home = {});
// Text from a profile or a file name as a message shows it: control characters and bytes
// that are no UTF-8 appear as \xNN, so a message never carries raw bytes to the terminal.
std::string EscapedForMessage(std::string_view text);

// Checks what the parser cannot: every host drive's directory exists. Returns the message.
std::string CheckMachineProfile(const MachineProfile& profile);

// The whole lookup: file found through the environment (a missing KOLLIX_MACHINE file is an
// error, a missing default file means the built-in defaults), parsed and checked.
ProfileResult LoadMachineProfile(const HostEnvironment& env);
ProfileResult LoadMachineProfile();

}  // namespace kx
