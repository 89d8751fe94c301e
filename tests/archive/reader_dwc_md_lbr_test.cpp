// DWC (directory behind the data, found from the end), MD and LBR. Fixtures: fixture_builder
// after the formats' layouts; the LBR one is also read by lsar in peer_check_test.
#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "tests/archive/fixture_builder.h"
#include "tests/archive/test_support.h"

namespace kx {
namespace {

using fixtures::Bytes;
using fixtures::LbrMember;
using fixtures::Member;
using testing::Dos;
using testing::MemoryArchive;

const Member ReadMe{"readme.txt", "read me first\r\n"};
const Member Data{"DATA.BIN", std::string(300, 'D')};

TEST(DwcReader, EntriesFromTheTrailer) {
    MemoryArchive a("T.DWC",
                    fixtures::MakeDwc({{ReadMe, 946684800, 0x02}, {Data, 1709208000, 0x40}}));
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].Name.view(), "README.TXT");
    EXPECT_EQ(e[0].Method, 250);
    EXPECT_EQ(MethodName(250), "Stored");
    EXPECT_EQ(e[0].DateTime, Dos(2000, 1, 1));
    EXPECT_EQ(e[1].Method, 251);
    EXPECT_EQ(MethodName(251), "DWC crunched");
    EXPECT_EQ(e[1].DateTime, Dos(2024, 2, 29, 12, 0, 0));
    EXPECT_EQ(e[1].HeaderPos, 0u);
    EXPECT_EQ(e[1].HeaderLen, 0u);
    EXPECT_EQ(a.reader.TotalOrig, 315);
}

TEST(DwcReader, EncryptedFlag) {
    MemoryArchive a("T.DWC", fixtures::MakeDwc({{ReadMe, 0, 0x40}, {Data}}));
    ASSERT_TRUE(a.Open());
    ArchiveEntry e;
    ASSERT_TRUE(ReadEntry(a.reader, e));
    EXPECT_TRUE(a.reader.EntryEncrypted);
    ASSERT_TRUE(ReadEntry(a.reader, e));
    EXPECT_FALSE(a.reader.EntryEncrypted);
}

TEST(DwcReader, TrailerSearchLimits) {
    struct Case {
        const char* what;
        size_t trailingBytes;
        uint32_t count;
        size_t entries;
    } cases[] = {
        {"trailer at the end", 0, 0xFFFFFFFF, 2},
        {"2488 bytes behind the trailer: still within the last 2515", 2488, 0xFFFFFFFF, 2},
        {"2600 bytes behind: not found", 2600, 0xFFFFFFFF, 0},
        {"no entries", 0, 0, 0},
        {"more than 1800 entries", 0, 1801, 0},
    };
    for (const Case& c : cases) {
        MemoryArchive a("T.DWC", fixtures::MakeDwc({{ReadMe}, {Data}}, c.trailingBytes, c.count));
        EXPECT_EQ(a.OpenAndReadAll().size(), c.entries) << c.what;
    }
}

TEST(DwcReader, DirectoryAtOffsetZeroIsReadOnce) {
    // Members without data put the directory at offset 0.
    MemoryArchive a("T.DWC", fixtures::MakeDwc({{{"A", ""}}, {{"B", ""}}}));
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].Name.view(), "B");
}

TEST(MdReader, HeadersAndMethods) {
    MemoryArchive a(
        "T.MD",
        fixtures::MakeMd({{ReadMe, "docs\\old", 0, 0x20}, {Data, "", 1}, {{"X", "x"}, "", 7}}));
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].Name.view(), "readme.txt");  // as stored
    EXPECT_EQ(e[0].Path.view(), "docs\\old");
    EXPECT_EQ(e[0].Attr, 0x20);
    EXPECT_EQ(e[0].DateTime, 0x5A216000u);
    EXPECT_EQ(e[0].HeaderLen, 122u + 15u);
    EXPECT_EQ(MethodName(e[0].Method), "Stored");
    EXPECT_EQ(MethodName(e[1].Method), "MD LZW13");
    EXPECT_EQ(MethodName(e[2].Method), "MD unbekannt");
}

TEST(MdReader, WrongSignatureEndsTheListing) {
    Bytes md = fixtures::MakeMd({{ReadMe}, {Data}});
    md[122 + 15] = 'X';
    MemoryArchive a("T.MD", md);
    EXPECT_EQ(a.OpenAndReadAll().size(), 1u);
}

TEST(LbrReader, DirectorySlotsDeletedSlotsAndDates) {
    std::vector<LbrMember> members = {
        {"README", "TXT", ReadMe.data, 731, 0, 0x6000, 0},
        {"OLD", "DAT", "x", 0, 0, 0, 0, true},
        {"DATA", "BIN", Data.data, 761, 762, 0x6000, 0x6020},
        {"EARLY", "", "e", 1, 0, 0, 0},
    };
    MemoryArchive a("T.LBR", fixtures::MakeLbr(members, 2));
    auto e = a.OpenAndReadAll();
    // The directory's own slot, then the three members in use; the deleted slot and the free
    // ones are passed over.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].Method, 180);
    EXPECT_EQ(MethodName(180), "LBR header");
    EXPECT_EQ(e[0].OrigSize, 7);  // 2 sectors of 4 slots, less its own
    EXPECT_EQ(e[1].Name.view(), "README.TXT");
    EXPECT_EQ(e[1].Method, 181);
    EXPECT_EQ(e[1].OrigSize, 15);
    EXPECT_EQ(e[1].DateTime, Dos(1980, 1, 1, 12, 0, 0));  // day 731
    EXPECT_EQ(e[2].Name.view(), "DATA.BIN");
    EXPECT_EQ(e[2].DateTime, Dos(1980, 2, 1, 12, 1, 0));  // the change date, day 762
    EXPECT_EQ(e[2].HeaderPos, 96u);
    EXPECT_EQ(e[3].Name.view(), "EARLY");
    EXPECT_EQ(e[3].DateTime >> 16, 0u);  // 1 January 1978 has no DOS date
    EXPECT_EQ(a.reader.TotalOrig, 15 + 300 + 1);
    EXPECT_EQ(a.reader.TotalPacked, a.reader.TotalOrig);
}

TEST(LbrReader, WalkStopsAtTheDirectoryEnd) {
    // The member's first sector begins like a slot in use; it lies behind the one-sector
    // directory, whose 3 slots after its own are all that is read.
    std::string ghost = std::string(1, '\0') + "GHOST   TXT" + std::string(116, '\0');
    MemoryArchive a("T.LBR", fixtures::MakeLbr({{"A", "", ghost}}, 1));
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].Name.view(), "A");
}

TEST(LbrReader, DayNumbers) {
    struct Case {
        uint16_t day;
        uint32_t dos;
    } cases[] = {{1, 0},
                 {731, Dos(1980, 1, 1) >> 16},
                 {761, Dos(1980, 1, 31) >> 16},
                 {791, Dos(1980, 3, 1) >> 16},
                 {8035, Dos(1999, 12, 31) >> 16}};
    for (const Case& c : cases) {
        MemoryArchive a("T.LBR", fixtures::MakeLbr({{"A", "", "a", c.day, 0, 0, 0}}, 1));
        auto e = a.OpenAndReadAll();
        ASSERT_EQ(e.size(), 2u) << c.day;
        EXPECT_EQ(e[1].DateTime >> 16, c.dos) << c.day;
    }
}

TEST(LbrReader, InvalidDirectorySlotAndRefusal) {
    Bytes lbr = fixtures::MakeLbr({{"A", "", "a"}}, 1);
    lbr[12] = 1;  // the directory must start at sector 0
    MemoryArchive bad("T.LBR", lbr);
    EXPECT_TRUE(bad.OpenAndReadAll().empty());
    MemoryArchive refused("T.LBR", fixtures::MakeLbr({{"A", "", "a"}}, 1),
                          {false, false, true, true});
    EXPECT_FALSE(refused.Open());
}

}  // namespace
}  // namespace kx
