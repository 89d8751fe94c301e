// The boot sector SPW writes, run in an emulated PC: it boots the hard disk when the floppy
// holds no system, and loads and starts IO.SYS when that is the first root entry.
#include <gtest/gtest.h>

#include "tests/fat/fat_fixture.h"

namespace kx::test {
namespace {

class SpwBoot : public ::testing::Test {
  protected:
    void SetUp() override {
        qemu_ = FindTool("qemu-system-i386");
        nasm_ = FindTool("nasm");
        if (qemu_.empty() || nasm_.empty() || FindTool("mcopy").empty())
            GTEST_SKIP() << "qemu-system-i386, nasm or mtools missing";
        WriteFile(dir / "m.ini",
                  "[drives]\nC = " + dir.path() + "\nA = image:1440:" + Floppy() + "\n");
    }

    std::string Floppy() const { return dir / "a.img"; }

    void Spw(const std::vector<std::string>& args) {
        ProgramRun run = RunProgram(BuildDir() + "/bin/spw", args,
                                    {{"KOLLIX_MACHINE", dir / "m.ini"},
                                     {"XDG_STATE_HOME", dir / "state"},
                                     {"KX_SCREEN", "headless"},
                                     {"KX_KEYS", ""}});
        ASSERT_EQ(run.exitCode, 0) << run.out;
    }

    std::string Assemble(const std::string& source, const std::vector<std::string>& defines) {
        std::string out = dir / (source + ".bin");
        std::vector<std::string> args = {"-f", "bin", "-o", out};
        for (const std::string& d : defines) args.push_back("-D" + d);
        args.push_back(std::string(KX_SOURCE_DIR) + "/tests/spw/boot/" + source + ".asm");
        ProgramRun run = RunProgram(nasm_, args, {});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        return out;
    }

    // Boots the floppy with a hard disk beside it whose MBR reports; what the serial console
    // showed. The guest ends the emulator through the debug-exit port.
    std::string Boot() {
        std::string mbr = ReadFile(Assemble("marker_mbr", {}));
        mbr.resize(512 * 2048, '\0');
        WriteFile(dir / "hd.img", mbr);
        // SeaBIOS copies its screen to the serial port that this file names (COM1, 3F8h).
        WriteFile(dir / "sercon", std::string("\xF8\x03", 2));
        ProgramRun run = RunProgram(qemu_,
                                    {"-display",
                                     "none",
                                     "-vga",
                                     "none",
                                     "-net",
                                     "none",
                                     "-no-reboot",
                                     "-monitor",
                                     "none",
                                     "-serial",
                                     "stdio",
                                     "-device",
                                     "isa-debug-exit,iobase=0xf4,iosize=0x04",
                                     "-fw_cfg",
                                     "name=etc/sercon-port,file=" + (dir / "sercon"),
                                     "-boot",
                                     "a",
                                     "-drive",
                                     "file=" + Floppy() + ",format=raw,if=floppy",
                                     "-drive",
                                     "file=" + (dir / "hd.img") + ",format=raw,if=ide"},
                                    {}, true, 60);
        return run.out;
    }

    ScratchDir dir;
    std::string qemu_, nasm_;
};

TEST_F(SpwBoot, DiskWithoutSystemBootsTheHardDisk) {
    Spw({"A:", "/K"});
    std::string out = Boot();
    std::size_t notice = out.find("Booten von Festplatte");
    std::size_t ran = out.find("HARD DISK MBR RAN");
    EXPECT_NE(notice, std::string::npos) << out;
    EXPECT_NE(ran, std::string::npos) << out;
    EXPECT_LT(notice, ran) << out;
}

TEST_F(SpwBoot, FirstRootEntryIoSysIsLoadedWholeAndStarted) {
    Spw({"A:", "/K"});
    // 1.44 MB: media F0, data from sector 33 on.
    std::string io = Assemble("marker_io_sys", {"EXPECTED_MEDIA=0xF0", "EXPECTED_DATA=33"});
    ProgramRun copy = Peer(FindTool("mcopy"), {"-i", Floppy(), io, "::/IO.SYS"});
    ASSERT_EQ(copy.exitCode, 0) << copy.out;
    std::string out = Boot();
    EXPECT_NE(out.find("IO.SYS RAN: Y"), std::string::npos) << out;
    EXPECT_EQ(out.find("HARD DISK MBR RAN"), std::string::npos) << out;
}

}  // namespace
}  // namespace kx::test
