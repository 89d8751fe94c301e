// One virtual PC for one running program: its machine profile, its DOS, and its console and
// window toolkit, which come up the first time the program touches the screen or keyboard.
#pragma once

#include <memory>
#include <string>

#include "platform/bios/floppy_unit.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/exec/environment_block.h"
#include "platform/exec/handover.h"
#include "platform/exec/heap_model.h"
#include "platform/exec/master_environment.h"
#include "platform/machine/profile.h"
#include "platform/memory/conventional_memory.h"
#include "platform/memory/ems.h"
#include "platform/memory/xms.h"
#include "platform/pc/program_start.h"
#include "platform/toolkit/toolkit.h"

namespace kx {

// Where our programs are loaded: the program segment prefix above DOS and its drivers.
inline constexpr uint16_t ProgramSegment = 0x0A00;
// The size of a program's image in conventional memory, which its heap does not have.
inline constexpr uint32_t ProgramImageBytes = 128 * 1024;

class VirtualPc {
public:
    VirtualPc(MachineProfile profile, ProgramStart start, ConsoleOptions consoleOptions,
              const DosHandOver& handOver = {});
    ~VirtualPc();

    const MachineProfile& Profile() const { return profile_; }
    Dos& GetDos() { return *dos_; }
    // The floppy drives behind A: and B:, shared by DOS and the BIOS disk services.
    const FloppyUnits& Floppies() const { return floppies_; }
    // Puts another disk into the floppy drive behind a letter: disk n (1-based), 0 the next
    // one (a new formatted disk beyond the last), -1 the one before. False when there is none.
    bool ChangeDisk(char drive, int disk);
    const ProgramStart& Start() const { return start_; }

    // The program's own environment block: what its DOS parent handed over, else a copy of
    // the master environment. Started programs inherit it.
    EnvironmentBlock& Environment() { return environment_; }
    MasterEnvironment& Master() { return master_; }
    HeapModel& Heap() { return heap_; }
    Xms& GetXms() { return xms_; }
    Ems& GetEms() { return ems_; }
    // Conventional memory with its memory chain: the program's block at ProgramSegment, its
    // environment block below it.
    ConventionalMemory& Memory() { return memory_; }

    // The console and toolkit, opened on first use, so a program that only writes to standard
    // output (a version message) never switches the terminal. A console that cannot open (a
    // terminal below 80x25, a bad key script) ends the program with exit code 2.
    Console& GetConsole();
    Toolkit& Tk();
    bool ConsoleOpen() const { return console_ != nullptr; }

    // The end of a normal run: the last screen dump, the terminal given back. What the program
    // left on its screen stays visible in the terminal, as it stayed on a DOS screen.
    int Finish(int exitCode);

private:
    MachineProfile profile_;
    ProgramStart start_;
    ConsoleOptions consoleOptions_;
    FloppyUnits floppies_;
    std::unique_ptr<Dos> dos_;
    MasterEnvironment master_;
    EnvironmentBlock environment_;
    HeapModel heap_;
    Xms xms_;
    Ems ems_;
    ConventionalMemory memory_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<Toolkit> toolkit_;
};

// The entry of every DOS program of the suite: reads the machine profile (a bad one is
// reported on standard error with exit code 2, before anything is touched), builds the PC for
// the program started from the host shell, runs `body` and ends the run.
int RunDosProgram(int argc, char** argv, const std::string& programName,
                  int (*body)(VirtualPc& pc), HostWords hostWords = HostWords::Names);

}  // namespace kx
