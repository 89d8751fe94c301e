// Atomic archive updates: the old archive is replaced only by a complete new one.
#include "outside/rar/rar_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/rar/rar_test_util.h"
#include "tests/support/run_program.h"

namespace kx::rar {
namespace {

namespace fs = std::filesystem;
using kx::test::ReadFile;
using kx::test::ScratchDir;
using kx::test::WriteFile;
using test::ToBytes;

// Runs archive updates against real files in scratch directories, and checks on hand-built headers
// which entries of a solid archive must be packed again. AddThroughUpdate starts an update, fills
// its sink with the old items plus one new file, and then commits it or lets it go. ItemNames
// reads the result back and tests each item. DirNames lists what a directory holds, sorted because
// directory iteration has no fixed order, so a temporary file left behind shows up as an extra
// name.
std::vector<std::string> DirNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the bytes straight to the path and not through an update, so the starting archive is in
// place before ArchiveUpdate comes in.
void WriteArchive(const std::string& path, const std::vector<test::TestFile>& files,
                  const ArchiveOptions& options = {}) {
    Bytes bytes = test::BuildArchive(files, options);
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Adds one file to the archive through an update: copies what the old archive held.
RarStatus AddThroughUpdate(const std::string& archive, const std::string& workDir,
                           const std::string& name, bool commit) {
    // Declared before the writer that is given its sink: locals are destroyed in reverse order, so
    // the writer goes first.
    std::unique_ptr<ArchiveUpdate> update;
    RarStatus status = ArchiveUpdate::Start(archive, workDir, update);
    if (status != RarStatus::Ok)
        return status;
    ArchiveWriter writer(update->Sink(), {});
    EXPECT_EQ(writer.Begin(), RarStatus::Ok);
    // Old() is null when there was no archive at the path; the new archive then holds the added
    // file alone.
    if (ArchiveReader* old = update->Old()) {
        for (const ArchiveItem& item : old->Info().items) {
            // Passes a range of the old source, from the item's block to its groupEnd, so entries
            // move over in their old order and the new file comes last.
            EXPECT_EQ(writer.CopyBlocks(old->Source(), item.block.offset, item.groupEnd),
                      RarStatus::Ok);
        }
    }
    Bytes data = ToBytes("neu");
    MemoryReader reader(data);
    EXPECT_EQ(writer.AddFile({name, 0, 0x20, {}}, reader, data.size()), RarStatus::Ok);
    EXPECT_EQ(writer.Finish(), RarStatus::Ok);
    // Without a commit the finished archive is dropped when update goes out of scope here, which
    // is the abandoned case the tests look at.
    return commit ? update->Commit() : RarStatus::Ok;
}

// Opens the archive afresh from disk and returns the names in stored order; testing each item
// catches data spoiled by the copy, which the names alone would not show.
std::vector<std::string> ItemNames(const std::string& archive) {
    HostFileSource source(OpenHostRead(archive));
    ArchiveReader reader(source);
    EXPECT_EQ(reader.Open(), RarStatus::Ok);
    std::vector<std::string> names;
    for (const auto& item : reader.Info().items) {
        EXPECT_EQ(reader.Test(item), RarStatus::Ok);
        names.push_back(item.name);
    }
    return names;
}

TEST(RarUpdate, ReplacesTheArchiveOnlyOnCommit) {
    ScratchDir dir;
    std::string archive = dir / "TEST.RAR";
    WriteArchive(archive, {{"ALT.TXT", ToBytes("alt"), false, 0, 0x20, ToBytes("Kommentar")}});
    ::chmod(archive.c_str(), 0640);
    // Keeps the whole contents, so the comparison below notices even a partly rewritten archive.
    const std::string before = ReadFile(archive);

    ASSERT_EQ(AddThroughUpdate(archive, "", "NEU.TXT", false), RarStatus::Ok);
    EXPECT_EQ(ReadFile(archive), before) << "an abandoned update leaves the archive alone";
    EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"TEST.RAR"});

    ASSERT_EQ(AddThroughUpdate(archive, "", "NEU.TXT", true), RarStatus::Ok);
    EXPECT_EQ(ItemNames(archive), (std::vector<std::string>{"ALT.TXT", "NEU.TXT"}));
    EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"TEST.RAR"});
    struct stat st;
    ASSERT_EQ(::stat(archive.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode. The mode was set to 0640 on the old file, so
    // finding it here shows that the commit carried it over to the replacement.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(RarUpdate, BuildsInTheWorkDirectoryAndCreatesNewArchives) {
    ScratchDir dir;
    fs::create_directory(dir / "work");
    std::string archive = dir / "NEU.RAR";
    std::unique_ptr<ArchiveUpdate> update;
    // No archive exists at this path yet; that is not an error, the update just has no old reader.
    ASSERT_EQ(ArchiveUpdate::Start(archive, dir / "work", update), RarStatus::Ok);
    EXPECT_EQ(update->Old(), nullptr);
    EXPECT_EQ(update->TempPath().parent_path(), fs::path(dir / "work"));
    // Destroying the update without a commit must remove its temporary file, which the check above
    // placed in the work directory.
    update.reset();
    EXPECT_TRUE(DirNames(dir / "work").empty());

    // The dropped update created nothing at the path, so this one starts without an old archive
    // too.
    ASSERT_EQ(AddThroughUpdate(archive, dir / "work", "A.TXT", true), RarStatus::Ok);
    EXPECT_EQ(ItemNames(archive), std::vector<std::string>{"A.TXT"});
    EXPECT_TRUE(DirNames(dir / "work").empty());
}

TEST(RarUpdate, CommitsAcrossFileSystems) {
    ScratchDir dir;
    struct stat a, b;
    // Different st_dev values mean different file systems, between which a rename fails, so the
    // commit has to bring the data across another way.
    if (::stat(dir.path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 ||
        a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system (/dev/shm) to use as work directory";
    }
    // Borrows the scratch directory's name, so runs with different scratch directories do not
    // share a work directory.
    fs::path work = fs::path("/dev/shm") / fs::path(dir.path()).filename();
    fs::create_directory(work);
    std::string archive = dir / "X.RAR";
    // EXPECT and not ASSERT: a failure must not return before the removal at the end.
    EXPECT_EQ(AddThroughUpdate(archive, work, "A.TXT", true), RarStatus::Ok);
    EXPECT_EQ(ItemNames(archive), std::vector<std::string>{"A.TXT"});
    EXPECT_TRUE(DirNames(work).empty());
    EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"X.RAR"});
    // The directory lies outside the scratch directory, so the test has to delete it itself.
    fs::remove_all(work);
}

TEST(RarUpdate, RefusesLockedDamagedAndForeignFiles) {
    ScratchDir dir;
    const std::vector<test::TestFile> files = {{"A.TXT", ToBytes("a"), false, 0, 0x20, {}},
                                               {"B.TXT", ToBytes("b"), false, 0, 0x20, {}}};
    ArchiveOptions lockedOptions;
    lockedOptions.mainFlags = MainFlag::Lock;
    WriteArchive(dir / "LOCKED.RAR", files, lockedOptions);
    Bytes damaged = test::BuildArchive(files);
    // Flipping a bit, unlike storing a fixed value, is sure to change the byte, so the header no
    // longer fits its checksum.
    damaged[Signature.size() + MainHeadSize + 20] ^= 1;  // the first file header's time
    WriteFile(dir / "DAMAGED.RAR", std::string(damaged.begin(), damaged.end()));
    WriteFile(dir / "TEXT.RAR", "not an archive");
    const struct {
        const char* name;
        RarStatus status;
    } cases[] = {
        {"LOCKED.RAR", RarStatus::Locked},
        {"DAMAGED.RAR", RarStatus::BadHeaderCrc},
        {"TEXT.RAR", RarStatus::NotArchive},
    };
    for (const auto& c : cases) {
        const std::string before = ReadFile(dir / c.name);
        std::unique_ptr<ArchiveUpdate> update;
        // A refused start has to leave the pointer null, the file unchanged and, as the listing
        // after the loop shows, no extra file beside it.
        EXPECT_EQ(ArchiveUpdate::Start(dir / c.name, "", update), c.status) << c.name;
        EXPECT_EQ(update, nullptr) << c.name;
        EXPECT_EQ(ReadFile(dir / c.name), before) << c.name;
    }
    EXPECT_EQ(DirNames(dir.path()),
              (std::vector<std::string>{"DAMAGED.RAR", "LOCKED.RAR", "TEXT.RAR"}));
}

// Which kept entries of a solid archive go on from the state a changed one fed, written as
// one letter per entry: P starts a group, S continues it, D a directory, 0 a stored file;
// the marks below them: x changed, r packed anew, f changed and still unpacked for the state.
TEST(RarSolidPlan, EntriesAfterAChangeInTheirGroupArePackedAnew) {
    // The three strings run in parallel, one character per entry, and must have equal lengths.
    struct Case {
        const char* entries;
        const char* changed;
        const char* expected;
    } cases[] = {
        {"PSSS", "x...", "frrr"},  // the group's first file
        {"PSSS", ".x..", ".frr"},  // one in the middle
        {"PSSS", "...x", "...."},  // the last one: nothing goes on from it
        {"PSSS", ".xx.", ".ffr"},  // two in a row
        {"PSSSS", ".x.x.", ".frfr"}, {"PSDS", ".x..", ".f.r"},  // directories keep no state
        {"P0S", "x..", "f.r"},                                  // nor do stored files
        {"PSPS", "x...", "fr.."},                               // the next group starts afresh
        {"PSPS", ".x..", "...."},
    };
    for (const Case& c : cases) {
        ArchiveInfo info;
        info.main.flags = MainFlag::Solid;
        std::vector<bool> changed;
        for (const char* e = c.entries; *e; ++e) {
            ArchiveItem item;
            item.header.unpVer = 29;
            // Directories and stored files share the stored method; the Directory flag set below
            // tells them apart.
            item.header.method = *e == '0' || *e == 'D' ? MethodStored : MethodStored + 3;
            if (*e == 'S')
                item.header.flags |= FileFlag::Solid;
            if (*e == 'D')
                item.header.flags |= FileFlag::Directory;
            info.items.push_back(item);
            changed.push_back(c.changed[e - c.entries] == 'x');
        }
        // Take PSSSS with .x.x. as an example: entry 1 is changed but must still be unpacked
        // because entry 2 goes on from it, entry 2 is packed anew, and the same happens with
        // entries 3 and 4, which gives .frfr.
        const SolidChanges plan = PlanSolidChanges(info, changed);
        std::string got;
        for (std::size_t i = 0; i < info.items.size(); ++i)
            got += plan.recode[i] ? 'r' : plan.feed[i] ? 'f' : '.';
        EXPECT_EQ(got, c.expected) << c.entries << " " << c.changed;
        // Any() answers only whether something must be packed anew: PSPS with .x.. changes an
        // entry but expects false, as nothing in its group follows it.
        EXPECT_EQ(plan.Any(), got.find('r') != std::string::npos) << c.entries << " " << c.changed;
    }
}

}  // namespace
}  // namespace kx::rar
