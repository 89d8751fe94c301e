// ARJ headers of the old 30-byte layout with the flag bits the reader knows, and HYP
// directories. Fixtures: fixture_builder after the formats' layouts.
#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "tests/archive/fixture_builder.h"
#include "tests/archive/test_support.h"

namespace kx {
namespace {

using fixtures::ArjMember;
using fixtures::Bytes;
using fixtures::Member;
using testing::Dos;
using testing::MemoryArchive;

const Member ReadMe{"docs/readme.txt", "read me first\r\n"};
const Member Data{"DATA.BIN", std::string(300, 'D')};

TEST(ArjReader, MainHeaderThenFiles) {
    MemoryArchive a("T.ARJ", fixtures::MakeArj({{ReadMe, 0, 1, 0, 0, "entry note"}, {Data, 0, 4}},
                                               "T.ARJ", "archive comment"));
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].Method, 169);
    EXPECT_EQ(MethodName(169), "ARJ Kommentar");
    EXPECT_EQ(e[0].Comment.view(), "archive comment");
    EXPECT_EQ(e[0].OrigSize, e[0].PackedSize);
    EXPECT_EQ(e[1].Name.view(), "README.TXT");
    EXPECT_EQ(e[1].Path.view(), "DOCS");
    EXPECT_EQ(e[1].Comment.view(), "entry note");
    EXPECT_EQ(MethodName(e[1].Method), "ARJ-1");
    EXPECT_EQ(e[1].DateTime, 0x5A216000u);
    EXPECT_EQ(e[1].Attr, 0x20);
    EXPECT_EQ(MethodName(e[2].Method), "ARJ-4");
    EXPECT_EQ(e[2].HeaderPos, e[1].HeaderPos + e[1].HeaderLen);
    EXPECT_EQ(a.reader.TotalOrig, 315);
}

TEST(ArjReader, FlagBits) {
    struct Case {
        const char* what;
        uint8_t flags;
        bool encrypted;
        int32_t size;
    } cases[] = {{"plain", 0x00, false, 15},
                 {"garbled", 0x01, true, 15},
                 {"no sizes: the walk skips no data", 0x02, false, 0},
                 {"extended position: 4 bytes before the name", 0x04, false, 15}};
    for (const Case& c : cases) {
        // With flag bit 1 the data stays in the file, so the next header is not found behind
        // it; the fixture leaves no data for that member.
        Member m = ReadMe;
        if (c.flags & 0x02)
            m.data.clear(), m.origSize = 15;
        MemoryArchive a("T.ARJ", fixtures::MakeArj({{m, c.flags}, {Data}}));
        ASSERT_TRUE(a.Open()) << c.what;
        ArchiveEntry e;
        ASSERT_TRUE(ReadEntry(a.reader, e)) << c.what;  // main header
        ASSERT_TRUE(ReadEntry(a.reader, e)) << c.what;
        EXPECT_EQ(a.reader.EntryEncrypted, c.encrypted) << c.what;
        EXPECT_EQ(e.OrigSize, c.size) << c.what;
        EXPECT_EQ(e.Name.view(), "README.TXT") << c.what;
        ASSERT_TRUE(ReadEntry(a.reader, e)) << c.what;
        EXPECT_FALSE(a.reader.EntryEncrypted) << "cleared at every read";
        EXPECT_EQ(e.Name.view(), "DATA.BIN") << c.what;
        EXPECT_FALSE(ReadEntry(a.reader, e)) << c.what;
    }
}

TEST(ArjReader, UnixHostTimesAndZone) {
    Member m = Data;
    ArjMember unix{m, 0, 0, 0, 2};
    Bytes arj = fixtures::MakeArj({unix});
    // Replace the DOS stamp of the file header by a Unix time: 2024-02-29 12:00:00 UTC.
    size_t at = 0;
    for (size_t i = 4; i + 1 < arj.size(); ++i) {
        if (arj[i] == 0x60 && arj[i + 1] == 0xEA) {
            at = i;
            break;
        }
    }
    uint32_t stamp = 1709208000;
    for (int k = 0; k < 4; ++k) arj[at + 12 + k] = static_cast<uint8_t>(stamp >> (8 * k));
    MemoryArchive a("T.ARJ", arj);
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[1].DateTime, Dos(2024, 2, 29, 12, 0, 0));
    // The default zone: 8 hours and one of daylight saving are subtracted.
    a.reader.Zone = ZoneSettings{};
    ASSERT_TRUE(a.Open());
    e = testing::ReadAll(a.reader);
    EXPECT_EQ(e[1].DateTime, Dos(2024, 2, 29, 3, 0, 0));
}

TEST(ArjReader, EndHeaderEndsEvenBeforeTrailingData) {
    Bytes arj = fixtures::MakeArj({{Data}});
    arj.insert(arj.end(), 64, 'x');
    MemoryArchive a("T.ARJ", arj);
    EXPECT_EQ(a.OpenAndReadAll().size(), 2u);
}

TEST(HypReader, StoredPackedAndGrownEntries) {
    Member grown{"GROWN.DAT", std::string(50, 'g'), 0x5A21, 0x6000, 40};
    MemoryArchive a(
        "T.HYP", fixtures::MakeHyp({{{"A.TXT", "abc"}, false, 0x21}, {Data, true}, {grown, true}}));
    auto e = a.OpenAndReadAll();
    // The third entry is packed larger than it was: the listing ends before it.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].Method, 190);
    EXPECT_EQ(MethodName(190), "Stored");
    EXPECT_EQ(e[0].Name.view(), "A.TXT");
    EXPECT_EQ(e[0].Attr, 0x21);
    EXPECT_EQ(e[0].HeaderLen, 21u + 5u + 1u + 3u);
    EXPECT_EQ(e[1].Method, 191);
    EXPECT_EQ(MethodName(191), "Hypered");
    EXPECT_EQ(e[1].DateTime, 0x5A216000u);
    EXPECT_EQ(a.reader.TotalPacked, 303);
}

}  // namespace
}  // namespace kx
