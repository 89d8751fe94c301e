// Our programs on a floppy: RAR.EXE backs up to A: and restores from it, and peers read it.
#include <gtest/gtest.h>

#include "tests/fat/fat_fixture.h"

namespace kx::test {
namespace {

// Runs the built rar program against a profile whose C: is a scratch folder and whose A: is an
// image file inside it. Every Rar call is a process of its own, so the archive passes from one to
// the next only through the image. Results are checked from the host: restored files directly, the
// disk through fsck.fat and mtools, and the archive through unrar where it is installed.
class FloppyPrograms : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(dir / "m.ini",
                  "[drives]\nC = " + dir.path() + "\nA = image:1440:" + (dir / "a.img") + "\n");
    }
    // Profile and state folder both point into the scratch folder, which keeps the user's own
    // settings out of the run.
    ProgramRun Rar(const std::vector<std::string>& args) {
        return RunProgram(BuildDir() + "/bin/rar", args,
                          {{"KOLLIX_MACHINE", dir / "m.ini"}, {"XDG_STATE_HOME", dir / "state"}});
    }
    // Gives the same bytes for the same seed, so the restored file can be compared with a second
    // call. Such data hardly packs, which keeps the archive about as large as its input.
    std::string Noise(std::size_t size, unsigned seed) {
        std::string s(size, '\0');
        for (char& c : s) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
        return s;
    }
    ScratchDir dir;
};

TEST_F(FloppyPrograms, BackupToADiskUpdatesItAndRestoresFromIt) {
    WriteFile(dir / "brief.txt", "Lieber Leser");
    WriteFile(dir / "daten.bin", Noise(400000, 7));
    ProgramRun first = Rar({"a", "A:\\SICHER.RAR", "C:\\BRIEF.TXT"});
    ASSERT_EQ(first.exitCode, 0) << first.out;
    ProgramRun second = Rar({"a", "A:\\SICHER.RAR", "C:\\DATEN.BIN"});
    ASSERT_EQ(second.exitCode, 0) << second.out;
    ProgramRun restore = Rar({"x", "A:\\SICHER.RAR", "C:\\ZURUECK\\"});
    ASSERT_EQ(restore.exitCode, 0) << restore.out;
    // The file was named BRIEF.TXT on the command line but comes back under its lower-case host
    // name.
    EXPECT_EQ(ReadFile(dir / "ZURUECK/brief.txt"), "Lieber Leser");
    EXPECT_TRUE(ReadFile(dir / "ZURUECK/daten.bin") == Noise(400000, 7));

    // Too big for what is left: the archive on the disk stays as it was.
    WriteFile(dir / "gross.bin", Noise(1200000, 9));
    // 400000 bytes already stored and 1200000 more exceed the 1457664 an empty disk offers.
    ProgramRun full = Rar({"a", "A:\\SICHER.RAR", "C:\\GROSS.BIN"});
    EXPECT_NE(full.exitCode, 0) << full.out;

    std::string mcopy = FindTool("mcopy"), unrar = FindTool("unrar");
    if (mcopy.empty() || FsckTool().empty())
        GTEST_SKIP() << "mtools missing";
    ProgramRun fsck = Peer(FsckTool(), {"-n", dir / "a.img"});
    EXPECT_EQ(fsck.exitCode, 0) << fsck.out;
    std::string copy = dir / "copy.rar";
    ASSERT_EQ(Peer(mcopy, {"-i", dir / "a.img", "::/SICHER.RAR", copy}).exitCode, 0);
    ProgramRun listing = Peer(FindTool("mdir"), {"-i", dir / "a.img", "::"});
    EXPECT_EQ(listing.out.find("KXRAR"), std::string::npos) << listing.out;
    // Returns instead of skipping, so the checks already made still count as a pass.
    if (unrar.empty())
        return;
    ProgramRun tested = RunProgram(unrar, {"t", copy}, {});
    EXPECT_EQ(tested.exitCode, 0) << tested.out;
    EXPECT_NE(tested.out.find("daten.bin"), std::string::npos) << tested.out;
    // The archive must not name the file whose backup failed.
    EXPECT_EQ(tested.out.find("gross.bin"), std::string::npos) << tested.out;
}

}  // namespace
}  // namespace kx::test
