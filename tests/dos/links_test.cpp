// Symbolic links on host drives: followed inside the drive's folder, invisible when they lead
// out of it (unless the drive allows wide links) or nowhere.
#include <unistd.h>

#include <set>

#include "tests/dos/dos_fixture.h"

namespace kx::test {
namespace {

class LinksTest : public DosFixture {
  protected:
    // The base SetUp makes the folder c that the links go into and boots once; the second Boot
    // starts the PC on the finished tree.
    void SetUp() override {
        DosFixture::SetUp();
        tree.File("secret.txt", "geheim");
        tree.Dir("outdir");
        tree.File("outdir/keep.txt", "bleibt");
        tree.File("c/real.txt", "innen");
        tree.Dir("c/sub");
        // A relative target counts from the folder that holds the link, so "../secret.txt" in c
        // means a file in the tree's root, outside C:.
        Link("../secret.txt", "c/SEC.TXT");
        Link((tree / "outdir").string(), "c/OUTDIR");
        Link("real.txt", "c/inner.txt");
        // This link leads back to c itself: a loop, but one that stays inside the drive.
        Link("..", "c/sub/up");
        Link("nowhere.txt", "c/dangle.txt");
        Boot();
    }
    void Link(const std::string& target, const std::string& at) {
        ASSERT_EQ(symlink(target.c_str(), (tree / at).c_str()), 0);
    }
    // AttrDirectory adds folders to the plain files. The set makes comparisons independent of the
    // search order, and a search that finds nothing gives an empty set.
    std::set<std::string> Names(const std::string& pattern) {
        std::set<std::string> out;
        FindData fd;
        for (DosError e = dos->FindFirst(pattern, AttrDirectory, fd); e == DosOk;
             e = dos->FindNext(fd))
            out.insert(fd.name);
        return out;
    }
};

TEST_F(LinksTest, LinksLeadingOutOfTheDriveOrNowhereAreNotThere) {
    EXPECT_EQ(Names("C:\\*.*"), (std::set<std::string>{"INNER.TXT", "REAL.TXT", "SUB"}));
    EXPECT_EQ(Get("C:\\INNER.TXT"), "innen");
    std::set<std::string> up = Names("C:\\SUB\\UP\\*.*");
    // A subfolder lists its dot entries and the root does not, so they go before the two are
    // compared.
    up.erase(".");
    up.erase("..");
    EXPECT_EQ(up, Names("C:\\*.*")) << "a link to a folder inside";
    EXPECT_EQ(Get("C:\\SEC.TXT"), "<error 2>");
    EXPECT_EQ(dos->GetAttributes("C:\\DANGLE.TXT").error, DosFileNotFound);
    // Here the link is a folder on the way to the file, so the path is missing; for SEC.TXT above
    // it was the file itself, error 2.
    EXPECT_EQ(dos->Open("C:\\OUTDIR\\KEEP.TXT", OpenAccess::Read).error, DosPathNotFound);
    // Nothing written, created or deleted outside through them.
    EXPECT_NE(Put("C:\\SEC.TXT", "x"), DosOk);
    EXPECT_NE(Put("C:\\OUTDIR\\NEW.TXT", "x"), DosOk);
    EXPECT_NE(Put("C:\\dangle.txt", "x"), DosOk) << "the link's own spelling";
    EXPECT_NE(dos->Delete("C:\\OUTDIR\\KEEP.TXT"), DosOk);
    EXPECT_EQ(TempTree::Read(tree / "secret.txt"), "geheim");
    EXPECT_FALSE(std::filesystem::exists(tree / "outdir/NEW.TXT"));
    EXPECT_FALSE(std::filesystem::exists(tree / "c/nowhere.txt"));
    EXPECT_TRUE(std::filesystem::exists(tree / "outdir/keep.txt"));
    // Our own temporary files replace whatever stands at their name.
    auto h = dos->CreatePrivate("C:\\dangle.txt");
    ASSERT_TRUE(h.ok()) << h.error;
    dos->Close(h.value);
    // is_symlink looks at the entry itself, so this shows that the link was replaced and not
    // followed.
    EXPECT_FALSE(std::filesystem::is_symlink(tree / "c/dangle.txt"));
}

TEST_F(LinksTest, ADriveWithWideLinksFollowsThemAnywhere) {
    // Boot writes C without the "wide:" prefix, so this PC is built by hand.
    std::string text = "[drives]\nC = wide:" + (tree / "c").string() + "\n";
    ProfileResult r = ParseMachineProfile(text, (tree / "machine.ini").string());
    ASSERT_TRUE(r.ok()) << r.error;
    DosStartup startup;
    startup.hostCwd = tree / "c";
    dos = std::make_unique<Dos>(r.profile, startup);
    EXPECT_EQ(Get("C:\\SEC.TXT"), "geheim");
    EXPECT_EQ(Get("C:\\OUTDIR\\KEEP.TXT"), "bleibt");
    EXPECT_EQ(dos->GetAttributes("C:\\DANGLE.TXT").error, DosFileNotFound) << "still nothing";
}

}  // namespace
}  // namespace kx::test
