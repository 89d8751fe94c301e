// The floppy drives under INT 13h: formats, faults, disk types; and changing the disk.
#include <gtest/gtest.h>

#include "platform/bios/disk_bios.h"
#include "platform/console/key_decoder.h"
#include "platform/console/key_script.h"
#include "platform/pc/virtual_pc.h"
#include "tests/fat/fat_fixture.h"

namespace kx::test {
namespace {

using FloppyUnitTest = FloppyFixture;

std::vector<uint8_t> Fields(int track, int head, int count) {
    std::vector<uint8_t> f;
    for (int s = 1; s <= count; ++s) {
        for (int b : {track, head, s, 2}) f.push_back(static_cast<uint8_t>(b));
    }
    return f;
}

TEST_F(FloppyUnitTest, FormattingFillsTracksAndMakesAnUnformattedDiskReadable) {
    Boot("A_unformatted = yes\nA_bad = 40\n");
    DiskBios bios(units);
    uint8_t sector[512];
    EXPECT_EQ(bios.Verify(0, 0, 0, 1, 18), BiosAddressMark);
    EXPECT_EQ(bios.Read(0, 0, 0, 1, 1, sector), BiosAddressMark);
    auto fields = Fields(1, 0, 18);
    EXPECT_EQ(bios.FormatTrack(0, 1, 0, 18, fields.data()), BiosOk);
    EXPECT_EQ(bios.Verify(0, 1, 0, 1, 3), BiosOk);
    EXPECT_EQ(bios.Read(0, 1, 0, 2, 1, sector), BiosOk);
    EXPECT_EQ(sector[0], 0xF6);
    EXPECT_EQ(sector[511], 0xF6);
    // Logical sector 40 is track 1, head 0, sector 5: it never verifies.
    EXPECT_EQ(bios.Verify(0, 1, 0, 5, 1), BiosCrcError);
    EXPECT_EQ(bios.Verify(0, 1, 0, 1, 18), BiosCrcError);
    EXPECT_EQ(bios.Verify(0, 1, 1, 1, 18), BiosAddressMark);  // the other side is not done yet
    // Fields that do not belong to the track are refused; a transfer stays on its side.
    auto wrong = Fields(2, 0, 18);
    EXPECT_EQ(bios.FormatTrack(0, 1, 1, 18, wrong.data()), BiosAddressMark);
    EXPECT_EQ(bios.Verify(0, 1, 0, 10, 10), BiosSectorNotFound);
}

TEST_F(FloppyUnitTest, DriveTypesDiskTypesAndFaults) {
    // A 1.2 MB drive takes a 360 KB format with DASD type 2 and 40 tracks of 9 sectors.
    Boot("A = 1200\n", 1200);
    DiskBios bios(units);
    EXPECT_EQ(bios.GetDiskType(0), 2);
    EXPECT_EQ(bios.GetDiskType(1), 2);  // B: is the same drive, as on a one-drive PC
    EXPECT_EQ(bios.GetDiskType(2), 0);  // no third drive
    EXPECT_EQ(bios.Reset(2), BiosBadCommand);
    EXPECT_EQ(bios.SetMediaType(0, 79, 18), BiosMediaUnsupported);
    EXPECT_EQ(bios.SetDasdType(0, 2), BiosOk);
    EXPECT_EQ(bios.SetMediaType(0, 39, 9), BiosOk);
    auto fields = Fields(0, 0, 9);
    EXPECT_EQ(bios.FormatTrack(0, 0, 0, 9, fields.data()), BiosOk);
    EXPECT_EQ(std::filesystem::file_size(Image()), 368640u);
    EXPECT_EQ(bios.Verify(0, 0, 0, 1, 9), BiosOk);
    EXPECT_EQ(bios.Verify(0, 0, 1, 1, 9), BiosAddressMark);  // formatted anew: not yet

    std::filesystem::remove(Image());
    Boot("A = 360\n", 360);
    EXPECT_EQ(DiskBios(units).GetDiskType(0), 1);  // a 360 KB drive has no change line

    struct Fault {
        const char* floppy;
        uint8_t write, format;
    } faults[] = {
        {"A_protect = yes\n", BiosWriteProtected, BiosWriteProtected},
        {"A_disk = no\n", BiosNotReady, BiosNotReady},
    };
    for (const Fault& f : faults) {
        std::filesystem::remove(Image());
        Boot(f.floppy);
        DiskBios b(units);
        uint8_t sector[512] = {};
        EXPECT_EQ(b.Write(0, 0, 0, 1, 1, sector), f.write) << f.floppy;
        auto track = Fields(0, 0, 18);
        EXPECT_EQ(b.FormatTrack(0, 0, 0, 18, track.data()), f.format) << f.floppy;
    }
}

// A new user has no state folder yet: the built-in A: is still a formatted disk at first use.
TEST_F(FloppyUnitTest, BuiltInDriveAIsReadyBeforeTheStateFolderExists) {
    HostPath state = tree / "neu/kollix";
    ProfileResult r = ParseMachineProfile("[drives]\nC = " + (tree / "c").string() + "\n",
                                          (tree / "machine.ini").string(), state);
    ASSERT_TRUE(r.ok()) << r.error;
    units = MakeFloppyUnits(r.profile);
    DosStartup startup;
    startup.hostCwd = tree / "c";
    startup.imageDrives = MakeFatDriveFactory(units);
    dos = std::make_unique<Dos>(r.profile, startup);
    auto space = dos->FreeSpace('A');
    ASSERT_TRUE(space.ok()) << space.error;
    EXPECT_EQ(space.value.freeBytes, 1457664u);
    EXPECT_TRUE(std::filesystem::is_regular_file(state / "a.img"));
}

TEST_F(FloppyUnitTest, DisksChangeAndStayChangedForTheNextProgram) {
    Boot();
    ASSERT_EQ(Put("A:\\ERSTE.TXT", "eins"), DosOk);
    std::string second = (tree / "zweite.img").string();
    Boot("A_images = " + second + "\n");
    FloppyUnit& a = *units.a;
    ASSERT_TRUE(a.ChangeToNextDisk());
    EXPECT_EQ(a.ImagePath(), second);
    EXPECT_TRUE(dos->GetAttributes("A:\\ERSTE.TXT").error == DosFileNotFound);
    ASSERT_EQ(Put("A:\\ZWEITE.TXT", "zwei"), DosOk);
    // Beyond the named disks a new formatted one is made in the state directory.
    ASSERT_TRUE(a.ChangeToNextDisk());
    EXPECT_EQ(a.ImagePath(), tree / "state/a-3.img");
    EXPECT_EQ(dos->FreeSpace('A').value.freeBytes, 1457664u);
    EXPECT_FALSE(a.ChangeDisk(7));
    // The next program finds the disk that is in the drive.
    Boot("A_images = " + second + "\n");
    EXPECT_EQ(units.a->CurrentImage(), 2u);
    ASSERT_TRUE(units.a->ChangeDisk(1));
    EXPECT_EQ(Get("A:\\ZWEITE.TXT"), "zwei");
    ASSERT_TRUE(units.a->ChangeDisk(0));
    EXPECT_EQ(Get("A:\\ERSTE.TXT"), "eins");
}

TEST_F(FloppyUnitTest, KeysAndScriptsChangeTheDiskWhileAProgramWaits) {
    KeyDecoder decoder;
    std::vector<InputEvent> events =
        decoder.Feed("\x1b[24;5~\x1b[23;6~");  // Ctrl-F12, Ctrl-Shift-F11
    EXPECT_EQ(events, (std::vector<InputEvent>{InputEvent::ChangeDisk('A', 0),
                                               InputEvent::ChangeDisk('B', -1)}));
    KeyScript script = ParseKeyScript("Disk:A Disk:b- Disk:A12");
    ASSERT_TRUE(script.ok()) << script.error;
    ASSERT_EQ(script.steps.size(), 3u);
    EXPECT_EQ(script.steps[2].event, InputEvent::ChangeDisk('A', 12));
    for (const char* bad : {"Disk:C", "Disk:A0", "Disk:", "Disk:Ax"})
        EXPECT_FALSE(ParseKeyScript(bad).ok()) << bad;

    std::string text = "[drives]\nC = " + (tree / "c").string() + "\nA = image:1440:" + Image() +
                       "\n[floppy]\nA_images = " + (tree / "b.img").string() + "\n";
    ProfileResult r = ParseMachineProfile(text, (tree / "m.ini").string(), tree / "state");
    ASSERT_TRUE(r.ok()) << r.error;
    ProgramStart start;
    ConsoleOptions options;
    options.headless = true;
    options.keys = "Disk:A2 Enter";
    VirtualPc pc(r.profile, start, options);
    EXPECT_EQ(pc.Tk().ReadKey(), 13);  // the change is no key of the program's
    EXPECT_EQ(pc.Floppies().a->CurrentImage(), 1u);
    auto h = pc.GetDos().Create("A:\\AUF.ZWO");
    ASSERT_TRUE(h.ok());
    pc.GetDos().Close(h.value);
    EXPECT_TRUE(std::filesystem::exists(tree / "b.img"));
}

}  // namespace
}  // namespace kx::test
