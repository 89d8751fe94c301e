// The shared drive walk on a PC of two folder drives: which directories it enters, in which
// order, which drives, and where it leaves the PC.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "suchpak/drive_walk.h"
#include "tests/dos/dos_fixture.h"

namespace kx::test {
namespace {

class DriveWalkTest : public DosFixture {
  protected:
    // "C:\WORK: A.ZIP B.ZIP" for each directory searched, in the order searched.
    std::vector<std::string> Walk(const std::vector<std::string>& parameters,
                                  const std::string& drives) {
        std::vector<std::string> seen;
        finder::SearchDrives(*dos, parameters, drives,
                             [&](const DosPath& dir, const std::vector<finder::FoundFile>& files) {
                                 std::string line = dir + ":";
                                 for (const auto& f : files) line += " " + f.name;
                                 seen.push_back(line);
                             });
        return seen;
    }
};

TEST_F(DriveWalkTest, PlainDirectoriesOnlyFromTheRootDown) {
    tree.File("c/ROOT.ZIP", "x");
    tree.File("c/work/a.zip", "x");
    tree.File("c/work/a.txt", "x");
    tree.File("c/work/sub/b.zip", "x");
    tree.File("c/work/sub/deeper/c.zip", "x");
    tree.File("c/work/.hid/h.zip", "x");
    tree.File("c/work/.h.zip", "x");  // a hidden file is not found either
    tree.File("c/work/ro/r.zip", "x");
    tree.Dir("c/work/empty");
    tree.File("d/D.ZIP", "x");
    chmod((tree / "c/work/ro").c_str(), 0555);
    // A link back up the tree is not walked for ever.
    std::filesystem::create_directory_symlink(tree / "c/work", tree / "c/work/loop");
    // Nor is one back to the drive's root, where the walk began.
    std::filesystem::create_directory_symlink(tree / "c", tree / "c/work/sub/top");
    Boot(tree / "c/work");
    bool archived = dos->SetAttributes("C:\\WORK\\EMPTY", AttrDirectory | AttrArchive) == DosOk;
    if (archived)
        tree.File("c/work/empty/e.zip", "x");
    Boot(tree / "c/work");
    if (archived) {
        ASSERT_EQ(dos->GetAttributes("C:\\WORK\\EMPTY").value, 0x30);
    }
    ASSERT_EQ(dos->GetAttributes("C:\\WORK\\RO").value, 0x11);

    std::vector<std::string> expected = {"C:\\: ROOT.ZIP", "C:\\WORK: A.ZIP"};
    if (!archived)
        expected.push_back("C:\\WORK\\EMPTY:");
    expected.insert(expected.end(), {"C:\\WORK\\SUB: B.ZIP", "C:\\WORK\\SUB\\DEEPER: C.ZIP"});
    EXPECT_EQ(Walk({"*.ZIP"}, "C"), expected);
    EXPECT_EQ(dos->CurrentDirectoryPath().value, "C:\\WORK");
    // Every file: the same folders, folders themselves and hidden files not among the files.
    std::vector<std::string> all = Walk({"*.*"}, "C");
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[1], "C:\\WORK: A.TXT A.ZIP");
    EXPECT_EQ(all.size(), expected.size());
}

TEST_F(DriveWalkTest, DriveListAndDrivesInParameters) {
    tree.File("c/C.ZIP", "x");
    tree.File("c/C.ARJ", "x");
    tree.File("d/D.ZIP", "x");
    tree.File("d/D.ARJ", "x");
    tree.File("d/sub/x.txt", "x");
    Boot(tree / "d/sub");
    using V = std::vector<std::string>;
    EXPECT_EQ(Walk({"*.ZIP"}, "CD"), (V{"C:\\: C.ZIP", "D:\\: D.ZIP", "D:\\SUB:"}));
    // A drive in a parameter holds for it and the parameters after it.
    EXPECT_EQ(Walk({"C:*.ZIP", "*.ARJ"}, "CD"), (V{"C:\\: C.ZIP", "C:\\: C.ARJ"}));
    // A letter without a drive is passed over; a switch alone searches nothing.
    EXPECT_EQ(Walk({"/R", "*.ARJ"}, "QD"), (V{"D:\\: D.ARJ", "D:\\SUB:"}));
    EXPECT_EQ(dos->CurrentDrive(), 'D');
    EXPECT_EQ(dos->CurrentDirectoryPath().value, "D:\\SUB");
}

}  // namespace
}  // namespace kx::test
