// A fresh virtual PC on temporary host folders: C: and D: are folders, A: an absent image.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/dos/dos.h"
#include "platform/machine/profile.h"
#include "tests/dos/dos_read.h"
#include "tests/dos/temp_tree.h"

namespace kx::test {

class DosFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.Dir("c");
        tree.Dir("d");
        Boot();
    }

    // Builds the PC again (after a test changed the host tree behind its back, or to start
    // somewhere else).
    void Boot(const HostPath& cwd = {}, std::optional<HostPath> programDir = std::nullopt,
              const std::string& extraProfile = "") {
        std::string text = "[drives]\nC = " + (tree / "c").string() +
                           "\nD = " + (tree / "d").string() +
                           "\nA = image:1440:" + (tree / "a.img").string() +
                           "\nlabel_D = KOLLIXDATEN\n" + extraProfile;
        ProfileResult r = ParseMachineProfile(text, (tree / "machine.ini").string());
        ASSERT_TRUE(r.ok()) << r.error;
        DosStartup startup;
        startup.hostCwd = cwd.empty() ? tree / "c" : cwd;
        startup.programDir = programDir;
        dos = std::make_unique<Dos>(r.profile, startup);
    }

    // Writes a whole file through DOS handles.
    DosError Put(const std::string& path, const std::string& content) {
        auto h = dos->Create(path);
        if (!h.ok())
            return h.error;
        auto w = dos->Write(h.value, content);
        dos->Close(h.value);
        return w.error;
    }

    std::string Get(const std::string& path) { return test::ReadDosFileText(*dos, path); }

    TempTree tree;
    std::unique_ptr<Dos> dos;
};

}  // namespace kx::test
