// LZH headers the tools do not write (methods -lh1- to -lh4-, -lz?-, long level-2 headers)
// and ZOO directories. Fixtures: fixture_builder after the formats' layouts; the ZOO one is
// also read by lsar in peer_check_test.
#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "tests/archive/fixture_builder.h"
#include "tests/archive/test_support.h"

namespace kx {
namespace {

using fixtures::Bytes;
using fixtures::LzhMember;
using fixtures::Member;
using fixtures::ZooMember;
using testing::Dos;
using testing::MemoryArchive;

const Member ReadMe{"README.TXT", "read me first\r\n"};
const Member Data{"DATA.BIN", std::string(300, 'D')};

TEST(LzhReader, MethodCodes) {
    struct Case {
        const char* method;
        uint8_t code;
        const char* text;
    } cases[] = {
        {"-lh0-", 200, "Stored"},    {"-lh1-", 201, "LZHuffman"}, {"-lh2-", 204, "LZH -lh2-"},
        {"-lh3-", 205, "LZH -lh3-"}, {"-lh4-", 206, "LZH -lh4-"}, {"-lh5-", 207, "LZH -lh5-"},
        {"-lh6-", 249, "LZS -lz?-"}, {"-lhd-", 249, "LZS -lz?-"}, {"-lz0-", 230, "LZS -lz0-"},
        {"-lz3-", 233, "LZS -lz3-"}, {"-lz4-", 202, "LZS -lz4-"}, {"-lz5-", 203, "LZS -lz5-"},
        {"-lzs-", 249, "LZS -lz?-"},
    };
    for (const auto& c : cases) {
        MemoryArchive a("T.LZH", fixtures::MakeLzh({{ReadMe, c.method}, {Data, c.method}}));
        auto e = a.OpenAndReadAll();
        ASSERT_EQ(e.size(), 2u) << c.method;
        EXPECT_EQ(e[0].Method, c.code) << c.method;
        EXPECT_EQ(MethodName(e[0].Method), c.text) << c.method;
    }
}

TEST(LzhReader, ForeignMethodFieldsEndTheListing) {
    // "-pm0-" has the closing dash but neither "h" nor "z" as third character.
    Bytes lzh = fixtures::MakeLzh({{ReadMe, "-lh0-"}, {Data, "-pm0-"}});
    MemoryArchive a("T.LZH", lzh);
    EXPECT_EQ(a.OpenAndReadAll().size(), 1u);
}

TEST(LzhReader, LevelZeroPathKeepsItsBackslash) {
    LzhMember m{{"file.txt", "abc"}, "-lh0-", 0, "dir\\sub\\"};
    m.file.dosDate = Dos(1999, 12, 31) >> 16;
    m.file.dosTime = Dos(1999, 12, 31, 23, 59, 58) & 0xFFFF;
    MemoryArchive a("T.LZH", fixtures::MakeLzh({m}));
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].Path.view(), "DIR\\SUB\\");
    EXPECT_EQ(e[0].Name.view(), "FILE.TXT");
    EXPECT_EQ(e[0].DateTime, Dos(1999, 12, 31, 23, 59, 58));
    EXPECT_EQ(e[0].Attr, 0x20);
    EXPECT_EQ(e[0].HeaderLen, 22u + 16u + 2u + 3u);
}

TEST(LzhReader, LevelTwoFindsNameAndDirectoryByType) {
    LzhMember m{{"Mixed.Case", "abc"}, "-lh5-", 2, "src\\lib"};
    m.unixTime = 946684800;  // 2000-01-01 00:00:00 UTC
    MemoryArchive a("T.LZH", fixtures::MakeLzh({m, {Data, "-lh0-", 2}}));
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].Name.view(), "Mixed.Case");  // level 2 keeps the stored case
    EXPECT_EQ(e[0].Path.view(), "src\\lib");
    EXPECT_EQ(e[0].DateTime, Dos(2000, 1, 1));
    EXPECT_EQ(e[1].Name.view(), "DATA.BIN");
    EXPECT_EQ(e[1].Path.view(), "");
    EXPECT_EQ(e[1].HeaderPos, e[0].HeaderPos + e[0].HeaderLen);
}

TEST(LzhReader, LevelTwoHeaderLongerThan255Bytes) {
    // A 280-character directory makes the header about 320 bytes; its whole 16-bit size leads
    // to the next header (the low byte alone would land inside the first member).
    LzhMember deep{ReadMe, "-lh0-", 2, std::string(280, 'd')};
    MemoryArchive a("T.LZH", fixtures::MakeLzh({deep, {Data, "-lh0-", 2}}));
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_GT(e[0].HeaderLen, 255u + 15u);
    EXPECT_EQ(e[0].Path.view(), std::string(80, 'd'));
    EXPECT_EQ(e[1].Name.view(), "DATA.BIN");
}

TEST(LzhReader, TruncatedArchiveKeepsWhatWasRead) {
    Bytes lzh = fixtures::MakeLzh({{ReadMe}, {Data}});
    lzh.resize(lzh.size() - 310);  // into the second header
    MemoryArchive a("T.LZH", lzh);
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(a.reader.TotalOrig, 15);
}

TEST(ZooReader, NamesDirectoriesAndComments) {
    MemoryArchive a(
        "T.ZOO", fixtures::MakeZoo({{ReadMe, "readme.first.text", "src/lib", 0, false, "a comment"},
                                    {Data, "", "SRC\\DOS", 1},
                                    {Data, "", "VMS.DIR", 3},
                                    {Data, "", "", 0, true},
                                    {ReadMe, "", "", 0, true, "", 1}}));
    auto e = a.OpenAndReadAll();
    // The closing null entry is not returned.
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].Name.view(), "README.FIRST");  // the long name, cut to 12
    EXPECT_EQ(e[0].Path.view(), "SRC/LIB/");      // Unix: a closing "/" is added
    EXPECT_EQ(e[0].Comment.view(), "a comment");
    EXPECT_EQ(e[0].Method, 100);
    EXPECT_EQ(e[0].DateTime, 0x5A216000u);
    EXPECT_EQ(e[1].Name.view(), "DATA.BIN");
    EXPECT_EQ(e[1].Path.view(), "SRC\\DOS/");  // system ids 0 to 2 close with "/"
    EXPECT_EQ(e[2].Path.view(), "VMS.DIR");    // others do not
    e.erase(e.begin() + 2);
    EXPECT_EQ(e[2].Method, 150);
    EXPECT_EQ(MethodName(e[2].Method), "-- ??? --");
    EXPECT_EQ(e[3].Method, 151);
    EXPECT_EQ(MethodName(e[3].Method), "ZOO-Deleted");
    EXPECT_EQ(e[1].HeaderPos, e[0].HeaderPos + e[0].HeaderLen);
    EXPECT_EQ(a.reader.TotalOrig, 15 + 300 + 300 + 300 + 15);
}

TEST(ZooReader, BrokenChains) {
    Bytes zoo = fixtures::MakeZoo({{ReadMe}, {Data}});
    // Point the second entry's next offset back at the first entry.
    uint32_t first = zoo[24] | zoo[25] << 8;
    uint32_t second = zoo[first + 6] | zoo[first + 7] << 8;
    zoo[second + 6] = static_cast<uint8_t>(first);
    zoo[second + 7] = static_cast<uint8_t>(first >> 8);
    MemoryArchive cyclic("C.ZOO", zoo);
    EXPECT_EQ(cyclic.OpenAndReadAll().size(), 2u);

    // A first-entry offset that points at no directory entry lists nothing.
    Bytes bad = fixtures::MakeZoo({{ReadMe}});
    bad[24] = 0x01;
    MemoryArchive wrong("W.ZOO", bad);
    EXPECT_TRUE(wrong.OpenAndReadAll().empty());
}

}  // namespace
}  // namespace kx
