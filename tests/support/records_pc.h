// A KOLLIX on a headless PC whose drive C: is a scratch folder, brought up only as far as its
// records need: program and temporary directories, the environment copy, the colours.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "config/colours.h"
#include "core/kollix.h"
#include "launch/dos_environment.h"
#include "platform/text/cp437.h"
#include "tests/support/run_program.h"

namespace kx::test {

// The built-in PC with drive C: on dir/c (the whole folder, nothing left out), the master
// environment `vars`, KOLLIX.EXE in C:\KOLLIX as the running program, headless with `keys`.
inline std::unique_ptr<VirtualPc> ScratchDriveKollixPc(
    const std::filesystem::path& dir, std::vector<std::pair<std::string, std::string>> vars,
    const std::string& keys) {
    MachineProfile profile = DefaultMachineProfile(dir / "state");
    profile.Drive('C').hostDir = dir / "c";
    profile.Drive('C').excluded.clear();
    profile.environment = std::move(vars);
    ProgramStart start;
    start.programFile = dir / "c/KOLLIX/KOLLIX.EXE";
    ConsoleOptions options;
    options.headless = true;
    options.keys = keys;
    return std::make_unique<VirtualPc>(profile, start, options);
}

struct RecordsPc {
    explicit RecordsPc(const std::string& keys = "",
                       std::vector<std::pair<std::string, std::string>> vars = {}) {
        for (const char* d : {"c/KOLLIX", "c/TMP", "c/ARC", "c/WORK", "c/BIN"})
            std::filesystem::create_directories(dir / d);
        pc = ScratchDriveKollixPc(dir.path(), std::move(vars), keys);
        kx = std::make_unique<Kollix>(*pc);
        KollixState& k = kx->K;
        k.ProgramDir = "C:\\KOLLIX";
        k.TempDir = "C:\\TMP";
        k.Settings.ArchiveDir = k.ProgramDir;
        k.ConfigFile = "C:\\KOLLIX\\KOLLIX.CNF";
        kx->EnvCopy = PrepareEnvironmentCopy(kx->Launch);
        kx->Colours = DefaultColourSet(false);
    }
    std::string Host(const std::string& rel) const { return dir / rel; }
    std::string ScreenText() {
        std::string all;
        for (int row = 1; row <= 25; ++row) all += kx->Tk().TextScreen().RowText(row) + "\n";
        return all;
    }

    ScratchDir dir;
    std::unique_ptr<VirtualPc> pc;
    std::unique_ptr<Kollix> kx;
};

}  // namespace kx::test
