// The opener's extension rules and window scan, and the ARC/PAK and ZIP readers on headers
// the tools do not write (old stored form, PAK records, hostile sizes). Fixtures are built by
// fixture_builder after the formats' layouts.
#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "tests/archive/fixture_builder.h"
#include "tests/archive/test_support.h"

namespace kx {
namespace {

using fixtures::Bytes;
using fixtures::ByteWriter;
using fixtures::Member;
using testing::MemoryArchive;

const Member ReadMe{"README.TXT", "read me first\r\n"};
const Member Data{"DATA.BIN", std::string(300, 'D')};

Bytes Padded(size_t offset, const Bytes& archive, uint8_t filler = 0x00) {
    Bytes out(offset, filler);
    out.insert(out.end(), archive.begin(), archive.end());
    return out;
}

// An end record padded with zeros to the given size.
Bytes MinimalZip(size_t sizeBytes = 30) {
    ByteWriter w;
    w.Text("PK").U8(5).U8(6);
    while (w.size() < sizeBytes) w.U8(0);
    return w.bytes();
}

struct OpenCase {
    const char* name;
    Bytes bytes;
    ReaderOptions options;
    bool opens;
    ReaderKind kind;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name << ", " << c.bytes.size() << " bytes";
}

class OpenerRules : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenerRules, ExtensionsOptionsAndScan) {
    const OpenCase& c = GetParam();
    MemoryArchive a(c.name, c.bytes, c.options);
    EXPECT_EQ(a.Open(), c.opens) << c.name;
    EXPECT_EQ(a.reader.Kind, c.opens ? c.kind : ReaderKind::None) << c.name;
    if (c.opens) {
        EXPECT_EQ(a.reader.File->Tell(), 0u) << "left at the file start";
    }
}

const ReaderOptions Plain{};
const ReaderOptions Deep{true, false, false, true};
const ReaderOptions Any{false, true, false, true};
const ReaderOptions DeepAny{true, true, false, true};
const ReaderOptions NoLbr{false, false, true, true};

INSTANTIATE_TEST_SUITE_P(
    Table, OpenerRules,
    ::testing::Values(
        OpenCase{"A.ZIP", Padded(0, MinimalZip()), Plain, true, ReaderKind::Zip},
        OpenCase{"a.zip", Padded(0, MinimalZip()), Plain, true, ReaderKind::Zip},
        OpenCase{"A.TXT", Padded(0, MinimalZip()), Plain, false, ReaderKind::None},
        OpenCase{"A.TXT", Padded(0, MinimalZip()), Any, true, ReaderKind::Zip},
        OpenCase{"A.EXE", Padded(0, MinimalZip()), Any, false, ReaderKind::None},
        OpenCase{"A.EXE", Padded(0, MinimalZip()), Deep, true, ReaderKind::Zip},
        OpenCase{"A.COM", Padded(0, MinimalZip()), Plain, false, ReaderKind::None},
        OpenCase{"DIR.ZIP\\ARCHIVE", Padded(0, MinimalZip()), Plain, false, ReaderKind::None},
        OpenCase{"A.ZIPPED", Padded(0, MinimalZip()), Plain, true, ReaderKind::Zip},
        // 25 bytes are too few for any directory; 26 are enough.
        OpenCase{"S.ZIP", MinimalZip(25), Plain, false, ReaderKind::None},
        OpenCase{"S.ZIP", MinimalZip(26), Plain, true, ReaderKind::Zip},
        OpenCase{"A.DWC", Bytes{1, 2, 3}, Plain, true, ReaderKind::Dwc},
        OpenCase{"A.LBR", Bytes{}, Plain, true, ReaderKind::Lbr},
        OpenCase{"A.LBR", Bytes{}, NoLbr, false, ReaderKind::None},
        // Windows: one of 4096 positions (the 4097th is the next window's first), five with
        // DeepScan, so a header at 20480 is the last one found.
        OpenCase{"W.ZIP", Padded(4096, MinimalZip()), Plain, true, ReaderKind::Zip},
        OpenCase{"W.ZIP", Padded(4097, MinimalZip()), Plain, false, ReaderKind::None},
        OpenCase{"W.EXE", Padded(20480, MinimalZip()), Deep, true, ReaderKind::Zip},
        OpenCase{"W.EXE", Padded(20481, MinimalZip()), Deep, false, ReaderKind::None},
        // A window that reads nothing fails the opening even when deep scanning goes on.
        OpenCase{"W.EXE", Padded(26, Bytes{}), Deep, false, ReaderKind::None},
        // ZOO and MD only at offset 0.
        OpenCase{"Z.ZOO", fixtures::MakeZoo({{ReadMe}}), Plain, true, ReaderKind::Zoo},
        OpenCase{"Z.ZOO", Padded(1, fixtures::MakeZoo({{ReadMe}})), Plain, false, ReaderKind::None},
        OpenCase{"M.MD", fixtures::MakeMd({{ReadMe}}), Plain, true, ReaderKind::Md},
        OpenCase{"M.MD", Padded(3, fixtures::MakeMd({{ReadMe}})), Plain, false, ReaderKind::None},
        OpenCase{"A.ARC", Padded(7, fixtures::MakeArc({ReadMe}, {2}), 'x'), Plain, true,
                 ReaderKind::Arc},
        OpenCase{"A.ARJ", fixtures::MakeArj({{ReadMe}}), Plain, true, ReaderKind::Arj},
        OpenCase{"A.HYP", fixtures::MakeHyp({{ReadMe}}), Plain, true, ReaderKind::Hyp},
        OpenCase{"A.LZH", fixtures::MakeLzh({{ReadMe}}), Plain, true, ReaderKind::Lzh},
        OpenCase{"A.TXT", Bytes(5000, 'x'), DeepAny, false, ReaderKind::None}));

// Fills a LZH level-0 header at offset 3 of a 200-byte file and asks the scan about it.
struct LzhScanCase {
    const char* what;
    std::string name;
    uint32_t packed;
    uint32_t unpacked;
    uint8_t level;
    bool found;
};

TEST(OpenArchive, LzhCandidatePlausibility) {
    const LzhScanCase cases[] = {
        {"plain", "A.TXT", 10, 20, 0, true},
        {"directory part is dropped", "SUB/A.TXT", 10, 20, 0, true},
        {"a blank is no name character", "A B.TXT", 10, 20, 0, false},
        {"name ends in a separator", "SUB\\", 10, 20, 0, false},
        {"packed beyond the file", "A.TXT", 200, 300, 0, false},
        {"unpacked below packed", "A.TXT", 20, 10, 0, false},
        {"level 1 packed sizes count extended headers", "A.TXT", 30, 20, 1, true},
        {"negative unpacked", "A.TXT", 10, 0x80000000u, 0, false},
        {"level 2 needs no test", "A B", 0xFFFFFFFFu, 0, 2, true},
        {"80-character name", std::string(80, 'N'), 10, 20, 0, false},
    };
    for (const LzhScanCase& c : cases) {
        ByteWriter w;
        w.Zeros(3).U8(0).U8(0).Text("-lh5-").U32(c.packed).U32(c.unpacked).U32(0).U8(0x20);
        w.U8(c.level).U8(static_cast<uint32_t>(c.name.size())).Text(c.name);
        while (w.size() < 200) w.U8(0);
        MemoryArchive a("A.LZH", w.bytes());
        EXPECT_EQ(a.Open(), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(a.reader.ReadPosition, 3u) << c.what;
        }
    }
}

TEST(OpenArchive, ArjAndHypCandidates) {
    struct Case {
        const char* what;
        uint8_t firstHeaderSize;
        uint8_t fileType;
        bool found;
    } cases[] = {{"old 30-byte first header", 30, 2, true},
                 {"34-byte main header", 34, 2, true},
                 {"46-byte file header", 46, 0, true},
                 {"47 is no ARJ header", 47, 2, false},
                 {"file type 3 is not tested for", 30, 3, false}};
    for (const Case& c : cases) {
        ByteWriter w;
        w.U8(0x60).U8(0xEA).U16(40).U8(c.firstHeaderSize).U8(11).U8(1).U8(2).U8(0).U8(0);
        w.U8(c.fileType).Zeros(60);
        MemoryArchive a("A.ARJ", w.bytes());
        EXPECT_EQ(a.Open(), c.found) << c.what;
    }
    // HYP: packed may not exceed unpacked.
    ByteWriter hyp;
    hyp.U8(0x1A).Text("HP").U8(0).U32(50).U32(40).Zeros(40);
    MemoryArchive a("A.HYP", hyp.bytes());
    EXPECT_FALSE(a.Open());
}

TEST(ArcReader, EntriesAndTheOldStoredForm) {
    MemoryArchive a("T.ARC", fixtures::MakeArc({ReadMe, Data, ReadMe}, {8, 1, 3}));
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].Name.view(), "README.TXT");
    EXPECT_EQ(MethodName(e[0].Method), "Crunched");
    EXPECT_EQ(e[0].HeaderLen, 29u + 15u);
    // Method 1: shown as stored, unpacked = packed, and its header has no unpacked size, so
    // it is 25 bytes long (arc and lsar read such archives the same way).
    EXPECT_EQ(e[1].Method, 2);
    EXPECT_EQ(e[1].OrigSize, 300);
    EXPECT_EQ(e[1].HeaderLen, 25u + 300u);
    EXPECT_EQ(e[2].HeaderPos, e[1].HeaderPos + 325u);
    EXPECT_EQ(MethodName(e[2].Method), "Packed");
    EXPECT_EQ(e[0].DateTime, 0x5A216000u);
    EXPECT_EQ(a.reader.TotalOrig, 330);
}

TEST(ArcReader, PakExtensionRecords) {
    std::string longComment(300, 'c');
    MemoryArchive a("T.PAK", fixtures::MakeArc({ReadMe}, {11},
                                               {{1, 0, longComment},
                                                {1, 1, "file comment"},
                                                {2, 0, "DIR\\"},
                                                {3, 0, "signature"},
                                                {4, 0, "ecc"},
                                                {9, 0, "future"}}));
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(MethodName(e[0].Method), "Distilled");
    EXPECT_EQ(e[1].Method, 45);
    EXPECT_EQ(e[1].Comment.view(), std::string(255, 'c'));  // cut; the rest is skipped
    EXPECT_EQ(e[1].HeaderLen, 308u);
    EXPECT_EQ(e[2].Method, 46);
    EXPECT_EQ(e[2].Comment.view(), "file comment");
    EXPECT_EQ(e[3].Method, 47);
    EXPECT_EQ(e[4].Method, 48);
    EXPECT_EQ(e[4].Comment.view(), "PAK security enveloppe");
    EXPECT_EQ(e[5].Method, 49);
    EXPECT_EQ(e[5].Comment.view(), "PAK error correction codes");
    EXPECT_EQ(MethodName(e[6].Method), "-- ??? --");
    // Records change no totals and sit right behind each other.
    EXPECT_EQ(a.reader.TotalOrig, 15);
    EXPECT_EQ(e[2].HeaderPos, e[1].HeaderPos + e[1].HeaderLen);
}

TEST(ArcReader, HostileSizesEndTheWalk) {
    // Packed -29 would point the next header at this one again.
    Bytes arc = fixtures::MakeArc({ReadMe, ReadMe}, {2, 2});
    arc[15] = 0xE3;
    arc[16] = arc[17] = arc[18] = 0xFF;
    MemoryArchive a("T.ARC", arc, {false, true, false, true});
    // The scan refuses a negative size, so the walk starts at the second header; read the
    // whole file as ARC from 0 instead.
    ASSERT_TRUE(a.Open());
    a.reader.ReadPosition = 0;
    auto e = testing::ReadAll(a.reader);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].PackedSize, -29);
}

TEST(ZipReader, CentralVolumeLabelAndTruncation) {
    ByteWriter w;
    // Central header of a volume label (external attributes bit 3), then a cut end record.
    w.Text("PK").U8(1).U8(2).U16(20).U16(20).U16(0).U16(0).U16(0).U16(0).U32(0).U32(0).U32(0);
    w.U16(5).U16(0).U16(0).U16(0).U16(0).U32(0x08).U32(0).Text("LABEL");
    w.Text("PK").U8(5).U8(6).Zeros(10);
    MemoryArchive a("V.ZIP", w.bytes());
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].Method, 98);
    EXPECT_EQ(MethodName(98), "ZIP Volume Label");
    EXPECT_EQ(e[0].Attr, 0x08);
    EXPECT_EQ(e[0].Name.view(), "LABEL");
}

// A member of 5 GiB: both header sizes FFFFFFFF, the real ones in the ZIP64 field; the
// directory found through the ZIP64 end record.
TEST(ZipReader, Zip64SizesAndEndRecords) {
    const uint64_t big = 5ull << 30;
    ByteWriter w;
    auto zip64Extra = [&](ByteWriter& to) {
        to.U16(1).U16(16).U32(static_cast<uint32_t>(big)).U32(static_cast<uint32_t>(big >> 32));
        to.U32(100).U32(0);
    };
    w.Text("PK").U8(3).U8(4).U16(45).U16(0).U16(8).U16(0x6000).U16(0x5A21).U32(0);
    w.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(7).U16(20).Text("BIG.BIN");
    zip64Extra(w);
    w.Zeros(100);
    size_t second = w.size();
    w.Text("PK").U8(3).U8(4).U16(10).U16(0).U16(0).U16(0x6000).U16(0x5A21).U32(0);
    w.U32(3).U32(3).U16(5).U16(0).Text("B.TXT").Text("abc");
    size_t dir = w.size();
    w.Text("PK").U8(1).U8(2).U16(45).U16(45).U16(0).U16(8).U16(0x6000).U16(0x5A21).U32(0);
    w.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(7).U16(20).U16(0).U16(0).U16(0).U32(0).U32(0);
    w.Text("BIG.BIN");
    zip64Extra(w);
    w.Text("PK").U8(1).U8(2).U16(10).U16(10).U16(0).U16(0).U16(0x6000).U16(0x5A21).U32(0);
    w.U32(3).U32(3).U16(5).U16(0).U16(0).U16(0).U16(0).U32(0).U32(static_cast<uint32_t>(second));
    w.Text("B.TXT");
    size_t zip64End = w.size();
    w.Text("PK").U8(6).U8(6).U32(44).U32(0).U16(45).U16(45).U32(0).U32(0);
    w.U32(2).U32(0).U32(2).U32(0).U32(static_cast<uint32_t>(zip64End - dir)).U32(0);
    w.U32(static_cast<uint32_t>(dir)).U32(0);
    w.Text("PK").U8(6).U8(7).U32(0).U32(static_cast<uint32_t>(zip64End)).U32(0).U32(1);
    w.Text("PK").U8(5).U8(6).U16(0).U16(0).U16(0xFFFF).U16(0xFFFF).U32(0xFFFFFFFF);
    w.U32(0xFFFFFFFF).U16(0);

    MemoryArchive a("BIG.ZIP", w.bytes());
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].Name.view(), "BIG.BIN");
    EXPECT_EQ(e[0].OrigSize, static_cast<int64_t>(big));
    EXPECT_EQ(e[0].PackedSize, 100);
    EXPECT_EQ(e[0].HeaderLen, second);
    EXPECT_EQ(e[1].Name.view(), "B.TXT");
    EXPECT_EQ(e[2].OrigSize, static_cast<int64_t>(big));
    EXPECT_EQ(e[2].PackedSize, 100);
    EXPECT_TRUE(e[2].Central);
    EXPECT_EQ(e[3].OrigSize, 3);
    EXPECT_EQ(e[4].Method, 99);
    EXPECT_EQ(a.reader.TotalOrig, static_cast<int64_t>(big) + 3);
    EXPECT_EQ(a.reader.TotalPacked, 103);
}

// ZIP64 sizes no file can have: the entry is delivered, the totals stop at their largest
// value, and the walk ends instead of wrapping around.
TEST(ZipReader, HostileZip64SizesEndTheWalk) {
    ByteWriter w;
    for (int i = 0; i < 2; ++i) {
        w.Text("PK").U8(3).U8(4).U16(45).U16(0).U16(0).U16(0x6000).U16(0x5A21).U32(0);
        w.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(1).U16(20).Text("X");
        w.U16(1).U16(16).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0x7FFFFFFF);
    }
    MemoryArchive a("BAD.ZIP", w.bytes());
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].OrigSize, INT64_MAX);
    EXPECT_EQ(e[0].PackedSize, INT64_MAX);
    EXPECT_EQ(a.reader.TotalPacked, INT64_MAX);
}

// Written as a stream behind a program: local sizes 0, descriptors with and without their
// signature, central offsets counted from the archive's own start.
TEST(ZipReader, StreamedEntriesTakeTheirSizesFromTheCentralDirectory) {
    ByteWriter w;
    auto local = [&](const std::string& name) {
        w.Text("PK").U8(3).U8(4).U16(20).U16(8).U16(0).U16(0x6000).U16(0x5A21).U32(0);
        w.U32(0).U32(0).U16(static_cast<uint32_t>(name.size())).U16(0).Text(name);
    };
    local("ONE.TXT");
    w.Text("hello").U32(0).U32(5).U32(5);  // descriptor without its signature
    size_t second = w.size();
    local("TWO.TXT");
    w.Text("hi!").Text("PK").U8(7).U8(8).U32(0).U32(3).U32(3);
    size_t dir = w.size();
    auto central = [&](const std::string& name, uint32_t size, size_t offset) {
        w.Text("PK").U8(1).U8(2).U16(20).U16(20).U16(8).U16(0).U16(0x6000).U16(0x5A21).U32(0);
        w.U32(size).U32(size).U16(static_cast<uint32_t>(name.size())).U16(0).U16(0).U16(0);
        w.U16(0).U32(0).U32(static_cast<uint32_t>(offset)).Text(name);
    };
    central("ONE.TXT", 5, 0);
    central("TWO.TXT", 3, second);
    size_t dirSize = w.size() - dir;
    w.Text("PK").U8(5).U8(6).U16(0).U16(0).U16(2).U16(2).U32(static_cast<uint32_t>(dirSize));
    w.U32(static_cast<uint32_t>(dir)).U16(0);
    fixtures::Bytes sfx = fixtures::MakeMzStub(2000);
    sfx.insert(sfx.end(), w.bytes().begin(), w.bytes().end());

    MemoryArchive a("STREAM.EXE", sfx, {true, true, false, true});
    auto e = a.OpenAndReadAll();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].Name.view(), "ONE.TXT");
    EXPECT_EQ(e[0].OrigSize, 5);
    EXPECT_EQ(e[0].PackedSize, 5);
    EXPECT_EQ(e[0].HeaderLen, second);
    EXPECT_EQ(e[1].Name.view(), "TWO.TXT");
    EXPECT_EQ(e[1].OrigSize, 3);
    EXPECT_EQ(e[1].HeaderPos, 2000 + second);
    EXPECT_TRUE(e[2].Central && e[3].Central);
    EXPECT_EQ(e[4].Method, 99);
    EXPECT_EQ(a.reader.TotalOrig, 8);
}

}  // namespace
}  // namespace kx
