// A virtual PC for the launcher tests: C: is a scratch folder and the current directory, H:
// the host root, A: a floppy drive without a readable disk (B: the same drive); the program
// folder is the build's, so COMSPEC is our COMMAND.COM. PROBE.EXE reports what it was given.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launch/launcher.h"
#include "platform/pc/virtual_pc.h"
#include "tests/support/headless_pc.h"

namespace kx::test {

inline std::string ProbeHostPath() {
    return BuildDir() + "/testbin/PROBE.EXE";
}
inline std::string CommandHostPath() {
    return BuildDir() + "/pc/KOLLIX/COMMAND.COM";
}

class LaunchFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "c");
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir / "c");
        ::setenv("KX_PROBE_OUT", (dir / "probe.txt").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        Boot("");
    }
    void TearDown() override {
        ctx.reset();
        pc.reset();
        std::filesystem::current_path(oldCwd_);
        for (const char* name : {"KX_PROBE_OUT", "KOLLIX_MACHINE", "XDG_STATE_HOME"})
            ::unsetenv(name);
    }

    // Builds the PC again with more profile text and a key script for its console.
    void Boot(const std::string& extraProfile, const std::string& keys = "",
              uint32_t heapBytes = 300000) {
        ctx.reset();
        pc.reset();
        std::string text = "[drives]\nC = " + (dir / "c") +
                           "\nH = /\nA = image:1440:" + (dir / "a.img") + "\nB = A\n" +
                           "[floppy]\nA_disk = no\n" + extraProfile;
        pc = BootHeadlessPc(dir, text, keys);
        ASSERT_TRUE(pc);
        pc->Heap() = HeapModel(heapBytes);
        ctx = std::make_unique<LaunchContext>(*pc);
        // Room for the variables the tests set, as the program's own copy has it.
        ctx->Environment = CopyEnvironment(ctx->Environment, 512);
    }

    Dos& D() { return pc->GetDos(); }
    std::string DosName(const std::string& hostPath) {
        auto r = D().HostToDos(hostPath);
        EXPECT_TRUE(r.ok()) << hostPath;
        return r.value;
    }
    std::string Probe() { return DosName(ProbeHostPath()); }
    // A copy of the probe under another name (it reports the name it was started by).
    std::string CopyProbe(const std::string& relative) {
        std::filesystem::path to = std::filesystem::path(dir.path()) / "c" / relative;
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(ProbeHostPath(), to,
                                   std::filesystem::copy_options::overwrite_existing);
        return to.string();
    }
    std::string Report() { return ReadFile(dir / "probe.txt"); }
    void ClearReport() { std::filesystem::remove(dir / "probe.txt"); }
    std::string File(const std::string& relative, const std::string& content = "x") {
        std::filesystem::path p = std::filesystem::path(dir.path()) / "c" / relative;
        std::filesystem::create_directories(p.parent_path());
        WriteFile(p.string(), content);
        return p.string();
    }
    void SetEnv(const std::string& name, const std::string& value) {
        ASSERT_TRUE(ctx->Environment.Set(name, value)) << name;
        ctx->ProcessorSearched = false;
        ctx->Processor.reset();
    }

    ScratchDir dir;
    std::unique_ptr<VirtualPc> pc;
    std::unique_ptr<LaunchContext> ctx;

  private:
    std::filesystem::path oldCwd_;
};

}  // namespace kx::test
