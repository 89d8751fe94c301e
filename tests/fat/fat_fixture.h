// A virtual PC whose A: is a floppy image in a temporary folder, and the outside checkers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/bios/floppy_unit.h"
#include "platform/dos/dos.h"
#include "platform/fat/fat_drive.h"
#include "platform/machine/profile.h"
#include "tests/dos/dos_read.h"
#include "tests/dos/temp_tree.h"
#include "tests/support/run_program.h"

namespace kx::test {

// fsck.fat lives in sbin, which a user's PATH may lack.
inline std::string FsckTool() {
    std::string found = FindTool("fsck.fat");
    for (const char* dir : {"/usr/sbin/fsck.fat", "/sbin/fsck.fat"}) {
        if (found.empty() && ::access(dir, X_OK) == 0)
            found = dir;
    }
    return found;
}

// Runs a peer; output with stderr.
inline ProgramRun Peer(const std::string& tool, const std::vector<std::string>& args) {
    return RunProgram(tool, args, {{"MTOOLS_SKIP_CHECK", "1"}, {"LC_ALL", "C"}});
}

class FloppyFixture : public ::testing::Test {
  protected:
    void SetUp() override { tree.Dir("c"); }

    // Builds the PC; `floppy` goes into the profile's [floppy] section.
    void Boot(const std::string& floppy = "", int kb = 1440) {
        std::string text = "[drives]\nC = " + (tree / "c").string() +
                           "\nA = image:" + std::to_string(kb) + ":" + Image() + "\n[floppy]\n" +
                           floppy;
        ProfileResult r =
            ParseMachineProfile(text, (tree / "machine.ini").string(), tree / "state");
        ASSERT_TRUE(r.ok()) << r.error;
        dos.reset();
        units = MakeFloppyUnits(r.profile);
        DosStartup startup;
        startup.hostCwd = tree / "c";
        startup.imageDrives = MakeFatDriveFactory(units);
        dos = std::make_unique<Dos>(r.profile, startup);
    }

    std::string Image() const { return (tree / "a.img").string(); }

    DosError Put(const std::string& path, const std::string& content) {
        auto h = dos->Create(path);
        if (!h.ok())
            return h.error;
        auto w = dos->Write(h.value, content);
        DosError c = dos->Close(h.value);
        return w.error ? w.error : c;
    }

    std::string Get(const std::string& path) { return test::ReadDosFileText(*dos, path, 700); }

    // fsck.fat -n on the image: the output when it found a fault, empty when it is clean.
    std::string FsckFaults() {
        std::string fsck = FsckTool();
        if (fsck.empty())
            return {};
        ProgramRun run = Peer(fsck, {"-n", Image()});
        return run.exitCode == 0 ? std::string() : run.out;
    }

    TempTree tree;
    FloppyUnits units;
    std::unique_ptr<Dos> dos;
};

}  // namespace kx::test
