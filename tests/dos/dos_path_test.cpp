// Drive map, current directories, path resolution, the 66-character limit, host <-> DOS names.
#include <gtest/gtest.h>

#include "tests/dos/dos_fixture.h"

namespace kx {
namespace {

using test::DosFixture;

// Boot takes the starting drive and directory from this host path. It replaces the PC that SetUp
// already built at the root of C:.
TEST_F(DosFixture, StartsInTheHostCurrentDirectory) {
    tree.Dir("c/work/sub");
    Boot(tree / "c/work/sub");
    EXPECT_EQ(dos->CurrentDrive(), 'C');
    EXPECT_EQ(dos->CurrentDirectory().value, "WORK\\SUB");
    EXPECT_EQ(dos->CurrentDirectoryPath().value, "C:\\WORK\\SUB");
    // A current directory is given without drive or leading backslash, so the root is an empty
    // string and not an error.
    EXPECT_EQ(dos->CurrentDirectory('D').value, "");
    EXPECT_EQ(dos->ExtraDrive(), 0);
    EXPECT_EQ(dos->DriveLetters(), "ABCD");
    // The profile names no B:, yet the letter is listed above: it is a second name for the
    // physical drive A:.
    EXPECT_EQ(dos->PhysicalDrive('B'), 'A');
}

TEST_F(DosFixture, ResolvesAgainstTheCurrentDirectoryOfEachDrive) {
    tree.Dir("c/a/b");
    tree.Dir("d/x");
    ASSERT_EQ(dos->ChangeDirectory("C:\\A\\B"), DosOk);
    // A relative change on another drive starts from that drive's own directory, here the root of
    // D:, and is kept there while C: stays current.
    ASSERT_EQ(dos->ChangeDirectory("d:x"), DosOk);
    EXPECT_EQ(dos->CurrentDrive(), 'C');  // 3Bh never changes the drive
    // Starting at C:\A\B, "..\f" drops B and gives C:\A\F, while "D:F" starts at D:\X. In
    // "d:/x/./y/../f" the dot is skipped and ".." removes y, which does not have to exist. Slashes
    // count as backslashes, and long parts are cut to eight and three characters.
    struct Case {
        const char* path;
        const char* full;
    } cases[] = {
        {"FILE.TXT", "C:\\A\\B\\FILE.TXT"},
        {"..\\f", "C:\\A\\F"},
        {"..\\..\\..\\..\\F", "C:\\F"},  // never above the root
        {"\\F", "C:\\F"},
        {"D:F", "D:\\X\\F"},
        {"d:/x/./y/../f", "D:\\X\\F"},
        {"LongFileName.Text", "C:\\A\\B\\LONGFILE.TEX"},
        {"C:\\A\\B\\", "C:\\A\\B"},
        {"c:", "C:\\A\\B"},
        {"*.*", "C:\\A\\B\\*.*"},
    };
    for (const Case& c : cases) {
        auto full = dos->FullPath(c.path);
        EXPECT_EQ(full.error, DosOk) << c.path;
        EXPECT_EQ(full.value, c.full) << c.path;
    }
    // A malformed name in the last place is reported as a missing file, one before it as a missing
    // path: "A<B" gives DosFileNotFound, "A<B\X" gives DosPathNotFound. A wildcard is refused as a
    // folder, though "*.*" passes at the end.
    struct Bad {
        const char* path;
        DosError error;
    } bad[] = {{"Q:\\X", DosInvalidDrive},  {"A<B", DosFileNotFound},
               {"A<B\\X", DosPathNotFound}, {"X\\...\\Y", DosPathNotFound},
               {"A.B.C", DosFileNotFound},  {"*\\X", DosPathNotFound}};
    for (const Bad& b : bad) EXPECT_EQ(dos->FullPath(b.path).error, b.error) << b.path;
}

TEST_F(DosFixture, CurrentDirectoryAndDriveErrors) {
    tree.File("c/file.txt");
    EXPECT_EQ(dos->ChangeDirectory("\\MISSING"), DosPathNotFound);
    EXPECT_EQ(dos->ChangeDirectory("FILE.TXT"), DosPathNotFound);
    EXPECT_EQ(dos->ChangeDirectory("Q:\\"), DosInvalidDrive);
    // A: is a known drive whose image file is absent, so the error differs from the one for Q:,
    // which is not mapped.
    EXPECT_EQ(dos->ChangeDirectory("A:\\"), DosNotReady);
    EXPECT_EQ(dos->CurrentDirectory('Q').error, DosInvalidDrive);
    EXPECT_EQ(dos->SetCurrentDrive('Q'), DosInvalidDrive);
    EXPECT_EQ(dos->SetCurrentDrive('d'), DosOk);
    EXPECT_EQ(dos->CurrentDrive(), 'D');
    EXPECT_EQ(dos->LastDrive(), 'D');
    EXPECT_EQ(dos->ChangeDirectory("\\"), DosOk);
}

TEST_F(DosFixture, DirectoriesEndAtSixtySixCharacters) {
    // Seven levels of eight characters: "C:\" + 7 * 8 + 6 backslashes = 65 characters.
    std::string path = "C:";
    std::string host = "c";
    for (int i = 0; i < 7; ++i) {
        path += "\\LEVEL00" + std::to_string(i);
        host += "/level00" + std::to_string(i);
    }
    // The folder is made on the host because DOS calls would refuse it. As it really exists, the
    // errors below come from the length: 65 + 9 = 74 characters.
    tree.Dir(host + "/deeper01");
    tree.File(host + "/deeper01/f.txt", "x");
    ASSERT_EQ(dos->ChangeDirectory(path), DosOk);
    EXPECT_EQ(dos->ChangeDirectory("DEEPER01"), DosPathNotFound);
    EXPECT_EQ(dos->MakeDirectory("DEEPER02"), DosPathNotFound);
    EXPECT_EQ(dos->Open("DEEPER01\\F.TXT", OpenAccess::Read).error, DosPathNotFound);
    EXPECT_EQ(dos->MakeDirectory("SHORT"), DosPathNotFound);  // 65 + 6 > 66
    // The limit counts the finished path, not the depth of the current directory: "C:\S" has four
    // characters.
    EXPECT_EQ(dos->MakeDirectory("\\S"), DosOk);
    EXPECT_EQ(dos->HostToDos(tree / (host + "/deeper01/f.txt")).error, DosPathNotFound);
}

TEST_F(DosFixture, HostAndDosNamesMapBothWays) {
    tree.File("c/Long Folder Name/Some File.txt", "x");
    tree.File("c/plain/readme.txt", "r");
    struct Case {
        const char* host;
        const char* dos;
    } cases[] = {
        {"c/Long Folder Name/Some File.txt", "C:\\LO~5CPK8\\SO~VPMX6.TXT"},
        {"c/plain/readme.txt", "C:\\PLAIN\\README.TXT"},
        {"c/plain/new file.txt", "C:\\PLAIN\\NE~UQXTE.TXT"},  // not there yet
        {"c/plain", "C:\\PLAIN"},
        {"c", "C:\\"},
        {"d/", "D:\\"},
        {"c/plain/../plain/readme.txt", "C:\\PLAIN\\README.TXT"},
    };
    // A name that does not fit 8.3 becomes letters, a tilde and a hash, as in LO~5CPK8. The last
    // part may be missing on the host, but its folder may not, as the error for c/missing shows.
    for (const Case& c : cases) {
        auto d = dos->HostToDos(tree / c.host);
        EXPECT_EQ(d.error, DosOk) << c.host;
        EXPECT_EQ(d.value, c.dos) << c.host;
    }
    EXPECT_EQ(dos->HostToDos(tree / "c/missing/x.txt").error, DosPathNotFound);
    EXPECT_EQ(dos->HostToDos(tree / "elsewhere").error, DosPathNotFound);

    EXPECT_EQ(dos->DosToHost("c:\\lo~5cpk8\\so~vpmx6.txt").value,
              tree / "c/Long Folder Name/Some File.txt");
    EXPECT_EQ(dos->DosToHost("\\PLAIN\\README.TXT").value, tree / "c/plain/readme.txt");
    // An existing file comes back in its host spelling; a new one keeps the caller's spelling, so
    // "New.Txt" is not folded to upper case.
    EXPECT_EQ(dos->DosToHost("\\PLAIN\\New.Txt").value, tree / "c/plain/New.Txt");
    // Byte 81h is ü in CP437 and becomes the UTF-8 pair C3 BC. The literals are split because "b"
    // and "e" are hex digits and would be read as part of the escape.
    EXPECT_EQ(dos->DosToHost("\\PLAIN\\\x81"
                             "ber.txt")
                  .value,
              tree /
                  "c/plain/\xC3\xBC"
                  "ber.txt");
    EXPECT_EQ(dos->DosToHost("D:\\").value, tree / "d");
    EXPECT_EQ(dos->DosToHost("\\MISSING\\X").error, DosPathNotFound);
    EXPECT_EQ(dos->DosToHost("\\PLAIN\\NUL").value, "/dev/null");
    EXPECT_EQ(dos->DosToHost("A:\\X").error, DosNotReady);
    EXPECT_EQ(Get("\\lo~5cpk8\\So~VpMx6.Txt"), "x");
}

TEST_F(DosFixture, PlacesOutsideEveryDriveGetAnExtraDrive) {
    tree.Dir("prog");
    tree.Dir("elsewhere/work");
    tree.Dir("out");

    // Only the program folder is outside: Z: is that folder.
    Boot(tree / "c", tree / "prog");
    EXPECT_EQ(dos->ExtraDrive(), 'Z');
    EXPECT_EQ(dos->HostToDos(tree / "prog/KOLLIX.EXE").value, "Z:\\KOLLIX.EXE");
    EXPECT_EQ(dos->CurrentDrive(), 'C');

    // Both outside: Z: is their deepest common ancestor; C: still serves its own folder.
    Boot(tree / "elsewhere/work", tree / "prog");
    // The common ancestor is the root of the temporary tree, so "elsewhere", with its nine
    // letters, shows up as an alias below Z:.
    EXPECT_EQ(dos->CurrentDirectoryPath().value, "Z:\\EL~RG4RJ\\WORK");
    EXPECT_EQ(dos->HostToDos(tree / "prog").value, "Z:\\PROG");
    EXPECT_EQ(dos->HostToDos(tree / "c").value, "C:\\");

    // The current directory alone: Z: is that directory.
    Boot(tree / "out");
    EXPECT_EQ(dos->CurrentDirectoryPath().value, "Z:\\");
    EXPECT_EQ(dos->DosToHost("Z:\\F").value, tree / "out/F");

    // A profile that uses Z: itself pushes the extra drive down.
    Boot(tree / "out", std::nullopt, "Z = " + (tree / "d").string() + "\n");
    EXPECT_EQ(dos->ExtraDrive(), 'Y');
    EXPECT_EQ(dos->CurrentDrive(), 'Y');
}

TEST(DosDefaults, WholeHostOnCWithoutPseudoFileSystems) {
    test::TempTree tree;
    MachineProfile profile = DefaultMachineProfile(tree / "state");
    DosStartup startup;
    startup.hostCwd = tree.Root();
    Dos dos(profile, startup);
    EXPECT_EQ(dos.CurrentDrive(), 'C');
    EXPECT_EQ(dos.CurrentDirectoryPath().value, dos.HostToDos(tree.Root()).value);
    EXPECT_EQ(dos.ExtraDrive(), 0);
    EXPECT_EQ(dos.DosVersion().major, 6);
    EXPECT_EQ(dos.DosVersion().minor, 22);
    EXPECT_EQ(dos.MemorySizeKb(), 640);
    // A: waits for the FAT driver; B: is the same drive.
    EXPECT_EQ(dos.Open("A:\\X", OpenAccess::Read).error, DosNotReady);
    FindData fd;
    EXPECT_EQ(dos.FindFirst("B:*.*", 0, fd), DosNotReady);
    EXPECT_EQ(dos.PhysicalDrive('B'), 'A');
    if (!std::filesystem::exists("/proc/self"))
        GTEST_SKIP() << "no /proc here";
    EXPECT_EQ(dos.HostToDos("/proc/self").error, DosPathNotFound);
    EXPECT_EQ(dos.ChangeDirectory("C:\\PROC"), DosPathNotFound);
    // The three attribute bits let folders, hidden and system entries match too, so an empty
    // result means the name is not listed, not that it was filtered out.
    EXPECT_EQ(dos.FindFirst("C:\\PROC", AttrDirectory | AttrHidden | AttrSystem, fd),
              DosNoMoreFiles);
    // Started inside one, the PC reaches it through the extra drive.
    startup.hostCwd = "/proc/self";
    Dos inProc(profile, startup);
    EXPECT_EQ(inProc.CurrentDrive(), 'Z');
}

}  // namespace
}  // namespace kx
