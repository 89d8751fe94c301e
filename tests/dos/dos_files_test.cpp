// Handles, file calls, directories, attributes, time stamps, devices, long names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/dos/dos_time.h"
#include "tests/dos/dos_fixture.h"

namespace kx {
namespace {

using test::DosFixture;
using test::TempTree;

// Drives the Dos object through handles and paths and checks each result from two sides: the error
// and value the call returns, and what then lies in the temporary host tree, whose c folder stands
// behind drive C. Most tests prepare host files through tree, act through dos with DOS names, and
// look at the host again once the handle is closed. The two helpers here ask the host directly, so
// the attribute tests do not depend on Dos to confirm its own answer. Time zone and standard
// output belong to the whole process, so the tests that touch them put them back.
bool OwnerMayWrite(const HostPath& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

// Probes by really storing an attribute, because support depends on the file system under the
// tree. Flag 0 creates or replaces, so a second probe of the same file succeeds too. The probe
// attribute stays on the file, and a missing file also counts as no support.
bool HasXattrSupport(const HostPath& file) {
    return setxattr(file.c_str(), "user.kxprobe", "1", 1, 0) == 0;
}

// One handle goes through the whole cycle, so each expected position follows from the step before:
// 10 bytes written, back to 7, 3 bytes overwritten, and the pointer is at 10 again.
TEST_F(DosFixture, CreateWriteSeekReadRoundTrip) {
    auto h = dos->Create("Kollix.Tmp");
    ASSERT_EQ(h.error, DosOk);
    EXPECT_GE(h.value, 5);  // 0..4 are the standard devices
    EXPECT_EQ(dos->Write(h.value, "Hello, DOS").value, 10u);
    EXPECT_EQ(dos->Seek(h.value, 7, SeekOrigin::Start).value, 7u);
    EXPECT_EQ(dos->Write(h.value, "dos").value, 3u);
    EXPECT_EQ(dos->Seek(h.value, -3, SeekOrigin::End).value, 7u);
    char buf[16] = {};
    EXPECT_EQ(dos->Read(h.value, buf, sizeof buf).value, 3u);
    EXPECT_EQ(std::string(buf, 3), "dos");
    // The read ended at 10, so five back from the current position is 5.
    EXPECT_EQ(dos->Seek(h.value, -5, SeekOrigin::Current).value, 5u);
    // A pointer before the start wraps around as DOS's 32-bit pointer does; reads find nothing.
    EXPECT_EQ(dos->Seek(h.value, -20, SeekOrigin::End).value, 0xFFFFFFF6u);
    // The seek before gave 10 - 20 = -10, which is 0xFFFFFFF6 as an unsigned 32-bit number. The
    // read there succeeds with a count of 0 and is no error.
    EXPECT_EQ(dos->Read(h.value, buf, sizeof buf).value, 0u);
    EXPECT_EQ(dos->Close(h.value), DosOk);
    // The first close must free the slot, so the same number is now an invalid handle.
    EXPECT_EQ(dos->Close(h.value), DosInvalidHandle);
    // The new file got exactly the name the program gave it.
    EXPECT_EQ(TempTree::Read(tree / "c/Kollix.Tmp"), "Hello, dos");
    EXPECT_EQ(Get("KOLLIX.TMP"), "Hello, dos");
}

// Create and CreateNew differ only when the name exists: the first empties the file, the second
// refuses. Both must find old.txt whatever the case of the name asked for.
TEST_F(DosFixture, CreateTruncatesCreateNewRefuses) {
    tree.File("c/old.txt", "old contents");
    auto h = dos->Create("OLD.TXT");
    ASSERT_EQ(h.error, DosOk);
    dos->Close(h.value);
    EXPECT_EQ(TempTree::Read(tree / "c/old.txt"), "");  // the existing host name is kept
    // On a host that tells case apart, a Create that missed the existing file would have left a
    // second one under this name.
    EXPECT_FALSE(std::filesystem::exists(tree / "c/OLD.TXT"));
    EXPECT_EQ(dos->CreateNew("old.txt").error, DosFileExists);
    auto fresh = dos->CreateNew("NEW.TXT");
    EXPECT_EQ(fresh.error, DosOk);
    dos->Close(fresh.value);
    EXPECT_EQ(dos->Create("\\MISSING\\X.TXT").error, DosPathNotFound);
    // A wildcard in a name to be created is reported as a bad path, not as a missing file.
    EXPECT_EQ(dos->Create("*.TXT").error, DosPathNotFound);
    tree.Dir("c/dir");
    EXPECT_EQ(dos->Create("DIR").error, DosAccessDenied);
}

// Each kind of failure has its own code, since programs decide by it what to tell the user:
// missing file, missing folder, unknown drive, bad access mode, and a folder opened as a file.
TEST_F(DosFixture, OpenModesAndErrors) {
    tree.File("c/data.bin", "0123456789");
    EXPECT_EQ(dos->Open("NOPE.BIN", OpenAccess::Read).error, DosFileNotFound);
    EXPECT_EQ(dos->Open("NODIR\\DATA.BIN", OpenAccess::Read).error, DosPathNotFound);
    EXPECT_EQ(dos->Open("Q:\\DATA.BIN", OpenAccess::Read).error, DosInvalidDrive);
    EXPECT_EQ(dos->Open("DATA.BIN", static_cast<OpenAccess>(3)).error, DosInvalidAccess);
    tree.Dir("c/sub");
    EXPECT_EQ(dos->Open("SUB", OpenAccess::Read).error, DosAccessDenied);

    auto r = dos->Open("data.bin", OpenAccess::Read);
    ASSERT_EQ(r.error, DosOk);
    // The access mode is kept with the handle: the open succeeds, and the call that goes against
    // the mode is refused.
    EXPECT_EQ(dos->Write(r.value, "x").error, DosAccessDenied);
    dos->Close(r.value);
    auto w = dos->Open("DATA.BIN", OpenAccess::Write);
    ASSERT_EQ(w.error, DosOk);
    char c;
    EXPECT_EQ(dos->Read(w.value, &c, 1).error, DosAccessDenied);
    // Writing nothing cuts the file at the pointer.
    EXPECT_EQ(dos->Seek(w.value, 4, SeekOrigin::Start).value, 4u);
    // The file holds 10 bytes and the pointer is at 4, so 0123 stays and the rest goes. A write of
    // length zero therefore must reach the file and cannot be skipped as having nothing to do.
    EXPECT_EQ(dos->Write(w.value, "").error, DosOk);
    dos->Close(w.value);
    EXPECT_EQ(TempTree::Read(tree / "c/data.bin"), "0123");
    EXPECT_EQ(dos->Read(99, &c, 1).error, DosInvalidHandle);
}

// The size has to be asked of the host each time and must not be remembered from the open, because
// the file also grows by other means than this handle.
TEST_F(DosFixture, FileSizeLeavesThePointerAndFollowsChanges) {
    ASSERT_EQ(Put("SIZE.TXT", "0123456789"), DosOk);
    auto h = dos->Open("SIZE.TXT", OpenAccess::ReadWrite);
    ASSERT_EQ(h.error, DosOk);
    EXPECT_EQ(dos->Seek(h.value, 3, SeekOrigin::Start).value, 3u);
    EXPECT_EQ(dos->FileSize(h.value).value, 10u);
    char c = 0;
    // Reading '3' proves that FileSize left the pointer at 3. Had it moved to the end to measure,
    // this read would return 0 bytes.
    ASSERT_EQ(dos->Read(h.value, &c, 1).value, 1u);
    EXPECT_EQ(c, '3');
    // Grown behind the handle's back, then through it.
    { std::ofstream(tree / "c/SIZE.TXT", std::ios::app) << "ab"; }
    // The stream is a temporary that is closed at the end of its statement, so both bytes are on
    // the host before the size is asked: 10 + 2 = 12.
    EXPECT_EQ(dos->FileSize(h.value).value, 12u);
    // Seeking from the end must use the new length as well. With the old one the next write would
    // start at 10 and overwrite "ab".
    ASSERT_EQ(dos->Seek(h.value, 0, SeekOrigin::End).value, 12u);
    ASSERT_EQ(dos->Write(h.value, "cd").value, 2u);
    EXPECT_EQ(dos->FileSize(h.value).value, 14u);
    dos->Close(h.value);
    EXPECT_EQ(dos->FileSize(h.value).error, DosInvalidHandle);
    auto nul = dos->Open("NUL", OpenAccess::Read);
    // A device has no length, and the call still succeeds with 0.
    EXPECT_EQ(dos->FileSize(nul.value).value, 0u);
}

TEST_F(DosFixture, HandleTableRunsOut) {
    tree.File("c/f.txt", "x");
    std::vector<uint16_t> open;
    DosError last = DosOk;
    // The bound of 300 lies above the expected limit, so the loop also ends if no limit is
    // enforced. It stops at the first error, and the failed open adds nothing to the list.
    for (int i = 0; i < 300 && last == DosOk; ++i) {
        auto h = dos->Open("F.TXT", OpenAccess::Read);
        last = h.error;
        if (h.ok())
            open.push_back(h.value);
    }
    EXPECT_EQ(last, DosTooManyOpenFiles);
    EXPECT_EQ(open.size(), 250u);
    // A freed handle is the next one given out, as DOS reuses the lowest free slot.
    dos->Close(open[3]);
    // All other slots are taken here, so the freed number is the one that can be handed out. It is
    // in use again afterwards, and the loop below closes each number in the list once.
    EXPECT_EQ(dos->Open("F.TXT", OpenAccess::Read).value, open[3]);
    for (uint16_t h : open) dos->Close(h);
}

// The refusals come first and must leave the files as they are, because the successful renames
// further down use the same a.txt and sub.
TEST_F(DosFixture, DeleteAndRename) {
    tree.File("c/a.txt", "a");
    tree.File("c/b.txt", "b");
    tree.File("c/readme.txt", "r");
    tree.Dir("c/sub");
    EXPECT_EQ(dos->Delete("*.TXT"), DosFileNotFound);  // 41h takes no wildcards
    EXPECT_EQ(dos->Delete("SUB"), DosAccessDenied);
    EXPECT_EQ(dos->Delete("NONE.TXT"), DosFileNotFound);
    EXPECT_EQ(dos->Delete("NODIR\\A.TXT"), DosPathNotFound);

    EXPECT_EQ(dos->Rename("A.TXT", "B.TXT"), DosAccessDenied);  // never over a file
    EXPECT_EQ(dos->Rename("A.TXT", "D:\\A.TXT"), DosNotSameDevice);
    EXPECT_EQ(dos->Rename("NONE.TXT", "X.TXT"), DosFileNotFound);
    EXPECT_EQ(dos->Rename("A.TXT", "NODIR\\X.TXT"), DosPathNotFound);
    // A rename may move a file to another folder of the same drive. The new host name takes the
    // case given here, while the folder SUB is matched to the existing sub.
    EXPECT_EQ(dos->Rename("A.TXT", "SUB\\Moved.Txt"), DosOk);
    EXPECT_EQ(TempTree::Read(tree / "c/sub/Moved.Txt"), "a");
    // Only the case changes: the same file, renamed on the host.
    EXPECT_EQ(dos->Rename("README.TXT", "ReadMe.TXT"), DosOk);
    EXPECT_TRUE(std::filesystem::exists(tree / "c/ReadMe.TXT"));
    EXPECT_FALSE(std::filesystem::exists(tree / "c/readme.txt"));
    EXPECT_EQ(dos->Delete("SUB\\MOVED.TXT"), DosOk);
    EXPECT_FALSE(std::filesystem::exists(tree / "c/sub/Moved.Txt"));
    EXPECT_EQ(dos->Rename("SUB", "SUB2"), DosOk);
    EXPECT_TRUE(std::filesystem::is_directory(tree / "c/SUB2"));
}

// The steps build on each other: the folder must be emptied before it can go, and it must not be
// the current directory either. It keeps its host name Work throughout and is reached in any case.
TEST_F(DosFixture, MakeAndRemoveDirectories) {
    EXPECT_EQ(dos->MakeDirectory("Work"), DosOk);
    EXPECT_TRUE(std::filesystem::is_directory(tree / "c/Work"));
    EXPECT_EQ(dos->MakeDirectory("WORK"), DosAccessDenied);
    EXPECT_EQ(dos->MakeDirectory("NODIR\\X"), DosPathNotFound);
    EXPECT_EQ(dos->MakeDirectory("\\"), DosAccessDenied);
    ASSERT_EQ(Put("WORK\\F.TXT", "f"), DosOk);
    EXPECT_EQ(dos->RemoveDirectory("WORK"), DosAccessDenied);  // not empty
    // A file named where a folder is expected counts as a missing path, the same answer as for a
    // name that does not exist.
    EXPECT_EQ(dos->RemoveDirectory("WORK\\F.TXT"), DosPathNotFound);
    EXPECT_EQ(dos->RemoveDirectory("GONE"), DosPathNotFound);
    EXPECT_EQ(dos->Delete("WORK\\F.TXT"), DosOk);
    ASSERT_EQ(dos->ChangeDirectory("WORK"), DosOk);
    // The folder is empty by now, so this refusal is due to the current directory alone. After
    // stepping out, the same removal succeeds.
    EXPECT_EQ(dos->RemoveDirectory("C:\\WORK"), DosCurrentDirectory);
    ASSERT_EQ(dos->ChangeDirectory(".."), DosOk);
    EXPECT_EQ(dos->RemoveDirectory("work"), DosOk);
    EXPECT_FALSE(std::filesystem::exists(tree / "c/Work"));
}

// No attributes are stored for these files, so the bits come from the host: a leading dot gives
// hidden, a missing owner write bit gives read-only, and plain files carry the archive bit.
TEST_F(DosFixture, AttributesFromTheHost) {
    tree.File("c/plain.txt");
    tree.File("c/.profile");
    tree.Dir("c/dir");
    auto locked = tree.File("c/locked.txt", "keep");
    std::filesystem::permissions(locked, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(dos->GetAttributes("PLAIN.TXT").value, AttrArchive);
    EXPECT_EQ(dos->GetAttributes("DIR").value, AttrDirectory);
    EXPECT_EQ(dos->GetAttributes("\\").value, AttrDirectory);
    // The host name .profile does not fit the DOS form, so its DOS path is asked of HostToDos
    // instead of being written out here.
    EXPECT_EQ(dos->GetAttributes(dos->HostToDos(tree / "c/.profile").value).value,
              AttrArchive | AttrHidden);
    EXPECT_EQ(dos->GetAttributes("LOCKED.TXT").value, AttrArchive | AttrReadOnly);
    EXPECT_EQ(dos->GetAttributes("NONE.TXT").error, DosFileNotFound);
    if (geteuid() != 0) {  // root may write anyway; DOS's refusal is ours, not the host's
        EXPECT_EQ(dos->Open("LOCKED.TXT", OpenAccess::ReadWrite).error, DosAccessDenied);
    }
    EXPECT_EQ(dos->Open("LOCKED.TXT", OpenAccess::Read).error, DosOk);
    // The host decides about deleting by the rights on the folder, not on the file, so it would
    // allow this. The refusal has to come from the read-only bit.
    EXPECT_EQ(dos->Delete("LOCKED.TXT"), DosAccessDenied);
    EXPECT_EQ(dos->Create("LOCKED.TXT").error, DosAccessDenied);
    // Create would have emptied the file, so the contents show that the refusal came before
    // anything was cut.
    EXPECT_EQ(TempTree::Read(locked), "keep");

    // Setting and clearing read-only moves the owner's write bit.
    EXPECT_EQ(dos->SetAttributes("PLAIN.TXT", AttrReadOnly | AttrArchive), DosOk);
    EXPECT_FALSE(OwnerMayWrite(tree / "c/plain.txt"));
    EXPECT_EQ(dos->SetAttributes("PLAIN.TXT", AttrArchive), DosOk);
    EXPECT_TRUE(OwnerMayWrite(tree / "c/plain.txt"));
    // Directory and volume label are kinds of entry, not settings. Asking for them on a file is
    // refused.
    EXPECT_EQ(dos->SetAttributes("PLAIN.TXT", AttrDirectory), DosAccessDenied);
    EXPECT_EQ(dos->SetAttributes("PLAIN.TXT", AttrVolume), DosAccessDenied);
}

// Hidden and system have no counterpart in the host's mode bits, so they are kept in an extended
// attribute as hexadecimal text.
TEST_F(DosFixture, AttributesKeptInUserDosAttrib) {
    auto file = tree.File("c/file.txt", "x");
    if (!HasXattrSupport(file))
        GTEST_SKIP() << "no user extended attributes on this file system";
    ASSERT_EQ(dos->SetAttributes("FILE.TXT", AttrHidden | AttrSystem), DosOk);
    char value[32] = {};
    ssize_t n = getxattr(file.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
    // Hidden is 2 and system is 4, together 0x6. On failure getxattr returns -1, which must not be
    // used as a length, so the string is then empty and the comparison fails cleanly.
    EXPECT_EQ(std::string(value, n > 0 ? n : 0), "0x6");
    EXPECT_EQ(dos->GetAttributes("FILE.TXT").value, AttrHidden | AttrSystem);
    // A value Samba wrote (with its trailing NUL) is read as well.
    setxattr(file.c_str(), "user.DOSATTRIB", "0x22\0", 5, 0);
    // 0x22 is 0x20 for archive and 0x02 for hidden. The length of 5 passed above takes in the NUL
    // after the four characters.
    EXPECT_EQ(dos->GetAttributes("FILE.TXT").value, AttrHidden | AttrArchive);
    // Writing through DOS sets the archive bit again, as DOS does on every change.
    ASSERT_EQ(dos->SetAttributes("FILE.TXT", 0), DosOk);
    // The attributes were cleared to 0 just before, so an archive bit seen after the close can
    // only stem from this write.
    auto h = dos->Open("FILE.TXT", OpenAccess::Write);
    dos->Write(h.value, "y");
    dos->Close(h.value);
    EXPECT_EQ(dos->GetAttributes("FILE.TXT").value, AttrArchive);
    // Created hidden: stored with the archive bit the new file carries.
    auto c = dos->Create("NEW.TXT", AttrHidden);
    ASSERT_EQ(c.error, DosOk);
    dos->Close(c.value);
    EXPECT_EQ(dos->GetAttributes("NEW.TXT").value, AttrHidden | AttrArchive);
    // Created read-only: the handle may still write, as DOS allows.
    auto ro = dos->Create("RO.TXT", AttrReadOnly);
    ASSERT_EQ(ro.error, DosOk);
    EXPECT_EQ(dos->Write(ro.value, "data").value, 4u);
    dos->Close(ro.value);
    EXPECT_EQ(dos->GetAttributes("RO.TXT").value, AttrReadOnly | AttrArchive);
    // The stored bits are not enough: read-only must also take away the owner's write bit, so that
    // programs on the host respect it.
    EXPECT_FALSE(OwnerMayWrite(tree / "c/RO.TXT"));
}

// Sets a stamp through one handle, reads it through a second and then compares with the host's own
// time, so that two errors cancelling out inside Dos would still show.
TEST_F(DosFixture, FileDateAndTimeByHandle) {
    ASSERT_EQ(Put("T.TXT", "x"), DosOk);
    auto h = dos->Open("T.TXT", OpenAccess::ReadWrite);
    ASSERT_EQ(h.error, DosOk);
    // 1994-06-22 13:45:30: date (14 << 9 | 6 << 5 | 22), time (13 << 11 | 45 << 5 | 15).
    uint16_t date = 14 << 9 | 6 << 5 | 22;
    // Seconds are stored halved, so 30 becomes 15 and odd seconds cannot be expressed. In the
    // date, the year counts from 1980, which makes 1994 a 14.
    uint16_t time = 13 << 11 | 45 << 5 | 15;
    EXPECT_EQ(dos->SetFileDateTime(h.value, PackDateTime(date, time)), DosOk);
    dos->Write(h.value, "more");  // the stamp set before still holds after the close
    dos->Close(h.value);
    auto again = dos->Open("T.TXT", OpenAccess::Read);
    EXPECT_EQ(dos->GetFileDateTime(again.value).value, PackDateTime(date, time));
    dos->Close(again.value);
    struct stat st {};
    ASSERT_EQ(stat((tree / "c/T.TXT").c_str(), &st), 0);
    tm local{};
    // DOS stamps carry local time without a zone, so the host time is broken down in local time
    // before comparing.
    localtime_r(&st.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 1994);
    EXPECT_EQ(local.tm_hour, 13);
    EXPECT_EQ(local.tm_sec, 30);
    EXPECT_EQ(ToDosDateTime(0).date, 1 << 5 | 1);  // before 1980: 1980-01-01
}

// Conversion depends on the process's time zone, so the test fixes it to UTC to have numbers it
// can write out.
TEST(DosTime, HostTimesAreLocalTimes) {
    const char* oldTz = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may become invalid when setenv changes the
    // variable.
    std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    DosDateTime dt = ToDosDateTime(794412450);  // 1995-03-05 14:07:30 UTC
    // The date goes in the upper word: 15 << 9 | 3 << 5 | 5 = 0x1E65. The time goes in the lower:
    // 14 << 11 | 7 << 5 | 15 = 0x70EF. The seconds are even, so the way back below is exact.
    EXPECT_EQ(PackDateTime(dt.date, dt.time), 0x1E6570EFu);
    EXPECT_EQ(FromDosDateTime(0x1E65, 0x70EF), 794412450);
    // A variable that was not set is removed again and not left empty, since the two can mean
    // different zones.
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// A device name hides any file of that name: it takes writes, ends reads at once and leaves
// nothing on the host, but the folder in front of it must still exist.
TEST_F(DosFixture, DevicesOpenInEveryExistingDirectory) {
    tree.Dir("c/dir");
    auto nul = dos->Open("C:\\DIR\\NUL", OpenAccess::ReadWrite);
    ASSERT_EQ(nul.error, DosOk);
    EXPECT_EQ(dos->Write(nul.value, "gone").value, 4u);
    char c;
    EXPECT_EQ(dos->Read(nul.value, &c, 1).value, 0u);
    dos->Close(nul.value);
    EXPECT_FALSE(std::filesystem::exists(tree / "c/dir/NUL"));
    auto created = dos->Create("nul.txt");  // the extension does not matter
    EXPECT_EQ(created.error, DosOk);
    dos->Close(created.value);
    EXPECT_FALSE(std::filesystem::exists(tree / "c/nul.txt"));
    // "IF EXIST DIR\NUL": the device is there only where the directory is.
    EXPECT_EQ(dos->GetAttributes("DIR\\NUL").value, AttrDevice);
    EXPECT_EQ(dos->GetAttributes("NODIR\\NUL").error, DosPathNotFound);
    EXPECT_EQ(dos->Open("NODIR\\NUL", OpenAccess::Write).error, DosPathNotFound);
    // Printers and serial ports are there, but nothing takes data written to them yet: that
    // is an error at once, never data that vanishes. Paper out is the profile's to say.
    Boot({}, std::nullopt, "[printers]\nLPT2 = paper\n");
    // The field write holds the error expected from each way of opening the device for output. NUL
    // is in the table as the case that must go on working.
    struct Case {
        const char* name;
        DosError write;
    } cases[] = {{"PRN", DosWriteFault}, {"LPT1", DosWriteFault}, {"LPT2", DosPrinterOutOfPaper},
                 {"AUX", DosWriteFault}, {"COM2", DosWriteFault}, {"C:\\DIR\\NUL", DosOk}};
    for (const Case& c : cases) {
        EXPECT_EQ(dos->Open(c.name, OpenAccess::Write).error, c.write) << c.name;
        EXPECT_EQ(dos->Create(c.name).error, c.write) << c.name;
        EXPECT_EQ(dos->OpenForHost(c.name, Dos::HostHandleMode::Write).error, c.write) << c.name;
        // Opening for reading succeeds even where output is refused, so the refusal belongs to the
        // write access and not to the name.
        auto read = dos->Open(c.name, OpenAccess::Read);
        EXPECT_EQ(read.error, DosOk) << c.name;
        dos->Close(read.value);
    }
    EXPECT_EQ(dos->Delete("NUL"), DosAccessDenied);
}

// Runs `body` with host descriptor 1 sent into a file and returns what arrived there.
template <class Body>
std::string CaptureStdout(const HostPath& file, Body body) {
    // Text still waiting in the stdio buffer would otherwise be flushed into the capture file
    // later on.
    fflush(stdout);
    int saved = dup(1);
    FILE* f = fopen(file.c_str(), "wb");
    dup2(fileno(f), 1);
    body();
    // Descriptor 1 goes back to its old target before the file is closed and read. Until then it
    // is a second reference to the same open file.
    dup2(saved, 1);
    close(saved);
    fclose(f);
    return TempTree::Read(file);
}

TEST_F(DosFixture, StandardOutputIsUtf8UnlessRaw) {
    // Kept outside the body and checked after it, because a failure message printed during the
    // capture would land in the file.
    uint32_t written = 0;
    std::string cooked = CaptureStdout(tree / "out1", [&] {
        // The literal is split because b and e are hex digits and would be taken into the \x81
        // escape. Byte 0x81 is ü in code page 437 and becomes C3 BC, CR LF becomes LF, and the CR
        // without an LF stays.
        written = dos->Write(1,
                             "\x81"
                             "ber\r\n50%\r")
                      .value;
    });
    EXPECT_EQ(written, 10u);  // the DOS count, not the bytes that reached the host
    EXPECT_EQ(cooked,
              "\xC3\xBC"
              "ber\n50%\r");
    // Raw mode passes the bytes on as they are: no conversion to UTF-8, and CR LF is kept.
    dos->SetStdioRaw(true);
    std::string raw = CaptureStdout(tree / "out2", [&] {
        dos->Write(1,
                   "\x81"
                   "ber\r\n");
    });
    EXPECT_EQ(raw,
              "\x81"
              "ber\r\n");
}

// The short names are written out in full, so a change in how they are derived shows here. Such a
// change would break names that users have already put in batch files.
TEST_F(DosFixture, LongNamesForOurOwnPrograms) {
    auto h = dos->CreateLong("C:\\", "Some Long Name.txt");
    ASSERT_EQ(h.error, DosOk);
    dos->Write(h.value, "long");
    dos->Close(h.value);
    EXPECT_EQ(TempTree::Read(tree / "c/Some Long Name.txt"), "long");
    EXPECT_EQ(dos->ShortNameOf("C:\\", "Some Long Name.txt").value, "SO~IT03A.TXT");
    // No file of this name exists. The short name is still given, and it differs from the first
    // although both names begin alike and end in .txt.
    EXPECT_EQ(dos->ShortNameOf("C:\\", "Some Longer Name.txt").value, "SO~MTYGX.TXT");
    EXPECT_EQ(dos->LongName("SO~IT03A.TXT").value, "Some Long Name.txt");
    EXPECT_EQ(Get("so~it03a.txt"), "long");
    auto again = dos->OpenLong("", "Some Long Name.txt", OpenAccess::Read);
    EXPECT_EQ(again.error, DosOk);
    dos->Close(again.value);
    EXPECT_EQ(dos->OpenLong("", "Missing Name.txt", OpenAccess::Read).error, DosFileNotFound);
    // With the last argument true the file must be new, as with CreateNew, so the existing one is
    // refused and not emptied.
    EXPECT_EQ(dos->CreateLong("C:\\", "Some Long Name.txt", 0, true).error, DosFileExists);
    EXPECT_EQ(dos->MakeDirectoryLong("C:\\", "A Folder"), DosOk);
    EXPECT_TRUE(std::filesystem::is_directory(tree / "c/A Folder"));
    // Names from archives never climb out of their folder.
    for (const char* evil : {"../escape.txt", "..", "a/b", ""}) {
        EXPECT_EQ(dos->CreateLong("C:\\", evil).error, DosPathNotFound) << evil;
        EXPECT_EQ(dos->MakeDirectoryLong("C:\\", evil), DosPathNotFound) << evil;
    }
    // Drive C is the folder c inside the tree, so this is where "../escape.txt" would have ended
    // up.
    EXPECT_FALSE(std::filesystem::exists(tree / "escape.txt"));
}

// The same disk is described in bytes and in clusters. The figures depend on the machine, so the
// test checks how they relate and not their values.
TEST_F(DosFixture, FreeSpaceInBothForms) {
    auto space = dos->FreeSpace('C');
    ASSERT_EQ(space.error, DosOk);
    EXPECT_GT(space.value.totalBytes, 0u);
    EXPECT_LE(space.value.freeBytes, space.value.totalBytes);
    EXPECT_EQ(space.value.bytesPerSector, 512);
    EXPECT_LE(space.value.sectorsPerCluster, 64);
    EXPECT_LE(space.value.freeClusters, space.value.totalClusters);
    // Widened first so that the product is formed in 64 bits. The cluster form may fall short of
    // the real size, but it must not promise more than the disk has.
    uint64_t dosTotal = uint64_t{space.value.totalClusters} * space.value.sectorsPerCluster * 512;
    EXPECT_LE(dosTotal, space.value.totalBytes);
    EXPECT_EQ(dos->FreeSpace('Q').error, DosInvalidDrive);
    // Drive A is known but has no disk in it, which is a different error from a letter with no
    // drive behind it.
    EXPECT_EQ(dos->FreeSpace('A').error, DosNotReady);
    EXPECT_EQ(dos->VolumeLabel('D').value, "KOLLIXDATEN");
}

}  // namespace
}  // namespace kx
