// The FAT12 drive through DOS calls, checked against mtools and fsck.fat.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/fat/fat_fixture.h"

namespace kx::test {
namespace {

std::string Pattern(std::size_t size, int seed) {
    std::string s(size, '\0');
    // The i / 511 term shifts the 256-byte cycle of i * 7, so neighbouring 512-byte sectors differ
    // and a swapped one shows. The size plays no part: a shorter pattern is the start of a longer
    // one with the same seed.
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + seed * 13 + i / 511) & 0xFF);
    return s;
}

// The default mask lets hidden files and folders through, which the listing with the hidden
// KLEIN.TXT and the folder SICHER relies on.
std::vector<std::string> Names(Dos& dos, const std::string& pattern, uint8_t attrs = 0x16) {
    std::vector<std::string> out;
    FindData f;
    for (DosError e = dos.FindFirst(pattern, attrs, f); e == DosOk; e = dos.FindNext(f))
        out.push_back(f.name);
    return out;
}

using FatDriveTest = FloppyFixture;

TEST_F(FatDriveTest, NewDriveIsAFormattedEmptyDiskPeersAccept) {
    Boot();
    auto space = dos->FreeSpace('A');
    ASSERT_TRUE(space.ok()) << space.error;
    // A 1440 KB disk has 2880 sectors; less 1 for the boot sector, 18 for the two FATs and 14 for
    // the root directory, 2847 clusters of 512 bytes remain, 1457664 bytes.
    EXPECT_EQ(space.value.freeBytes, 1457664u);
    EXPECT_EQ(space.value.totalBytes, 1457664u);
    EXPECT_TRUE(Names(*dos, "A:\\*.*").empty());
    EXPECT_EQ(FsckFaults(), "");
    std::string mdir = FindTool("mdir");
    if (mdir.empty())
        GTEST_SKIP() << "mtools missing";
    ProgramRun run = Peer(mdir, {"-i", Image(), "::"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("1 457 664 bytes free"), std::string::npos) << run.out;
}

TEST_F(FatDriveTest, FilesDirectoriesAndLongNamesRoundTripThroughMtools) {
    Boot();
    // 200000 bytes take 391 clusters, whose FAT12 entries of 12 bits fill more than one 512-byte
    // sector of the FAT.
    std::string big = Pattern(200000, 1);
    ASSERT_EQ(dos->MakeDirectory("A:\\SICHER"), DosOk);
    ASSERT_EQ(dos->MakeDirectory("A:\\SICHER\\TIEF"), DosOk);
    ASSERT_EQ(Put("A:\\SICHER\\TIEF\\BACKUP.RAR", big), DosOk);
    ASSERT_EQ(Put("A:\\klein.txt", "Hallo"), DosOk);
    auto h = dos->CreateLong("A:\\SICHER", "Mein langer Name.txt");
    ASSERT_TRUE(h.ok()) << h.error;
    dos->Write(h.value, "lang");
    dos->Close(h.value);
    // Enough entries to grow the subdirectory beyond its first cluster.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Put("A:\\SICHER\\F" + std::to_string(i) + ".DAT", std::to_string(i)), DosOk);
    ASSERT_EQ(dos->SetAttributes("A:\\KLEIN.TXT", AttrReadOnly | AttrHidden), DosOk);
    EXPECT_EQ(dos->Delete("A:\\KLEIN.TXT"), DosAccessDenied);

    // Compared inside EXPECT_TRUE so that a failure does not print both 200000-byte strings.
    EXPECT_TRUE(Get("A:\\SICHER\\TIEF\\BACKUP.RAR") == big);
    auto shortName = dos->ShortNameOf("A:\\SICHER", "Mein langer Name.txt");
    ASSERT_TRUE(shortName.ok());
    EXPECT_EQ(Get("A:\\SICHER\\" + shortName.value), "lang");
    auto longName = dos->LongName("A:\\SICHER\\" + shortName.value);
    EXPECT_EQ(longName.value, "Mein langer Name.txt");
    EXPECT_EQ(Names(*dos, "A:\\*.*"), (std::vector<std::string>{"KLEIN.TXT", "SICHER"}));
    EXPECT_EQ(dos->GetAttributes("A:\\KLEIN.TXT").value, AttrReadOnly | AttrHidden);
    EXPECT_EQ(FsckFaults(), "");

    std::string mcopy = FindTool("mcopy"), mdir = FindTool("mdir");
    if (mcopy.empty() || mdir.empty())
        GTEST_SKIP() << "mtools missing";
    ProgramRun listing = Peer(mdir, {"-i", Image(), "::/SICHER"});
    EXPECT_NE(listing.out.find("Mein langer Name.txt"), std::string::npos) << listing.out;
    // F39 is made last, after more than the 16 entries a 512-byte cluster holds, so mdir must
    // follow the folder's chain to find it.
    EXPECT_NE(listing.out.find("F39"), std::string::npos) << listing.out;
    std::string out = (tree / "out.rar").string();
    ProgramRun copied = Peer(mcopy, {"-n", "-i", Image(), "::/SICHER/TIEF/BACKUP.RAR", out});
    ASSERT_EQ(copied.exitCode, 0) << copied.out;
    EXPECT_TRUE(TempTree::Read(out) == big);

    // What mtools writes, with a long name, and what it deletes, we read as DOS would.
    tree.File("host/Ein Bericht von heute.doc", "bericht");
    Peer(mcopy, {"-i", Image(), (tree / "host/Ein Bericht von heute.doc").string(), "::/"});
    Peer(FindTool("mdel"), {"-i", Image(), "::/SICHER/F0.DAT"});
    // The peers changed the image behind the back of the running Dos, so a new one has to read it.
    Boot();
    auto alias = dos->ShortNameOf("A:\\", "Ein Bericht von heute.doc");
    ASSERT_TRUE(alias.ok());
    EXPECT_NE(alias.value.find('~'), std::string::npos) << alias.value;
    EXPECT_EQ(Get("A:\\" + alias.value), "bericht");
    auto inSicher = Names(*dos, "A:\\SICHER\\F*.DAT");
    // F0 to F39 were 40 files, and mdel removed one.
    EXPECT_EQ(inSicher.size(), 39u);
    EXPECT_EQ(std::count(inSicher.begin(), inSicher.end(), "F0.DAT"), 0);
}

TEST_F(FatDriveTest, RenameDeleteTruncateAndAFullDisk) {
    Boot("", 360);
    ASSERT_EQ(dos->MakeDirectory("A:\\ALT"), DosOk);
    ASSERT_EQ(dos->MakeDirectory("A:\\NEU"), DosOk);
    ASSERT_EQ(Put("A:\\ALT\\DATEI.TXT", Pattern(5000, 2)), DosOk);
    ASSERT_EQ(dos->Rename("A:\\ALT\\DATEI.TXT", "A:\\NEU\\ANDERS.TXT"), DosOk);
    // A folder that changes its parent needs its .. entry pointed at the new one, which a file
    // does not have.
    ASSERT_EQ(dos->Rename("A:\\ALT", "A:\\NEU\\UNTER"), DosOk);
    // Moving a folder below itself would cut the whole branch off from the root.
    EXPECT_EQ(dos->Rename("A:\\NEU", "A:\\NEU\\UNTER\\X"), DosAccessDenied);
    EXPECT_TRUE(Get("A:\\NEU\\ANDERS.TXT") == Pattern(5000, 2));
    EXPECT_EQ(dos->ChangeDirectory("A:\\NEU\\UNTER"), DosOk);
    EXPECT_EQ(dos->ChangeDirectory("A:\\"), DosOk);
    EXPECT_EQ(dos->RemoveDirectory("A:\\NEU"), DosAccessDenied);  // not empty

    // Cutting a file frees its tail; a new file over an old one drops the old data.
    auto h = dos->Open("A:\\NEU\\ANDERS.TXT", OpenAccess::ReadWrite);
    ASSERT_TRUE(h.ok());
    dos->Seek(h.value, 1500, SeekOrigin::Start);
    // In DOS a write of zero bytes sets the file's size to the current position, here from 5000
    // down to 1500.
    dos->Write(h.value, nullptr, 0);
    dos->Close(h.value);
    EXPECT_TRUE(Get("A:\\NEU\\ANDERS.TXT") == Pattern(1500, 2));
    ASSERT_EQ(Put("A:\\NEU\\ANDERS.TXT", "kurz"), DosOk);
    EXPECT_EQ(Get("A:\\NEU\\ANDERS.TXT"), "kurz");

    // Writing past the end closes the gap with zeros; a gap beyond the disk fills it up and
    // the write comes back short, without error.
    auto gap = dos->Create("A:\\LUECKE.DAT");
    ASSERT_TRUE(gap.ok());
    dos->Write(gap.value, "abc");
    dos->Seek(gap.value, 100, SeekOrigin::Start);
    dos->Write(gap.value, "x");
    dos->Close(gap.value);
    // 3 bytes written, 97 zeros for offsets 3 to 99, then the x at offset 100.
    EXPECT_EQ(Get("A:\\LUECKE.DAT"), "abc" + std::string(97, '\0') + "x");
    auto far = dos->Open("A:\\LUECKE.DAT", OpenAccess::ReadWrite);
    dos->Seek(far.value, 0x7FFFFFFF, SeekOrigin::Start);
    auto beyond = dos->Write(far.value, "y");
    EXPECT_EQ(beyond.error, DosOk);
    EXPECT_EQ(beyond.value, 0u);
    EXPECT_EQ(dos->Close(far.value), DosOk);
    EXPECT_EQ(FsckFaults(), "");
    // Gives back the space the gap took, so that the next part has room to fill.
    ASSERT_EQ(dos->Delete("A:\\LUECKE.DAT"), DosOk);

    // A disk that fills up takes what fits and says so with a short count.
    uint64_t free = dos->FreeSpace('A').value.freeBytes;
    auto big = dos->Create("A:\\VOLL.DAT");
    ASSERT_TRUE(big.ok());
    // 5000 bytes more than fit, so the count returned must be exactly the free space measured
    // before.
    std::string data = Pattern(free + 5000, 3);
    auto written = dos->Write(big.value, data);
    EXPECT_EQ(written.error, DosOk);
    EXPECT_EQ(written.value, free);
    EXPECT_EQ(dos->Close(big.value), DosOk);
    EXPECT_EQ(dos->FreeSpace('A').value.freeBytes, 0u);
    EXPECT_TRUE(Get("A:\\VOLL.DAT") == data.substr(0, free));
    EXPECT_EQ(FsckFaults(), "");
    ASSERT_EQ(dos->Delete("A:\\VOLL.DAT"), DosOk);
    // Deleting returns every cluster the file had taken: the same figure as before it was created.
    EXPECT_EQ(dos->FreeSpace('A').value.freeBytes, free);
    EXPECT_EQ(FsckFaults(), "");
}

TEST_F(FatDriveTest, DriveFaultsReachDosAsItsErrors) {
    // ready is what the drive itself reports, create what making a file returns. They differ for
    // the protected disk, which can be read but not written.
    struct Case {
        const char* floppy;
        DosError ready;
        DosError create;
    } cases[] = {
        {"A_disk = no\n", DosNotReady, DosNotReady},
        {"A_protect = yes\n", DosOk, DosWriteProtected},
        {"A_unformatted = yes\n", DosGeneralFailure, DosGeneralFailure},
    };
    for (const Case& c : cases) {
        // Each case starts without the image the one before may have left.
        std::filesystem::remove(Image());
        Boot(c.floppy);
        SCOPED_TRACE(c.floppy);
        EXPECT_EQ(dos->GetDrive('A')->CheckReady(), c.ready);
        EXPECT_EQ(Put("A:\\X.TXT", "x"), c.create);
    }
    // An image file the user may not write to is a write-protected disk.
    Boot();
    dos->FreeSpace('A');
    std::filesystem::permissions(Image(), std::filesystem::perms::owner_read);
    Boot();
    // Root may write in spite of the permission bits, so the check runs only where the system
    // really refuses.
    if (::access(Image().c_str(), W_OK) != 0) {
        EXPECT_EQ(Put("A:\\X.TXT", "x"), DosWriteProtected);
    }
}

// A writer killed anywhere in a long series of copies leaves a disk fsck.fat finds sound,
// where every file that is there holds exactly the data written for it.
TEST_F(FatDriveTest, KilledWriterLeavesASoundDisk) {
    if (FsckTool().empty())
        GTEST_SKIP() << "fsck.fat missing";
    for (int round = 0; round < 6; ++round) {
        std::filesystem::remove(Image());
        Boot();
        ASSERT_TRUE(dos->FreeSpace('A').ok());
        // The child sends one byte through this pipe after each chunk written, which lets the
        // parent time the kill by work done instead of by the clock.
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        pid_t child = fork();
        if (child == 0) {
            close(progress[0]);
            for (int n = 0;; ++n) {
                std::string name = "A:\\KOPIE" + std::to_string(n % 5) + ".DAT";
                // Fails harmlessly on the first lap. Later it frees the old copy, so the five
                // files never need more than 1250000 of the disk's 1457664 bytes.
                dos->Delete(name);
                auto h = dos->Create(name);
                std::string data = Pattern(250000, n % 5);
                for (std::size_t at = 0; at < data.size(); at += 4096) {
                    dos->Write(
                        h.value, data.data() + at,
                        static_cast<uint32_t>(std::min<std::size_t>(4096, data.size() - at)));
                    if (write(progress[1], "x", 1) != 1)
                        _exit(1);
                }
                dos->Close(h.value);
            }
        }
        // With its own write end closed, the parent's read returns 0 if the child dies early,
        // instead of waiting forever.
        close(progress[1]);
        // Let it get through a different share of the work each round.
        char buf[1];
        // One copy is 62 chunks. Round 0 waits for 40, so it can stop within the first copy; round
        // 5 waits for 375, past six whole copies (372), when KOPIE1 is being replaced. The child
        // may run somewhat further before the signal comes.
        for (int i = 0; i < 40 + round * 67; ++i) ASSERT_EQ(read(progress[0], buf, 1), 1);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(progress[0]);

        std::string fsck = FsckTool();
        // Runs before the next Boot, so fsck.fat sees the image just as the killed writer left it.
        ProgramRun run = Peer(fsck, {"-n", Image()});
        SCOPED_TRACE("round " + std::to_string(round) + ": " + run.out);
        // The exit code is not tested; only these words in the output count as damage.
        for (const char* fault : {"cross-linked", "Cross-linked", "FATs differ", "beyond",
                                  "bad cluster", "Bad cluster", "chain", "Directory", "size"}) {
            EXPECT_EQ(run.out.find(fault), std::string::npos) << fault;
        }
        // The parent's Dos dates from before the fork and knows nothing of the child's writes.
        Boot();
        for (int f = 0; f < 5; ++f) {
            std::string name = "A:\\KOPIE" + std::to_string(f) + ".DAT";
            // A file may be missing: not reached yet, or deleted and not created again when the
            // writer died.
            if (dos->GetAttributes(name).ok()) {
                std::string got = Get(name);
                // The file being written when the writer died is still empty.
                EXPECT_TRUE(got.empty() || got == Pattern(250000, f))
                    << name << " holds " << got.size() << " bytes";
            }
        }
    }
}

}  // namespace
}  // namespace kx::test
