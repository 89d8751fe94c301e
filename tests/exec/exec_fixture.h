// A virtual PC for the execution tests: C: is a scratch folder (the current directory), H: the
// host root, so host programs and the test probe have DOS names.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine/profile.h"
#include "tests/support/run_program.h"

namespace kx::test {

inline std::string ProbeHostPath() {
    return BuildDir() + "/testbin/PROBE.EXE";
}

class ExecFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "c");
        std::string text = "[drives]\nC = " + (dir / "c") + "\nH = /\n[pc]\nboot = C\n";
        ProfileResult r = ParseMachineProfile(text, dir / "machine.ini", dir / "state");
        ASSERT_TRUE(r.ok()) << r.error;
        // Children of the PC read the same profile, as on a real installation.
        WriteFile(dir / "machine.ini", text);
        ::setenv("KOLLIX_MACHINE", (dir / "machine.ini").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        profile = r.profile;
        DosStartup startup;
        startup.hostCwd = dir / "c";
        dos = std::make_unique<Dos>(profile, startup);
        ::setenv("KX_PROBE_OUT", (dir / "probe.txt").c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"KX_PROBE_OUT", "KOLLIX_MACHINE", "XDG_STATE_HOME"})
            ::unsetenv(name);
    }

    std::string DosName(const std::string& hostPath) {
        auto r = dos->HostToDos(hostPath);
        EXPECT_TRUE(r.ok()) << hostPath;
        return r.value;
    }
    // A shell script in C:\ (host programs need no extension; DOS finds them as NAME).
    std::string Script(const std::string& name, const std::string& body) {
        std::string path = dir / ("c/" + name);
        WriteFile(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::string ProbeReport() { return ReadFile(dir / "probe.txt"); }

    ScratchDir dir;
    MachineProfile profile;
    std::unique_ptr<Dos> dos;
};

}  // namespace kx::test
