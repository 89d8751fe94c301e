// SPW: the layouts it writes, its switches, and the program run headless on floppy images that
// mtools and fsck.fat then read.
#include "spw/spw.h"

#include <gtest/gtest.h>

#include <fstream>

#include "spw/disk_format.h"
#include "tests/fat/fat_fixture.h"

namespace kx::test {
namespace {

using spw::BootSectorFor;
using spw::FatBuffer;

// Reads a 16-bit value stored low byte first, independent of the host's byte order and of
// alignment: the bytes 55 AA give 0xAA55.
uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The columns depend on each other. Boot sector, two FATs and root directory (16 entries a sector)
// come before the data: type 1 has 1 + 2*2 + 112/16 = 12 such sectors, type 4 has 1 + 2*9 + 224/16
// = 33. Changing one column moves every data sector.
TEST(SpwLayout, BootSectorOfEachType) {
    struct Case {
        int type, spc, root, total, media, spf, spt;
    } cases[] = {{1, 2, 112, 720, 0xFD, 2, 9},
                 {2, 1, 224, 2400, 0xF9, 7, 15},
                 {3, 2, 112, 1440, 0xF9, 3, 9},
                 {4, 1, 224, 2880, 0xF0, 9, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto s = BootSectorFor(c.type);
        // EB 27 is a short jump counted from offset 2, so it lands at 2 + 27h = 41. That is the
        // first byte after the eleven parameter bytes at offsets 30 to 40; if that block grows,
        // the jump must change too.
        EXPECT_EQ(s[0], 0xEB);
        EXPECT_EQ(s[1], 0x27);
        EXPECT_EQ(s[2], 0x90);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[3]), 8), "<KX> 5.0");
        EXPECT_EQ(Word(&s[11]), 512);
        EXPECT_EQ(s[13], c.spc);
        EXPECT_EQ(Word(&s[14]), 1);
        EXPECT_EQ(s[16], 2);
        EXPECT_EQ(Word(&s[17]), c.root);
        EXPECT_EQ(Word(&s[19]), c.total);
        EXPECT_EQ(s[21], c.media);
        EXPECT_EQ(Word(&s[22]), c.spf);
        EXPECT_EQ(Word(&s[24]), c.spt);
        EXPECT_EQ(Word(&s[26]), 2);
        EXPECT_EQ(Word(&s[28]), 0);
        const uint8_t params[] = {0xDF, 0, 0, 0, 0x12, 0, 0, 0, 0, 1, 0};
        EXPECT_TRUE(std::equal(params, params + 11, &s[30]));
        // The texts lie end to end: 421 + 27 = 448, 448 + 37 = 485, 485 + 22 = 507. A longer text
        // would push the following ones towards the signature at 510.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[421]), 27),
                  "Booten von Festplatte ...\r\n");
        // The literal is split after \x81, the u umlaut in the DOS code page, because a hex escape
        // takes in every hex digit that follows and would swallow the c of "cken".
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[448]), 37),
                  "Fehler beim Booten - Taste dr\x81"
                  "cken\a\r\n");
        // Two file names as a directory entry stores them, 8 + 3 characters padded with blanks and
        // without a dot, so each is 11 bytes long.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[485]), 22),
                  "IO      SYSIBMBIO  COM");
        EXPECT_EQ(Word(&s[507]), 0);
        EXPECT_EQ(s[509], 0);
        EXPECT_EQ(Word(&s[510]), 0xAA55);
        FatBuffer fat(c.type);
        // The buffer holds one copy of the FAT. Its first two 12-bit entries are reserved and fill
        // three bytes: the media byte, which must match the one in the boot sector, then FF FF.
        EXPECT_EQ(fat.Bytes().size(), static_cast<std::size_t>(c.spf) * 512);
        EXPECT_EQ(fat.Bytes()[0], c.media);
        EXPECT_EQ(fat.Bytes()[1], 0xFF);
        EXPECT_EQ(fat.Bytes()[2], 0xFF);
    }
}

// The arguments are track, side and sector, with sectors counted from 1. Track 1, side 0, sector 1
// is 1*2*9 + 0*9 + 0 = 18; less the 12 system sectors that is data sector 6, and 6/2 + 2 = cluster
// 5, as numbering starts at 2. Marking a cluster that is already bad must not count it again.
TEST(SpwLayout, BadSectorsMarkWholeClustersOnce) {
    FatBuffer fat(1);            // 360 KB: two sectors a cluster, 12 system sectors
    fat.MarkBadSector(1, 0, 1);  // logical 18, data sector 6
    EXPECT_EQ(fat.Entry(5), 0xFF7);
    EXPECT_EQ(fat.BadSectors(), 2);
    fat.MarkBadSector(1, 0, 2);  // the same cluster's other sector
    EXPECT_EQ(fat.BadSectors(), 2);
    EXPECT_EQ(fat.Entry(4), 0);
    EXPECT_EQ(fat.Entry(6), 0);
    FatBuffer big(4);
    // 79*36 + 18 + 17 = 2879, less 33 system sectors gives 2846, so the cluster is 2848. With one
    // sector a cluster the count rises by 1, not 2.
    big.MarkBadSector(79, 1, 18);  // the last sector of the disk
    EXPECT_EQ(big.Entry(2848), 0xFF7);
    EXPECT_EQ(big.BadSectors(), 1);
}

// A slash inside an argument starts a new switch, and the cut of three characters counts the
// slash. So /K/P gives both K and P, while /XXP/4 is read as /XX and /4: the P is lost and the 4
// counts. Letters work in either case, with a dash or with no mark at all. /4 and /7 together are
// both reported, as the parser does not choose between them.
TEST(SpwSwitches, LettersCountAnywhereInTheFirstThreeCharacters) {
    struct Case {
        std::vector<std::string> args;
        bool s4, s7, p, k, d;
    } cases[] = {
        {{"/K/P"}, false, false, true, true, false},
        {{"-p", "k"}, false, false, true, true, false},
        {{"/4", "/7"}, true, true, false, false, false},
        {{"/D"}, false, false, false, false, true},
        {{"/XXXP"}, false, false, false, false, false},  // the P lies beyond the cut
        {{"/XXP/4"}, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        spw::SpwSwitches sw = spw::ParseSwitches(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(sw.size360, c.s4);
        EXPECT_EQ(sw.size720, c.s7);
        EXPECT_EQ(sw.verify, c.p);
        EXPECT_EQ(sw.full, c.k);
        EXPECT_EQ(sw.erase, c.d);
    }
}

// SPW.EXE run headless on a scratch PC whose A: (and B:) are images in the scratch folder.
class SpwRun : public ::testing::Test {
  protected:
    struct Result {
        int exitCode = -1;
        std::vector<std::vector<std::string>> screens;
        // Joins the lines of all screens, each ended by a newline. A message that wraps on the
        // screen cannot be found in one piece, so search for a part that stays on one line.
        std::string All() const {
            std::string out;
            for (const auto& s : screens)
                for (const auto& line : s) out += line + "\n";
            return out;
        }
    };

    std::string Image(char letter = 'A') const { return dir / (std::string(1, letter) + ".img"); }

    // Runs SPW once and returns its exit code and screens. The disk image is left alone between
    // calls, so a test can run SPW again on the same disk; one that needs a new disk removes the
    // image first.
    Result Spw(const std::vector<std::string>& args, const std::string& floppy = "",
               const std::string& keys = "", const std::string& drives = "") {
        // The order of the pieces matters. The extra drive lines must come before the [floppy]
        // heading to belong to [drives], and the settings such as A_bad must come after it.
        WriteFile(dir / "m.ini", "[drives]\nC = " + dir.path() + "\nA = image:" + driveKbA + ":" +
                                     Image('A') + "\n" + drives + "[floppy]\n" + floppy);
        // Without this, a run that writes no dump would be judged by the screens of the run
        // before.
        std::filesystem::remove(dir / "dump.txt");
        ProgramRun run = RunProgram(BuildDir() + "/bin/spw", args,
                                    {{"KOLLIX_MACHINE", dir / "m.ini"},
                                     {"XDG_STATE_HOME", dir / "state"},
                                     {"KX_SCREEN", "headless"},
                                     {"KX_KEYS", keys},
                                     {"KX_DUMP", dir / "dump.txt"}});
        return {run.exitCode, ReadDumpScreens(dir / "dump.txt")};
    }

    std::string Minfo() { return Peer(FindTool("minfo"), {"-i", Image(), "::"}).out; }
    std::string Mdir() { return Peer(FindTool("mdir"), {"-i", Image(), "::"}).out; }
    // fsck.fat's findings, less the note about a label a boot sector without the extended
    // signature cannot have.
    std::string FsckFindings() {
        // With -n fsck.fat only reports and never writes, so the image stays as SPW left it. What
        // remains after the filter below, which drops the banner, the label notes and the closing
        // file count, is a real finding; an empty result means there was none.
        ProgramRun run = Peer(FsckTool(), {"-n", Image()});
        std::string out;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("fsck.fat ") == 0 || line.find("Label ''") != std::string::npos ||
                line.find("Auto-removing label") != std::string::npos ||
                line.find("Leaving filesystem") != std::string::npos ||
                line.find(" files, ") != std::string::npos || line.empty()) {
                continue;
            }
            out += line + "\n";
        }
        return out;
    }
    // Looks for minfo on behalf of all the mtools the tests call.
    bool HaveMtools() { return !FindTool("minfo").empty() && !FsckTool().empty(); }

    ScratchDir dir;
    // Size of drive A: as written into the machine file, so it must be set before Spw is called.
    std::string driveKbA = "1440";
};

// The free space follows from the layout: 1.44 MB has 2880 - 33 = 2847 data sectors, times 512 is
// 1 457 664 bytes. In the same way 720 KB gives (1440 - 14)*512 = 730 112 and 1.2 MB gives (2400 -
// 29)*512 = 1 213 952. mdir groups the digits with blanks, SPW does not.
TEST_F(SpwRun, FormatsEachDiskTypeAsPeersExpectIt) {
    if (!HaveMtools())
        GTEST_SKIP() << "mtools or fsck.fat missing";
    struct Case {
        const char* drive;
        std::vector<std::string> args;
        const char* free;
        const char* minfo;  // the geometry line mtools derives from the parameter block
    } cases[] = {
        {"1440", {"A:", "/K"}, "1 457 664", "mformat -t 80 -h 2 -s 18"},
        {"1440", {"a", "/7/k"}, "730 112", "mformat -t 80 -h 2 -s 9"},
        {"1200", {"A:", "/K"}, "1 213 952", "mformat -t 80 -h 2 -s 15"},
        {"1200", {"A:", "/4", "/K"}, "362 496", "mformat -t 40 -h 2 -s 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drive) + " " + c.args[1]);
        // Each case needs a new disk, since the image of the last one has another size.
        std::filesystem::remove(Image());
        driveKbA = c.drive;
        Result r = Spw(c.args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.All().find("Bytes total"), std::string::npos);
        EXPECT_NE(Minfo().find(c.minfo), std::string::npos) << Minfo();
        std::string listing = Mdir();
        EXPECT_NE(listing.find("No files"), std::string::npos) << listing;
        EXPECT_NE(listing.find(std::string(c.free) + " bytes free"), std::string::npos) << listing;
        EXPECT_EQ(FsckFindings(), "");
        // A file copied in and out again shows that the FAT and the root directory can be written
        // to, not just read.
        WriteFile(dir / "probe.txt", "ein Probetext");
        Peer(FindTool("mcopy"), {"-i", Image(), dir / "probe.txt", "::/PROBE.TXT"});
        // The copy of the previous case has the same text and would hide a failed read.
        std::filesystem::remove(dir / "back.txt");
        Peer(FindTool("mcopy"), {"-i", Image(), "::/PROBE.TXT", dir / "back.txt"});
        EXPECT_EQ(ReadFile(dir / "back.txt"), "ein Probetext");
    }
}

TEST_F(SpwRun, SecondDriveOfItsOwnTakesA360KbDiskInA12MbDrive) {
    std::string b = Image('B');
    Result r = Spw({"b", "/4", "/K"}, "B = 1200\n", "", "B = image:1200:" + b + "\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.All().find(" 362496 Bytes total"), std::string::npos) << r.All();
    // The image has the size of the format, 720 sectors of 512 bytes, and not that of the 1.2 MB
    // drive.
    EXPECT_EQ(std::filesystem::file_size(b), 368640u);
    EXPECT_FALSE(std::filesystem::exists(Image('A')));  // A: was never touched
    if (!HaveMtools())
        return;
    ProgramRun listing = Peer(FindTool("mdir"), {"-i", b, "::"});
    EXPECT_NE(listing.out.find("362 496 bytes free"), std::string::npos) << listing.out;
}

// Without /K a disk that is already formatted is only emptied, and the screens show neither the
// formatting text nor the totals. The second run proves the emptying, as the file copied in
// between must be gone.
TEST_F(SpwRun, FormattedDiskGetsAQuickFormatWithoutSummary) {
    Result first = Spw({"A:"});  // a new disk comes formatted
    EXPECT_NE(first.All().find(std::string("Diskette löschen:")), std::string::npos);
    EXPECT_EQ(first.All().find("Bytes total"), std::string::npos);
    EXPECT_EQ(first.All().find("formatieren"), std::string::npos);
    if (!HaveMtools())
        return;
    WriteFile(dir / "probe.txt", "weg damit");
    Peer(FindTool("mcopy"), {"-i", Image(), dir / "probe.txt", "::/PROBE.TXT"});
    Spw({"A:"});
    EXPECT_NE(Mdir().find("No files"), std::string::npos);
    EXPECT_EQ(FsckFindings(), "");
}

TEST_F(SpwRun, BadSectorsAreMarkedInBothFatsAndCountedInTheSummary) {
    // 200 bad sectors on a 1.44 MB disk: 200 clusters, 102 400 bytes, more than 16 bits hold.
    Result r = Spw({"A:", "/K/P"}, "A_bad = 100-299\n");
    std::string all = r.All();
    EXPECT_NE(all.find(" 102400 davon schlecht"), std::string::npos) << all;
    // 1457664 - 102400 = 1355264. Both numbers are beyond 65535, so a 16-bit count in the summary
    // would show up here.
    EXPECT_NE(all.find("1355264 Bytes verf"), std::string::npos) << all;
    std::ifstream in(Image(), std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(image.size(), 1474560u);
    for (int copy = 0; copy < 2; ++copy) {
        // The first FAT starts behind the boot sector at byte 512, the second nine sectors later
        // at 5120. Both must carry the same marks.
        const uint8_t* fat = &image[512 + copy * 9 * 512];
        auto entry = [&](int c) {
            // Two 12-bit entries share three bytes. Cluster 69 starts at byte 69*3/2 = 103 and,
            // being odd, takes the upper 12 bits of the word there; cluster 68 starts at byte 102
            // and takes the lower 12.
            uint16_t w = Word(fat + c * 3 / 2);
            return c & 1 ? w >> 4 : w & 0xFFF;
        };
        // Logical sector 100 is data sector 67, cluster 69.
        EXPECT_EQ(entry(68), 0);
        // The last bad sector, 299, is data sector 266 and so cluster 268. The free neighbours 68
        // and 269 catch a range that is off by one at either end.
        EXPECT_EQ(entry(69), 0xFF7);
        EXPECT_EQ(entry(268), 0xFF7);
        EXPECT_EQ(entry(269), 0);
    }
    // On a 360 KB disk (two sectors a cluster) bad sectors count in whole clusters.
    std::filesystem::remove(Image());
    driveKbA = "360";
    // Sector 101 is data sector 89, in cluster 89/2 + 2 = 46. The whole cluster of 1024 bytes is
    // lost, which leaves 362496 - 1024 = 361472.
    Result small = Spw({"A:", "/K/P"}, "A_bad = 101\n");
    EXPECT_NE(small.All().find("   1024 davon schlecht"), std::string::npos) << small.All();
    if (HaveMtools()) {
        EXPECT_NE(Mdir().find("361 472 bytes free"), std::string::npos) << Mdir();
        EXPECT_EQ(FsckFindings(), "");
    }
}

// The keys answer the message each case ends in. Sector 5 of the third case lies in the first FAT
// (sectors 1 to 9), where a bad sector cannot be marked and skipped, so it ends in an error. The
// last case has five arguments, one more than the syntax line allows. SPW exits with 0 in all of
// them, so only the screen tells the failures apart.
TEST_F(SpwRun, DiskErrorsAndRefusedDrives) {
    struct Case {
        std::vector<std::string> args;
        const char* floppy;
        const char* keys;
        const char* shown;
    } cases[] = {
        {{"A:"}, "A_protect = yes\n", "Enter", "Schreibschutzfehler!"},
        {{"A:", "/K"}, "A_protect = yes\n", "\"A\"", "A)bbrechen or N)ochmal ?"},
        {{"A:", "/K/P"}, "A_bad = 5\n", "Enter", "Diskettenfehler!"},
        {{"A:"}, "A_disk = no\n", "Esc", "Laufwerk nicht bereit!"},
        {{"C:"}, "", "Enter", "Es werden nur die Floppylaufwerke"},
        {{}, "", "Enter", "Syntax : SPW Lw [/4|/7] [/P] [/K|/D]"},
        {{"A:", "/K", "/P", "/4", "/7", "x"}, "", "Enter", "Syntax : SPW Lw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::filesystem::remove(Image());
        Result r = Spw(c.args, c.floppy, c.keys);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.All().find(c.shown), std::string::npos) << r.All();
    }
    Result floppyOnly = Spw({"C:"}, "", "Enter");
    EXPECT_NE(floppyOnly.All().find(std::string("A: und B: unterstützt.")), std::string::npos);
    EXPECT_NE(floppyOnly.All().find(" Spurwerk 6.00 "), std::string::npos);
}

// A 360 KB format needs a drive that can write it: a 1.44 MB drive refuses the media type, and
// SPW stops before it touches the disk instead of leaving one that drive cannot read.
TEST_F(SpwRun, FormatTheDriveCannotTakeIsRefusedAndTheDiskKept) {
    std::filesystem::remove(Image());
    // This disk is the reference for the comparison below, so the test cannot go on without it.
    ASSERT_EQ(Spw({"A:", "/K"}).exitCode, 0);
    std::string before = ReadFile(Image());
    ASSERT_EQ(before.size(), 1474560u);
    Result r = Spw({"A:", "/4", "/K"}, "", "Enter");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.All().find("Ungültiger Mediumtyp!"), std::string::npos) << r.All();
    EXPECT_EQ(r.All().find("Bytes total"), std::string::npos) << r.All();
    // Compared as a bool so that a failure does not print two images of 1.4 MB each.
    EXPECT_TRUE(ReadFile(Image()) == before);
}

TEST_F(SpwRun, DeleteModeEmptiesTheDiskAndAnUnreadableOneIsFormatted) {
    if (!HaveMtools())
        GTEST_SKIP() << "mtools missing";
    Spw({"A:"});
    std::string mmd = FindTool("mmd"), mcopy = FindTool("mcopy"), mattrib = FindTool("mattrib");
    // Nested directories and a hidden, read-only system file are the entries a plain delete would
    // leave behind. The fsck.fat check afterwards also finds clusters that are still allocated but
    // belong to no file.
    Peer(mmd, {"-i", Image(), "::/EINS"});
    Peer(mmd, {"-i", Image(), "::/EINS/ZWEI"});
    WriteFile(dir / "f.txt", "x");
    Peer(mcopy, {"-i", Image(), dir / "f.txt", "::/EINS/ZWEI/TIEF.TXT"});
    Peer(mcopy, {"-i", Image(), dir / "f.txt", "::/VERSTECK.SYS"});
    Peer(mattrib, {"-i", Image(), "+h", "+s", "+r", "::/VERSTECK.SYS"});
    Result r = Spw({"A:", "/D"});
    EXPECT_NE(r.All().find(std::string("Lösche auf Laufwerk A:")), std::string::npos);
    EXPECT_NE(Mdir().find("No files"), std::string::npos) << Mdir();
    EXPECT_EQ(FsckFindings(), "");

    std::filesystem::remove(Image());
    // With no readable file system there is nothing to delete, so /D turns into a full format. The
    // totals on the screen prove it, as they belong to that path.
    Result unformatted = Spw({"A:", "/D"}, "A_unformatted = yes\n");
    EXPECT_NE(unformatted.All().find("Bytes total"), std::string::npos) << unformatted.All();
    EXPECT_EQ(FsckFindings(), "");
}

}  // namespace
}  // namespace kx::test
