// Find first/next: order, attribute filter, "." and "..", labels, links, host changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>

#include "platform/dos/dos_time.h"
#include "tests/dos/dos_fixture.h"

namespace kx {
namespace {

// Searches folders with FindFirst and FindNext and checks which entries come back, in what order
// and with what data. SetUp fills drive C with a small set of files, one hidden, plus two folders,
// and boots again, so the searches start from a new PC. Names runs a complete search and returns
// the short names, while tests that need sizes, stamps or error codes walk with their own
// FindData. That structure links the two calls: FindFirst starts the search in it and FindNext
// continues with the same object.
class FindTest : public test::DosFixture {
  protected:
    // The base class comes first because it provides the tree that is filled here.
    void SetUp() override {
        DosFixture::SetUp();
        // Written in an order unlike the sorted one, so the host's listing order shows.
        for (const char* f : {"c/zeta.txt", "c/Makefile", "c/alpha.txt", "c/.hidden",
                              "c/verylongname.txt", "c/x.c", "c/sub/inner.txt"}) {
            // Five bytes in each file, which the test of the entry data relies on.
            tree.File(f, "12345");
        }
        tree.Dir("c/dir2");
        Boot();
    }

    // Any result other than DosOk ends the loop, so a failed search and one without matches both
    // give an empty list. Tests that must tell them apart look at the error code themselves.
    std::vector<std::string> Names(const std::string& pattern, uint8_t attributes) {
        std::vector<std::string> out;
        FindData fd;
        for (DosError e = dos->FindFirst(pattern, attributes, fd); e == DosOk;
             e = dos->FindNext(fd)) {
            out.push_back(fd.name);
        }
        return out;
    }

    using List = std::vector<std::string>;
};

// The attribute argument adds kinds of entries to the plain files and does not narrow the search
// to that kind. Hence ALPHA.TXT is also listed when directories or hidden files are asked for.
TEST_F(FindTest, SortedByShortNameAndFilteredByAttribute) {
    EXPECT_EQ(Names("*.*", 0), (List{"ALPHA.TXT", "MAKEFILE", "VE~MM6NQ.TXT", "X.C", "ZETA.TXT"}));
    EXPECT_EQ(Names("*.*", AttrDirectory),
              (List{"ALPHA.TXT", "DIR2", "MAKEFILE", "SUB", "VE~MM6NQ.TXT", "X.C", "ZETA.TXT"}));
    EXPECT_EQ(Names("*.*", AttrHidden),
              (List{"ALPHA.TXT", "HI~XM3X5", "MAKEFILE", "VE~MM6NQ.TXT", "X.C", "ZETA.TXT"}));
    // Without a dot the pattern matches just the names that have no extension, so ALPHA.TXT and
    // X.C drop out, unlike with "*.*".
    EXPECT_EQ(Names("*", AttrDirectory), (List{"DIR2", "MAKEFILE", "SUB"}));
    EXPECT_EQ(Names("*.TXT", 0), (List{"ALPHA.TXT", "VE~MM6NQ.TXT", "ZETA.TXT"}));
    EXPECT_EQ(Names("?.*", 0), (List{"X.C"}));
    EXPECT_EQ(Names("makefile", 0), (List{"MAKEFILE"}));
    EXPECT_EQ(Names("SUB", 0), (List{}));  // a directory needs the directory bit
    EXPECT_EQ(Names("SUB", AttrDirectory), (List{"SUB"}));
}

TEST_F(FindTest, DotEntriesHeadSubdirectoriesOnly) {
    EXPECT_EQ(Names("SUB\\*.*", AttrDirectory), (List{".", "..", "INNER.TXT"}));
    // The two dot entries are directories and vanish without the directory bit, as any other
    // folder does.
    EXPECT_EQ(Names("SUB\\*.*", 0), (List{"INNER.TXT"}));
    EXPECT_EQ(Names("SUB\\.", AttrDirectory), (List{"."}));
    EXPECT_EQ(Names("\\*.*", AttrDirectory).front(), "ALPHA.TXT");  // the root has none
}

TEST_F(FindTest, FindDataDescribesTheEntry) {
    FindData fd;
    // The pattern is matched against the short name, and one file fits it, so the FindNext calls
    // below must report the end.
    ASSERT_EQ(dos->FindFirst("VE~*.TXT", 0, fd), DosOk);
    EXPECT_EQ(fd.name, "VE~MM6NQ.TXT");
    EXPECT_EQ(fd.longName, "verylongname.txt");
    EXPECT_EQ(fd.attributes, AttrArchive);
    EXPECT_EQ(fd.size, 5u);
    struct stat st {};
    ASSERT_EQ(stat((tree / "c/verylongname.txt").c_str(), &st), 0);
    DosDateTime dt = ToDosDateTime(st.st_mtime);
    EXPECT_EQ(fd.date, dt.date);
    EXPECT_EQ(fd.time, dt.time);
    EXPECT_EQ(fd.inode, st.st_ino);
    EXPECT_EQ(dos->FindNext(fd), DosNoMoreFiles);
    // Asking again after the end must repeat the answer and not start over.
    EXPECT_EQ(dos->FindNext(fd), DosNoMoreFiles);
}

TEST_F(FindTest, NothingFoundAndBadPaths) {
    FindData fd;
    // The folder exists but nothing matches, which is a different code from the missing folder in
    // the next line.
    EXPECT_EQ(dos->FindFirst("*.XYZ", 0, fd), DosNoMoreFiles);
    EXPECT_EQ(dos->FindFirst("NODIR\\*.*", 0, fd), DosPathNotFound);
    EXPECT_EQ(dos->FindFirst("Q:\\*.*", 0, fd), DosInvalidDrive);
    EXPECT_EQ(dos->FindFirst("A:\\*.*", 0, fd), DosNotReady);
    EXPECT_EQ(dos->FindFirst("ALPHA.TXT\\*.*", 0, fd), DosPathNotFound);
}

// The label bit on its own asks for the drive's label and for no files.
TEST_F(FindTest, VolumeLabelSearch) {
    FindData fd;
    ASSERT_EQ(dos->FindFirst("D:\\*.*", AttrVolume, fd), DosOk);
    // The label's 11 characters are shown like a file name, eight, a dot and three: KOLLIXDATEN
    // becomes KOLLIXDA.TEN.
    EXPECT_EQ(fd.name, "KOLLIXDA.TEN");
    EXPECT_EQ(fd.attributes, AttrVolume);
    EXPECT_EQ(dos->FindNext(fd), DosNoMoreFiles);
    EXPECT_EQ(dos->FindFirst("C:\\*.*", AttrVolume, fd), DosNoMoreFiles);  // no label
    // With other bits beside the label bit, the search is an ordinary one.
    tree.File("d/file.txt");
    // 0x2F is the label bit 0x08 together with read-only, hidden, system and archive. The first
    // hit is the file, not the label.
    ASSERT_EQ(dos->FindFirst("D:\\*.*", 0x2F, fd), DosOk);
    EXPECT_EQ(fd.name, "FILE.TXT");
}

TEST_F(FindTest, LinksToDirectoriesShowAsDirectoriesWithTheirIdentity) {
    ASSERT_EQ(symlink((tree / "c/sub").c_str(), (tree / "c/link").c_str()), 0);
    FindData fd;
    ASSERT_EQ(dos->FindFirst("LINK", AttrDirectory, fd), DosOk);
    // The link is described by what it points to, so programs can enter it like an ordinary
    // folder.
    EXPECT_EQ(fd.attributes, AttrDirectory);
    FindData target;
    ASSERT_EQ(dos->FindFirst("SUB", AttrDirectory, target), DosOk);
    // A walker sees the same device and inode twice and can stop there.
    EXPECT_EQ(fd.inode, target.inode);
    EXPECT_EQ(fd.device, target.device);
    EXPECT_EQ(Names("LINK\\*.*", 0), (List{"INNER.TXT"}));
}

// A folder large enough to be looked at by several threads: every entry keeps its own size,
// time and attributes, including bits another program stored on the host.
TEST_F(FindTest, LargeFolderShowsEachEntryWithItsOwnStatus) {
    constexpr int Files = 1600;
    std::map<std::string, std::size_t> sizes;
    for (int i = 0; i < Files; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.DAT", i);
        // Neighbouring files differ in length, so a status assigned to the wrong entry shows up.
        // F0100.DAT, for example, has 100 % 97 = 3 bytes.
        tree.File(std::string("c/big/") + name, std::string(static_cast<std::size_t>(i % 97), 'x'));
        sizes[name] = static_cast<std::size_t>(i % 97);
    }
    tree.Dir("c/big/inner");
    std::map<std::string, uint8_t> stored = {{"F0007.DAT", AttrHidden | AttrArchive},
                                             {"F0800.DAT", AttrSystem},
                                             {"F1599.DAT", AttrHidden}};
    bool xattrs = true;
    for (const auto& [name, bits] : stored) {
        // Writes the two hex digits one by one. Decimal output is enough because no digit here
        // exceeds 9: 0x22 gives "0x22" and 4 gives "0x04".
        std::string value = "0x" + std::to_string(bits / 16) + std::to_string(bits % 16);
        xattrs = xattrs && setxattr((tree / ("c/big/" + name)).c_str(), "user.DOSATTRIB",
                                    value.data(), value.size(), 0) == 0;
    }
    // Read-only comes from the host's mode here, with no stored attribute, so both sources of bits
    // occur in the same folder.
    ASSERT_EQ(chmod((tree / "c/big/F1200.DAT").c_str(), 0444), 0);
    struct stat st {};
    ASSERT_EQ(stat((tree / "c/big/F1234.DAT").c_str(), &st), 0);
    const DosDateTime when = ToDosDateTime(st.st_mtime);

    for (uint8_t search : {uint8_t{0}, uint8_t{AttrHidden | AttrSystem | AttrDirectory}}) {
        SCOPED_TRACE(static_cast<int>(search));
        std::map<std::string, uint8_t> seen;
        FindData fd;
        for (DosError e = dos->FindFirst("BIG\\*.*", search, fd); e == DosOk;
             e = dos->FindNext(fd)) {
            seen[fd.name] = fd.attributes;
            // Leaves out the dot entries and INNER, which have no expected size.
            if (sizes.count(fd.name)) {
                EXPECT_EQ(fd.size, sizes[fd.name]) << fd.name;
            }
            if (fd.name == "F1234.DAT") {
                EXPECT_EQ(fd.date, when.date);
                EXPECT_EQ(fd.time, when.time);
                EXPECT_EQ(fd.inode, st.st_ino);
            }
        }
        EXPECT_EQ(seen["F1200.DAT"], AttrReadOnly | AttrArchive);
        EXPECT_EQ(seen.count("INNER"), search ? 1u : 0u);
        if (!xattrs)
            continue;  // no user attributes on this file system: only the host's own bits
        for (const auto& [name, bits] : stored) {
            if (search) {
                EXPECT_EQ(seen[name], bits) << name;
            } else {
                // Uses count because operator[] would insert the missing name and spoil the total
                // checked below.
                EXPECT_EQ(seen.count(name), 0u) << name;
            }
        }
        // The wide search adds ".", ".." and INNER to the 1600 files, 1603 in all. The plain one
        // lacks the three files with stored hidden or system bits, which leaves 1597.
        EXPECT_EQ(seen.size(), search ? Files + 3u : Files - stored.size());
    }
}

TEST_F(FindTest, SeesChangesMadeOnTheHostAndThroughDos) {
    // This search has to come first: it makes the PC read the folder, so the next one shows
    // whether an earlier listing is wrongly reused.
    EXPECT_EQ(Names("NEW*.*", 0), (List{}));
    tree.File("c/newfile.txt");  // behind the PC's back, within the same second
    EXPECT_EQ(Names("NEW*.*", 0), (List{"NEWFILE.TXT"}));
    ASSERT_EQ(Put("NEWER.TXT", "x"), DosOk);
    EXPECT_EQ(Names("NEW*.*", 0), (List{"NEWER.TXT", "NEWFILE.TXT"}));
    ASSERT_EQ(dos->Delete("NEWFILE.TXT"), DosOk);
    EXPECT_EQ(Names("NEW*.*", 0), (List{"NEWER.TXT"}));
}

TEST_F(FindTest, DeviceNamesAreFoundInExistingDirectories) {
    FindData fd;
    // The device is found with no attribute bits asked for, and its name comes back without the
    // folder.
    ASSERT_EQ(dos->FindFirst("SUB\\NUL", 0, fd), DosOk);
    EXPECT_EQ(fd.name, "NUL");
    EXPECT_EQ(fd.attributes, AttrDevice);
    EXPECT_EQ(dos->FindFirst("NODIR\\NUL", 0, fd), DosPathNotFound);
}

}  // namespace
}  // namespace kx
