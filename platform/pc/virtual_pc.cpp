// Building the virtual PC around a program and ending its run.
#include "platform/pc/virtual_pc.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/fat/fat_drive.h"
#include "platform/text/cp437.h"

namespace kx {
namespace {

// Rows 1 up to the last one that holds anything, at most down to the cursor row, as text.
void LeaveScreenInTerminal(const Screen& screen) {
    // Rows count from 1, and 0 means that nothing was found. With text in rows 1 and 3 and the
    // cursor in row 5, three lines come out, the second of them empty.
    int last = 0;
    for (int row = 1; row <= std::min(screen.CursorRow(), ScreenRows); ++row) {
        std::string text = screen.RowText(row);
        if (text.find_first_not_of(' ') != std::string::npos) last = row;
    }
    std::string out;
    for (int row = 1; row <= last; ++row) {
        std::string text = screen.RowText(row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out += text;
        out += '\n';
    }
    if (!out.empty()) (void)!write(STDOUT_FILENO, out.data(), out.size());
}

}  // namespace

// Members are initialised in the order of their declaration, so profile_ is filled before heap_,
// xms_ and ems_ read it; the parameter has been moved from by then. The body is a chain as well:
// the places and floppies go into the DOS, the DOS translates the tail and the program path, and
// the environment must exist before memory is laid out around its size.
VirtualPc::VirtualPc(MachineProfile profile, ProgramStart start, ConsoleOptions consoleOptions,
                     const DosHandOver& handOver)
    : profile_(std::move(profile)),
      start_(std::move(start)),
      consoleOptions_(std::move(consoleOptions)),
      heap_(HeapBytesFor(profile_, ProgramImageBytes)),
      xms_(Xms::ForProfile(profile_)),
      ems_(Ems::ForProfile(profile_)) {
    DosStartup startup;
    if (!start_.programFile.empty()) startup.programDir = start_.programFile.parent_path();
    std::error_code ec;
    // With an error code passed in, a current folder that cannot be read gives an empty path
    // instead of an exception.
    const HostPath cwd = std::filesystem::current_path(ec);
    // Host paths named by hand must have DOS names: places outside every drive come onto the
    // extra drive.
    // The built-in PC has no temporary folder of its own choosing: it gets a private one, on
    // the PC like any folder.
    HostPath tempDir;
    if (profile_.sourceFile.empty()) {
        tempDir = PrivateTempDirectory();
        if (!tempDir.empty())
            startup.places.push_back(tempDir);
    }
    // The places must be collected before the DOS is built, because CommandTailFromHost later
    // resolves the same words with the same folder and mode and asks that DOS for their names.
    if (start_.hostArgs) {
        for (const std::string& word : *start_.hostArgs) {
            if (auto host = HostPathOfArgument(word, cwd, start_.hostWords))
                startup.places.push_back(*host);
        }
    }
    floppies_ = MakeFloppyUnits(profile_);
    startup.imageDrives = MakeFatDriveFactory(floppies_);
    dos_ = std::make_unique<Dos>(profile_, startup);
    // This replaces the provisional tail that RunDosProgram joined from the plain words. A tail
    // handed over by a DOS parent comes without hostArgs and stays untouched.
    if (start_.hostArgs)
        start_.commandTail =
            CommandTailFromHost(*dos_, *start_.hostArgs, cwd, start_.hostWords);
    if (!start_.programFile.empty()) {
        auto dosName = dos_->HostToDos(start_.programFile);
        if (dosName.ok()) start_.programPath = dosName.value;
    }
    HostPath programDir = start_.programFile.empty() ? HostPath() : start_.programFile.parent_path();
    master_ = MasterEnvironment::Load(profile_, *dos_, programDir, tempDir);
    environment_ = StartEnvironment(handOver, master_);
    memory_ = ProgramMemory(profile_, ProgramSegment, static_cast<uint32_t>(environment_.Size()));
    consoleOptions_.mono = profile_.video == VideoKind::Mono;
    // A clock already set in the console options wins over the one in the profile.
    if (profile_.clock && !consoleOptions_.clock) consoleOptions_.clock = profile_.clock;
}

// Members go in reverse order of declaration: the toolkit before the console it was built on, and
// the console before the DOS and floppies that its disk change hook uses.
VirtualPc::~VirtualPc() = default;

Console& VirtualPc::GetConsole() {
    if (!console_) {
        ConsoleOpenResult opened = OpenConsole(consoleOptions_);
        if (!opened.console) {
            std::cerr << opened.message << std::endl;
            // A failed open never returns to the caller. An exit code of 0 in the result is turned
            // into 2, so the failure cannot look like success.
            std::exit(opened.exitCode ? opened.exitCode : 2);
        }
        console_ = std::move(opened.console);
        // The hook holds a bare pointer to this object, which therefore has to stay in place for
        // as long as the console can call it.
        console_->SetDiskChangeHook([this](char drive, int disk) { ChangeDisk(drive, disk); });
    }
    return *console_;
}

bool VirtualPc::ChangeDisk(char drive, int disk) {
    FloppyUnit* unit = floppies_.ForLetter(dos_->PhysicalDrive(drive));
    if (!unit)
        return false;
    // Disks are numbered from 1 for the caller and from 0 in the unit, so disk 2 selects image 1.
    // Going back from image 0 is refused, so the index cannot drop below 0.
    if (disk > 0)
        return unit->ChangeDisk(static_cast<std::size_t>(disk - 1));
    if (disk < 0)
        return unit->CurrentImage() > 0 && unit->ChangeDisk(unit->CurrentImage() - 1);
    return unit->ChangeToNextDisk();
}

Toolkit& VirtualPc::Tk() {
    if (!toolkit_) toolkit_ = std::make_unique<Toolkit>(GetConsole());
    return *toolkit_;
}

int VirtualPc::Finish(int exitCode) {
    // A program that never opened its console has no screen to leave behind, and only standard
    // output is flushed. Otherwise the console is shut down before the rows are written, so that
    // they land in the restored terminal; a headless console skips the writing.
    if (console_) {
        bool terminal = !console_->IsHeadless();
        console_->Shutdown();
        if (terminal) LeaveScreenInTerminal(console_->TextScreen());
    }
    std::fflush(stdout);
    return exitCode;
}

int RunDosProgram(int argc, char** argv, const std::string& programName,
                  int (*body)(VirtualPc& pc), HostWords hostWords) {
    ProfileResult loaded = LoadMachineProfile();
    if (!loaded.ok()) {
        std::cerr << programName << ": " << loaded.error << std::endl;
        return 2;
    }
    ProgramStart start;
    start.programFile = RunningProgramFile();
    // A DOS parent hands the tail over exactly, outside argv; a host shell gives words.
    DosHandOver handOver = ReadDosHandOver();
    if (handOver.commandTail) {
        start.commandTail = *handOver.commandTail;
    } else {
        // The first argument is the program's own name and is no part of a DOS tail.
        start.hostArgs.emplace(argv + 1, argv + argc);
        start.hostWords = hostWords;
        start.commandTail = CommandTailFromArgs(*start.hostArgs);
    }
    ConsoleOptions options = ReadConsoleOptions();
    options.programName = programName;
    VirtualPc pc(std::move(loaded.profile), std::move(start), std::move(options), handOver);
    // Raw mode has to be set before the body runs, since the body may write from its first step.
    if (handOver.rawStdio) pc.GetDos().SetStdioRaw(true);
    return pc.Finish(body(pc));
}

}  // namespace kx
