// The one launcher for every program the suite starts: command lines as typed at the DOS
// prompt, the program search, the command processor, redirection, and the outcome in
// LaunchError.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/exec/environment_block.h"
#include "platform/exec/exec.h"
#include "platform/exec/heap_model.h"
#include "platform/exec/master_environment.h"
#include "platform/pc/virtual_pc.h"
#include "platform/text/text.h"

namespace kx {

// The command processor: its full file name and the argument text that goes in front of
// every parameter text it gets (empty, or ending in one blank).
struct CommandProcessor {
    DosPath File;
    std::string Args;
};

// The launcher's state for one run of a program, with the records the other parts read.
struct LaunchContext {
    explicit LaunchContext(VirtualPc& pc);

    VirtualPc& Pc;
    Dos& DosApi() { return Pc.GetDos(); }
    // The PC's master environment, the program's own block (which every child inherits) and
    // its heap.
    MasterEnvironment& Master;
    EnvironmentBlock& Environment;
    HeapModel& Heap;

    uint16_t LaunchError = 0;     // status of the last RunProgram
    uint8_t CommandLength = 0;    // length of the command line as handed to DOS
    bool AltShellActive = false;  // the command processor is 4DOS or NDOS; set at the start
    Text<63> DosCommandText;      // the last command of DosCommand, kept between uses

    // FindCommandProcessor's result, determined once.
    bool ProcessorSearched = false;
    std::optional<CommandProcessor> Processor;

    // Swapping (swap.h). Where the launcher's own resident code lies in the program's image:
    // it must stay above the resident part, or copying that part would overwrite it.
    uint16_t ResidentCodeSegment = ProgramSegment + 0x0800;
    int LastSwapMedium = 0;  // the medium of the last swapped start (1 EMS, 2 XMS, 4 file)
    // What a child left in conventional memory when it ended, applied before the image goes
    // back. Children on the virtual PC are host processes that leave nothing there, so only
    // a test sets this, to model one that stayed resident.
    std::function<void(ConventionalMemory&)> ChildLeftInMemory;
    // Ends the program at once with an exit code (the image could not be put back); the
    // notice goes to standard error once the terminal is given back.
    std::function<void(int exitCode, const char* notice)> EndProgram;
};

// The status words of a start.
namespace launch {
constexpr uint16_t NoHeap = 8;
constexpr uint16_t NotFound = 0x0200;
constexpr uint16_t NoProcessor = 0x0207;
constexpr uint16_t ExecFailed = 0x0300;
constexpr uint16_t RedirectionError = 0x0600;
constexpr uint32_t MinimumHeapBytes = 4096;
}  // namespace launch

// Starts a command line (at most 255 characters: program word, blank, parameters; may hold
// redirections and a pipe) and leaves the outcome in LaunchError and CommandLength.
void RunProgram(LaunchContext& ctx, std::string_view commandLine, bool swapAllowed,
                uint16_t swapMode);
// Starts one program file (an empty name stands for the command processor) with the
// launcher doing the redirection; returns the status word.
uint16_t SpawnProgram(LaunchContext& ctx, std::string_view programFile, std::string_view params,
                      uint16_t swapFlags);

// The analysis of a file name: a flag word (negative: a bad name) and its parts.
namespace name_flag {
constexpr int Wildcard = 0x0001;
constexpr int Extension = 0x0002;
constexpr int Name = 0x0004;
constexpr int Directory = 0x0008;
constexpr int Drive = 0x0010;
constexpr int Exists = 0x0020;
constexpr int ReadOnly = 0x0100;
constexpr int IsDirectory = 0x1000;
}  // namespace name_flag

struct ResolvedFileName {
    int Flags = 0;      // or -1 drive not readable, -2 directory not found, -3 wildcard or
                        // bad dots, -4 bad drive letter, -5 path too long, -6 critical error
    std::string Drive;  // "X:"
    std::string Dir;    // from the root, with a trailing '\'
    std::string Name;   // at most 8 characters, upper-cased
    std::string Ext;    // '.' and at most 3 characters, or empty
    std::string Full() const { return Drive + Dir + Name + Ext; }
};
ResolvedFileName ResolveFileName(Dos& dos, std::string_view name, bool fileOnly);

// Classifies a program name and replaces it by the full name of the file found: 1 .COM or
// .EXE (or a host program without extension), 2 batch file, 3 the command processor (empty
// name), 0 not found, negative a bad name.
int FindExecutable(LaunchContext& ctx, std::string& name);
void FindCommandProcessor(LaunchContext& ctx);

// The redirections taken out of a parameter text.
struct Redirections {
    bool Ok = true;
    std::string Params;                // the text without them
    std::array<std::string, 3> Names;  // stdin, stdout, stderr; a leading '>' = append
};
Redirections ParseRedirection(std::string_view params);

// Redirection files opened for a child's handles 0, 1 and 2; closing them is putting the
// handles back (and waiting for a print command a printer port started to finish). Status 0,
// or 0x0600 + the DOS error of the file that failed.
class AttachedRedirections {
  public:
    AttachedRedirections() = default;
    ~AttachedRedirections();
    AttachedRedirections(AttachedRedirections&& other) noexcept;
    AttachedRedirections& operator=(AttachedRedirections&& other) noexcept;
    // Puts the handles back now; the DOS error of a printer that failed to print what it was
    // given (its print command ended in failure), else 0.
    uint16_t Close();

    uint16_t Status = 0;
    ChildStdio Stdio;
    Dos* Owner = nullptr;
};
AttachedRedirections AttachRedirections(Dos& dos, const std::array<std::string, 3>& names);

// The console a child of this program runs on: the PC's screen once the program has one,
// else the process's own standard handles.
Console* ChildConsoleOf(LaunchContext& ctx);

}  // namespace kx
