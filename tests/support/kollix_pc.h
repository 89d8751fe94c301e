// A KOLLIX run on a headless PC for the RAR operation tests: C: is a scratch folder and the
// current directory, the program folder the build's (its RAR.EXE lists archives), and the
// archiver started for commands is PROBE.EXE, which reports the line it was given.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/kollix.h"
#include "core/startup.h"
#include "tests/support/headless_pc.h"

namespace kx::test {

class KollixPc : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "c/TMP");
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir / "c");
        ::setenv("KX_PROBE_OUT", (dir / "probe.txt").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    }
    void TearDown() override {
        kx.reset();
        pc.reset();
        std::filesystem::current_path(oldCwd_);
        for (const char* name : {"KX_PROBE_OUT", "KOLLIX_MACHINE", "XDG_STATE_HOME"})
            ::unsetenv(name);
    }

    // `profile` adds sections to the machine profile (printers, drivers, ...).
    void Boot(const std::string& keys, const std::string& profile = "") {
        // The entry list's file goes to C:\TMP, not into the program folder that other tests
        // running at the same time share. It is set in the profile: a program's own copy of
        // the environment has no room for another variable.
        pc = BootHeadlessPc(dir,
                            "[drives]\nC = " + (dir / "c") + "\nH = /\n[env]\nTMPARC = C:\\TMP\n" +
                                profile,
                            keys);
        ASSERT_TRUE(pc);
        ASSERT_EQ(pc->Environment().Get("TMPARC"), "C:\\TMP");
        kx = std::make_unique<Kollix>(*pc);
        KollixState& k = kx->K;
        k.ProgramDir = DirectoryOf(pc->Start().programPath);
        k.TempDir = "C:\\TMP";
        k.State.RarWorkDir = "C:\\TMP";
        k.Settings.ArchiveDir = "C:\\";
        k.Settings.ArchiveName = "C:\\NAMENLOS";
        k.SelectionFile = "C:\\TMP\\KOLLIX.SEL";
        auto probe = pc->GetDos().HostToDos(BuildDir() + "/testbin/PROBE.EXE");
        ASSERT_TRUE(probe.ok());
        k.RarExe = probe.value;
        kx->Colours = DefaultColourSet(false);
        PrepareListing(*kx);
    }

    // What the probe was started with: the tail and the directory it ran in.
    std::string Tail() { return Field("TAIL=["); }
    std::string RanIn() { return Field("CWD="); }
    bool RarRan() { return std::filesystem::exists(dir / "probe.txt"); }
    std::string Field(const std::string& prefix) {
        std::string report = ReadFile(dir / "probe.txt");
        auto at = report.find(prefix);
        if (at == std::string::npos)
            return "(not run)";
        auto end = report.find('\n', at);
        std::string value = report.substr(at + prefix.size(), end - at - prefix.size());
        if (prefix.back() == '[' && !value.empty())
            value.pop_back();
        return value;
    }
    // Every screen dumped at a wait for a key, one text; with `joined` the rows follow each
    // other without line ends, so a line the screen wrapped reads whole.
    std::string Screens(bool joined = false) {
        std::string all;
        for (const auto& screen : ReadDumpScreens(dir / "dump.txt"))
            for (const auto& row : screen) all += joined ? row : row + "\n";
        return all;
    }

    ScratchDir dir;
    std::unique_ptr<VirtualPc> pc;
    std::unique_ptr<Kollix> kx;

  private:
    std::filesystem::path oldCwd_;
};

}  // namespace kx::test
