// File operations on a host folder mapped as drive C: and a second one as D:.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/run_program.h"
#include "tools/file_ops.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Builds a machine whose drives C: and D: are two host folders, calls the file operations with DOS
// paths, and checks the outcome on the host. The constructor makes the folders first, then the
// profile, then Dos, which is built from that profile. Each test gets a fresh fixture and so
// starts with empty drives. C() and D() turn a relative name into the host path behind the
// matching DOS path.
class FileOps : public ::testing::Test {
protected:
    FileOps() {
        fs::create_directories(c_ / "c");
        fs::create_directories(c_ / "d");
        profile_ = DefaultMachineProfile(c_ / "state");
        profile_.Drive('C').hostDir = c_.path() + "/c";
        profile_.Drive('C').excluded.clear();
        // D: starts as a copy of C:, cleared exclusions included, so just its host folder is
        // replaced afterwards.
        profile_.Drive('D') = profile_.Drive('C');
        profile_.Drive('D').hostDir = c_.path() + "/d";
        DosStartup start;
        start.hostCwd = c_.path() + "/c";
        dos_ = std::make_unique<Dos>(profile_, start);
    }
    std::string C(const std::string& rel) { return c_.path() + "/c/" + rel; }
    std::string D(const std::string& rel) { return c_.path() + "/d/" + rel; }

    // Members are destroyed in reverse order, so dos_ goes before the scratch directory that its
    // drives point into.
    ScratchDir c_;
    MachineProfile profile_;
    std::unique_ptr<Dos> dos_;
};

TEST_F(FileOps, MakeDirectoryPathCreatesEveryLevelAndKeepsTheCurrentDirectory) {
    ASSERT_EQ(dos_->ChangeDirectory("C:\\"), DosOk);
    EXPECT_EQ(MakeDirectoryPath(*dos_, "c:\\one\\two\\three"), DosOk);
    // The lower-case DOS path arrives on the host in upper case, which is why host names here are
    // written in capitals.
    EXPECT_TRUE(fs::is_directory(C("ONE/TWO/THREE")));
    EXPECT_EQ(dos_->CurrentDirectoryPath().value, "C:\\");
    EXPECT_EQ(MakeDirectoryPath(*dos_, "D:\\X"), DosOk);
    EXPECT_TRUE(fs::is_directory(D("X")));
    EXPECT_EQ(dos_->CurrentDrive(), 'C');
    EXPECT_EQ(MakeDirectoryPath(*dos_, ""), DosPathNotFound);
    WriteFile(C("FILE"), "x");
    // FILE is an ordinary file and cannot serve as a parent directory.
    EXPECT_NE(MakeDirectoryPath(*dos_, "C:\\FILE\\SUB"), DosOk);
}

TEST_F(FileOps, CopyKeepsContentDateAndAttributes) {
    std::string content(200000, 'k');
    // 7 and 256 have no common factor, so the pattern runs through all 256 byte values, zero and
    // line ends included, before it repeats.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    WriteFile(C("SRC.BIN"), content);
    ASSERT_EQ(dos_->SetAttributes("C:\\SRC.BIN", AttrArchive | AttrHidden), DosOk);
    auto h = dos_->Open("C:\\SRC.BIN", OpenAccess::ReadWrite);
    ASSERT_TRUE(h.ok());
    // The first word packs year offset 14, month 5 and day 17; the second packs 13:45 and 10
    // two-second units, which is 20 seconds.
    uint32_t stamp = PackDateTime((14 << 9) | (5 << 5) | 17, (13 << 11) | (45 << 5) | 10);
    ASSERT_EQ(dos_->SetFileDateTime(h.value, stamp), DosOk);
    dos_->Close(h.value);

    ASSERT_EQ(CopyFile(*dos_, "C:\\SRC.BIN", "D:\\DST.BIN", 4096), DosOk);
    EXPECT_EQ(ReadFile(D("DST.BIN")), content);
    auto attrs = dos_->GetAttributes("D:\\DST.BIN");
    EXPECT_EQ(attrs.value & (AttrHidden | AttrArchive), AttrHidden | AttrArchive);
    auto t = dos_->Open("D:\\DST.BIN", OpenAccess::Read);
    EXPECT_EQ(dos_->GetFileDateTime(t.value).value, stamp);
    dos_->Close(t.value);
    EXPECT_EQ(CopyFile(*dos_, "C:\\NONE.BIN", "D:\\X.BIN"), DosFileNotFound);
}

TEST_F(FileOps, MoveRenamesWithinADriveAndCopiesAcross) {
    WriteFile(C("A.TXT"), "alpha");
    // The target exists beforehand, so the first move has to replace it rather than fail.
    WriteFile(C("OLD.TXT"), "old");
    ASSERT_EQ(MoveFile(*dos_, "C:\\A.TXT", "C:\\OLD.TXT"), DosOk);
    EXPECT_EQ(ReadFile(C("OLD.TXT")), "alpha");
    EXPECT_FALSE(fs::exists(C("A.TXT")));
    // A name without drive or directory is resolved against the current directory, here the root
    // of C:.
    ASSERT_EQ(MoveFile(*dos_, "OLD.TXT", "D:\\NEW.TXT"), DosOk);
    EXPECT_EQ(ReadFile(D("NEW.TXT")), "alpha");
    EXPECT_FALSE(fs::exists(C("OLD.TXT")));
}

TEST_F(FileOps, DeleteMatchingTakesHiddenAndReadOnlyFilesButNoDirectories) {
    WriteFile(C("K1.SEL"), "1");
    WriteFile(C("K2.SEL"), "2");
    WriteFile(C("KEEP.TXT"), "3");
    fs::create_directories(C("DIR.SEL"));
    dos_->SetAttributes("C:\\K2.SEL", AttrHidden | AttrReadOnly);
    DeleteMatching(*dos_, "C:\\*.SEL");
    EXPECT_FALSE(fs::exists(C("K1.SEL")));
    EXPECT_FALSE(fs::exists(C("K2.SEL")));
    EXPECT_TRUE(fs::exists(C("KEEP.TXT")));
    EXPECT_TRUE(fs::is_directory(C("DIR.SEL")));
}

TEST_F(FileOps, DeleteTreeRemovesEverythingButHiddenDirectoriesAndTheirParents) {
    fs::create_directories(C("TREE/A/DEEP"));
    fs::create_directories(C("TREE/B/HID"));
    WriteFile(C("TREE/F.TXT"), "f");
    WriteFile(C("TREE/A/DEEP/G.TXT"), "g");
    WriteFile(C("TREE/B/H.TXT"), "h");
    chmod(C("TREE/A/DEEP/G.TXT").c_str(), 0444);  // read-only files go too
    // HID stays because it is hidden, and a directory that is not empty cannot be removed, so B
    // and TREE stay with it while their files go.
    ASSERT_EQ(dos_->SetAttributes("C:\\TREE\\B\\HID", AttrHidden), DosOk);
    DeleteTree(*dos_, "C:\\TREE");
    EXPECT_FALSE(fs::exists(C("TREE/A")));
    EXPECT_FALSE(fs::exists(C("TREE/F.TXT")));
    EXPECT_FALSE(fs::exists(C("TREE/B/H.TXT")));
    EXPECT_TRUE(fs::is_directory(C("TREE/B/HID")));
    EXPECT_EQ(dos_->CurrentDirectoryPath().value, "C:\\");

    fs::create_directories(C("PLAIN/X/Y"));
    WriteFile(C("PLAIN/X/Y/Z"), "z");
    DeleteTree(*dos_, "PLAIN");
    EXPECT_FALSE(fs::exists(C("PLAIN")));
}

}  // namespace
}  // namespace kx
