// The question before a missing directory is made, answered from a key script.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/console/console.h"
#include "tests/support/run_program.h"
#include "tools/ensure_directory.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Plays a key script per row into a headless console, calls EnsureDirectory, and compares its
// answer with the disk. Only C:\HERE exists beforehand. One Dos instance serves the whole table,
// so each row that creates or refuses a directory has a path of its own.
TEST(EnsureDirectory, AsksAndCreatesOnlyOnYes) {
    test::ScratchDir dir;
    fs::create_directories(dir / "c/HERE");
    MachineProfile profile = DefaultMachineProfile(dir / "state");
    profile.Drive('C').hostDir = dir / "c";
    profile.Drive('C').excluded.clear();
    DosStartup start;
    start.hostCwd = dir / "c";
    Dos dos(profile, start);
    struct Case {
        const char* path;
        const char* keys;
        bool result;
        bool made;
    } cases[] = {
        {"", "", true, false},
        {"C:\\HERE", "", true, true},
        {"C:\\NEW\\DEEP", "j", true, true},
        {"C:\\OTHER", "Enter", true, true},
        {"C:\\NOPE", "n", false, false},
        {"C:\\NOPE2", "Esc", false, false},
    };
    for (const Case& c : cases) {
        auto console = MakeHeadlessConsole(c.keys);
        Toolkit tk(*console);
        Tui tui(tk, false);
        EXPECT_EQ(EnsureDirectory(tui, dos, c.path), c.result) << c.path;
        // The empty path names no directory to look up, so its row checks just the return value.
        if (*c.path) {
            auto host = dos.DosToHost(c.path);
            EXPECT_EQ(host.ok() && fs::is_directory(host.value), c.made) << c.path;
        }
        // The start directory is the root of C:, and making two levels as in C:\NEW\DEEP must not
        // leave Dos inside them.
        EXPECT_EQ(dos.CurrentDirectoryPath().value, "C:\\") << c.path;
    }
}

}  // namespace
}  // namespace kx
