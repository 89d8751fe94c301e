// A headless virtual PC for the tests that drive a program's parts directly.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/pc/virtual_pc.h"
#include "tests/support/run_program.h"

namespace kx::test {

// The profile text is written to dir/machine.ini and named by KOLLIX_MACHINE, so programs the
// PC starts run on the same PC. The running program is the build's KOLLIX.EXE; keys come from
// the script and every wait for a key is dumped to dir/dump.txt. Fails the test (and gives
// nothing) when the profile does not read.
inline std::unique_ptr<VirtualPc> BootHeadlessPc(const ScratchDir& dir, const std::string& profile,
                                                 const std::string& keys) {
    WriteFile(dir / "machine.ini", profile);
    ::setenv("KOLLIX_MACHINE", (dir / "machine.ini").c_str(), 1);
    ProfileResult r = ParseMachineProfile(profile, dir / "machine.ini", dir / "state");
    EXPECT_TRUE(r.ok()) << r.error;
    if (!r.ok())
        return nullptr;
    ProgramStart start;
    start.programFile = BuildDir() + "/pc/KOLLIX/KOLLIX.EXE";
    ConsoleOptions options;
    options.headless = true;
    options.keys = keys;
    options.dumpPath = dir / "dump.txt";
    return std::make_unique<VirtualPc>(r.profile, start, options);
}

}  // namespace kx::test
