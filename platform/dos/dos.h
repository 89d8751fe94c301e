// The DOS of the virtual PC: drives, paths, current directories, files, find, attributes.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_types.h"
#include "platform/dos/drive.h"
#include "platform/machine/profile.h"

namespace kx {

// Makes the drive for a floppy image of the profile; the FAT driver plugs in here. Without
// one, image drives answer "not ready" (error 21).
using ImageDriveFactory = std::function<std::unique_ptr<Drive>(char letter, const DriveSpec&)>;

// Where the process stands on the host when the PC starts.
struct DosStartup {
    HostPath hostCwd;                    // empty = the process's current directory
    std::optional<HostPath> programDir;  // the folder of the running program, if known
    std::vector<HostPath> places;        // further host paths that must have DOS names
    ImageDriveFactory imageDrives;
};

// A path taken apart: drive letter and the components below the root, "." and ".."
// resolved; the last component keeps the spelling the program gave it.
struct ResolvedPath {
    char drive = 0;
    DrivePath components;  // upper-cased, 8.3-cut; the last one too
    std::string lastAsGiven;
    bool isDevice = false;  // NUL, CON, PRN, AUX, LPT1-3, COM1-4
};

class Dos {
  public:
    explicit Dos(const MachineProfile& profile, const DosStartup& startup = {});
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // --- Machine answers
    DosVersionNumber DosVersion() const;  // 30h
    int MemorySizeKb() const;             // INT 12h
    const MachineProfile& Profile() const { return profile_; }

    // --- Drives. Letters 'A'..'Z'; 0 in a parameter means the current drive.
    char CurrentDrive() const;              // 19h
    DosError SetCurrentDrive(char letter);  // 0Eh
    char LastDrive() const;                 // the highest letter with a drive
    bool DriveExists(char letter) const;
    std::string DriveLetters() const;  // "ACDZ": every letter that has a drive
    Drive* GetDrive(char letter);      // nullptr when there is none
    // The physical drive behind a letter ("B = A" gives 'A').
    char PhysicalDrive(char letter) const;
    // The letter added for the program folder or a start directory outside every drive; 0 if
    // none was needed.
    char ExtraDrive() const { return extraDrive_; }
    DosResult<DiskSpace> FreeSpace(char letter = 0);  // 36h, with the 64-bit figures
    DosResult<std::string> VolumeLabel(char letter = 0);

    // --- Paths
    // "DIR\SUB" of a drive without drive letter and leading backslash (47h).
    DosResult<DosPath> CurrentDirectory(char letter = 0);
    // "C:\DIR\SUB": the same with drive and root.
    DosResult<DosPath> CurrentDirectoryPath(char letter = 0);
    DosError ChangeDirectory(std::string_view path);     // 3Bh
    DosResult<DosPath> FullPath(std::string_view path);  // 60h: canonical, upper-cased
    DosResult<ResolvedPath> Resolve(std::string_view path);
    DosResult<HostPath> DosToHost(std::string_view path);
    DosResult<DosPath> HostToDos(const HostPath& hostPath);

    // --- Find first/next (4Eh/4Fh): 18 when nothing (more) matches.
    DosError FindFirst(std::string_view pattern, uint8_t attributes, FindData& data);
    DosError FindNext(FindData& data);

    // --- Files and directories. Handles 0..4 are the standard devices.
    DosResult<uint16_t> Create(std::string_view path, uint8_t attributes = 0);     // 3Ch
    DosResult<uint16_t> CreateNew(std::string_view path, uint8_t attributes = 0);  // 5Bh
    // A temporary file of the program's own (DOSSCR.GEN, KOLLIX.SEL ...): like Create, but a
    // link planted at the name is replaced, not followed, and only the owner may read it.
    DosResult<uint16_t> CreatePrivate(std::string_view path, uint8_t attributes = 0);
    DosResult<uint16_t> Open(std::string_view path, OpenAccess access);            // 3Dh
    DosResult<uint32_t> Read(uint16_t handle, void* buffer, uint32_t count);       // 3Fh
    // Writing 0 bytes cuts the file at the current position, as DOS does.
    DosResult<uint32_t> Write(uint16_t handle, const void* buffer, uint32_t count);  // 40h
    DosResult<uint32_t> Write(uint16_t handle, std::string_view bytes);
    DosResult<uint32_t> Seek(uint16_t handle, int32_t offset, SeekOrigin origin);  // 42h
    // The true length of an open file (0 for a device), the file pointer left where it is.
    DosResult<uint64_t> FileSize(uint16_t handle);
    DosError Close(uint16_t handle);                                               // 3Eh
    DosResult<uint32_t> GetFileDateTime(uint16_t handle);               // 5700h, date high word
    DosError SetFileDateTime(uint16_t handle, uint32_t packed);         // 5701h
    DosError Delete(std::string_view path);                             // 41h, no wildcards
    DosError Rename(std::string_view from, std::string_view to);        // 56h, within a drive
    DosError MakeDirectory(std::string_view path);                      // 39h
    DosError RemoveDirectory(std::string_view path);                    // 3Ah
    DosResult<uint8_t> GetAttributes(std::string_view path);            // 4300h
    DosError SetAttributes(std::string_view path, uint8_t attributes);  // 4301h
    // A standard handle for a host process (redirection): the file opened (Read), created
    // (Write) or opened at its end or created (Append) by the DOS rules, so a read-only file
    // is refused as by function 3Ch, and links and FIFOs are judged as for any DOS open. The
    // host descriptor (close-on-exec) is the caller's. NUL gives /dev/null; CON gives -1: the
    // handle stays where it is. The other devices answer as when a program opens them.
    enum class HostHandleMode { Read, Write, Append };
    DosResult<int> OpenForHost(std::string_view path, HostHandleMode mode);
    // Writes to handles 1 and 2 go to the host converted from CP437 to UTF-8 (CR LF to LF)
    // unless raw: then the CP437 bytes pass unchanged (a parent redirected us to a file).
    void SetStdioRaw(bool raw);
    bool StdioRaw() const { return stdioRaw_; }
    // Handle 1 alone raw: a program whose output is data (a file printed to standard output)
    // while its messages on handle 2 stay text.
    void SetStdoutRaw(bool raw) { stdoutRaw_ = raw; }
    // Closes a descriptor OpenForHost gave. One for a printer port with a print command
    // behind it is waited for until the command is done, so the printout is complete.
    DosError CloseForHost(int fd);

    // --- Long names, for our own programs: the host name behind a DOS name, and files and
    // directories made by host name. `longName` is one UTF-8 name component, never a path.
    DosResult<std::string> LongName(std::string_view path);
    DosResult<uint16_t> OpenLong(std::string_view dir, std::string_view longName,
                                 OpenAccess access);
    DosResult<uint16_t> CreateLong(std::string_view dir, std::string_view longName,
                                   uint8_t attributes = 0, bool mustNotExist = false);
    DosError MakeDirectoryLong(std::string_view dir, std::string_view longName);
    // The DOS name under which `longName` is (or would be) seen in `dir`.
    DosResult<DosPath> ShortNameOf(std::string_view dir, std::string_view longName);
    // A host file or folder a user named by hand that is not there yet, in a folder that is:
    // its DOS name, with the alias its long name will have. Whatever this PC makes under that
    // name (a file, a folder, a rename target) is made under the long name, so the long name
    // a user typed survives a DOS command tail.
    DosResult<DosPath> ExpectHostName(const HostPath& hostPath);

  private:
    struct OpenFile;
    struct DriveSlot;

    DosResult<Drive*> ReadyDrive(char letter);
    DosResult<uint16_t> AddHandle(std::unique_ptr<OpenFile> file);
    OpenFile* FindHandle(uint16_t handle);
    void InitStandardHandles();
    DosResult<uint16_t> CreateOrTruncate(std::string_view path, uint8_t attributes,
                                         CreateMode mode);
    DosResult<uint16_t> OpenDevice(const ResolvedPath& path, Drive* drive, OpenAccess access);
    // What writing to a device gives: 0 for NUL, CON and a ready printer with somewhere to
    // print to, else the error the profile's printers and the unconnected serial ports give.
    DosError DeviceWriteError(std::string_view name) const;
    // Closes a printer handle's job and waits for its command.
    DosError EndPrintJob(OpenFile& file);
    struct HostPrintJob {
        int fd;
        ino_t pipe;  // tells the job's descriptor from a later one with the same number
        pid_t command;
    };
    std::vector<HostPrintJob>::iterator HostJobOf(int fd);
    // At the end: every print job OpenForHost started is waited for.
    void FinishPrintJobs();
    DosResult<uint32_t> WriteHost(int fd, const void* buffer, uint32_t count);
    void SetUpExtraDrive(const DosStartup& startup, const HostPath& cwd);
    std::optional<std::pair<char, DrivePath>> HostToDrive(const HostPath& absolute);
    DosResult<DirEntry> DeviceEntry(Drive* drive, const DrivePath& dir, std::string_view name);
    // Resolves a path that names a file and checks its drive; `badName` is the error for a
    // path without a usable last name.
    DosError ReadyPath(std::string_view path, ResolvedPath& resolved, Drive*& drive,
                       DosError badName);

    MachineProfile profile_;
    std::array<std::unique_ptr<DriveSlot>, 26> drives_;
    std::array<DrivePath, 26> currentDirs_;
    char currentDrive_ = 'C';
    char extraDrive_ = 0;
    std::vector<std::unique_ptr<OpenFile>> handles_;
    bool stdioRaw_ = false;
    bool stdoutRaw_ = false;
    std::vector<HostPrintJob> hostPrintJobs_;  // behind descriptors OpenForHost gave
};

}  // namespace kx
