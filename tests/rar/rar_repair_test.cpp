// Repair by scanning: intact files survive damage, sfx stubs and a lost marker.
#include "outside/rar/rar_repair.h"

#include <gtest/gtest.h>

#include "tests/rar/rar_test_util.h"

namespace kx::rar {
namespace {

using test::BuildArchive;
using test::SampleFiles;
using test::ToBytes;

// Damages archives built in memory, repairs them and reads the result back with ArchiveReader.
// Repair collects the report, the new bytes, the entry names and whether their data tests clean,
// so the tests can compare names with the sample list. Offsets for the damage come from
// NthFileHeader, which needs a readable archive and so runs before bytes are changed. A repaired
// archive must be complete in form even when some of its files are not.
struct Repaired {
    RepairReport report;
    Bytes archive;
    std::vector<std::string> names;  // what our reader finds in the result
    bool allTestOk = true;
};

Repaired Repair(const Bytes& damaged) {
    Repaired r;
    MemorySource source(damaged);
    MemorySink sink;
    r.report = RepairArchive(source, sink);
    r.archive = sink.bytes;
    // On failure names stays empty and allTestOk keeps its initial true, so callers have to check
    // the status first.
    if (r.report.status != RarStatus::Ok)
        return r;
    MemorySource again(r.archive);
    ArchiveReader reader(again);
    EXPECT_EQ(reader.Open(), RarStatus::Ok);
    EXPECT_EQ(reader.Info().damage, RarStatus::Ok);
    EXPECT_TRUE(reader.Info().hasEnd);
    // The result has to start with its marker whatever preceded the input, and the checks above
    // require a full walk up to an end block.
    EXPECT_EQ(reader.Info().markerOffset, 0u);
    for (const ArchiveItem& item : reader.Info().items) {
        r.names.push_back(item.name);
        if (reader.Test(item) != RarStatus::Ok)
            r.allTestOk = false;
    }
    return r;
}

std::vector<std::string> SampleNames() {
    std::vector<std::string> names;
    for (const auto& f : SampleFiles()) names.push_back(f.name);
    return names;
}

std::size_t NthFileHeader(const Bytes& archive, int n) {
    MemorySource source(archive);
    ArchiveReader reader(source);
    EXPECT_EQ(reader.Open(), RarStatus::Ok);
    // The position counts all entries, directories included. A number beyond the list throws from
    // at() instead of giving a wrong offset.
    return static_cast<std::size_t>(
        reader.Info().items.at(static_cast<std::size_t>(n)).block.offset);
}

TEST(RarRepair, AnIntactArchiveComesOutTheSame) {
    ArchiveOptions options;
    options.mainFlags = MainFlag::Lock;
    options.comment = ToBytes("bleibt erhalten");
    Bytes archive = BuildArchive(SampleFiles(), options);
    Repaired r = Repair(archive);
    ASSERT_EQ(r.report.status, RarStatus::Ok);
    // Byte for byte the same, so the lock flag, the archive comment and the original headers must
    // all be carried over.
    EXPECT_EQ(r.archive, archive);
    EXPECT_EQ(r.report.itemsCopied, SampleFiles().size());
    EXPECT_EQ(r.report.bytesSkipped, 0u);
    EXPECT_FALSE(r.report.mainHeaderRebuilt);
}

TEST(RarRepair, StepsOverADamagedHeaderToTheNextIntactOne) {
    Bytes archive = BuildArchive(SampleFiles(), {});
    std::size_t at = NthFileHeader(archive, 2);
    ASSERT_NE(at, 0u);
    // Twelve bytes cover the CRC, type, flags and header size. The length needed to reach the next
    // block is lost with them, so the following header has to be found by scanning.
    for (std::size_t i = 0; i < 12; ++i) archive[at + i] = 0xEE;
    Repaired r = Repair(archive);
    ASSERT_EQ(r.report.status, RarStatus::Ok);
    std::vector<std::string> expected = SampleNames();
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(r.names, expected);
    EXPECT_TRUE(r.allTestOk);
    EXPECT_GT(r.report.bytesSkipped, 0u);
}

TEST(RarRepair, CopiesFilesWithBadDataAndNamesThem) {
    Bytes archive = BuildArchive(SampleFiles(), {});
    std::size_t at = NthFileHeader(archive, 3);
    // Hits packed data 10 bytes behind the header. The header stays valid, so the entry is still
    // copied and its name appears in damagedItems.
    archive[at + Get16(archive.data() + at + 5) + 10] ^= 0xFF;
    Repaired r = Repair(archive);
    ASSERT_EQ(r.report.status, RarStatus::Ok);
    EXPECT_EQ(r.names, SampleNames());
    EXPECT_FALSE(r.allTestOk);
    EXPECT_EQ(r.report.damagedItems, std::vector<std::string>{SampleFiles()[3].name});
}

TEST(RarRepair, DropsTheSfxStubAndTheRecoveryRecord) {
    MemorySink sink;
    ArchiveWriter writer(sink, {});
    ASSERT_EQ(writer.Begin(), RarStatus::Ok);
    Bytes data = ToBytes("inhalt");
    MemoryReader reader(data);
    ASSERT_EQ(writer.AddFile({"A.TXT", 0, 0x20, {}}, reader, data.size()), RarStatus::Ok);
    // A recovery record as a service block before the end block.
    FileHeader rr;
    rr.type = BlockNewSub;
    rr.rawName = ToBytes("RR");
    // Both sizes announce the 16 data bytes appended below; the walk relies on packSize to reach
    // the end block.
    rr.packSize = rr.unpSize = 16;
    Bytes block = EncodeFileHeader(rr);
    block.resize(block.size() + 16, 0xAB);
    // Goes straight to the sink, past the writer. It has to happen between AddFile and Finish to
    // land between the file and the end block.
    ASSERT_TRUE(sink.Write(block.data(), block.size()));
    ASSERT_EQ(writer.Finish(), RarStatus::Ok);
    Bytes sfx(0x10000 + sink.bytes.size(), 0);
    sfx[0] = 'M';
    sfx[1] = 'Z';
    std::copy(sink.bytes.begin(), sink.bytes.end(), sfx.begin() + 0x10000);
    Repaired r = Repair(sfx);
    ASSERT_EQ(r.report.status, RarStatus::Ok);
    EXPECT_EQ(r.report.markerOffset, 0x10000u);
    EXPECT_EQ(r.report.blocksDropped, 1u);
    EXPECT_EQ(r.names, std::vector<std::string>{"A.TXT"});
    EXPECT_TRUE(std::equal(Signature.begin(), Signature.end(), r.archive.begin()));
}

TEST(RarRepair, RebuildsALostMarkerAndMainHeader) {
    Bytes archive = BuildArchive(SampleFiles(), {});
    // Clears all that marks the start of an archive but leaves the file headers alone, which a
    // scan can still recognise.
    for (std::size_t i = 0; i < Signature.size() + MainHeadSize; ++i) archive[i] = 0;
    Repaired r = Repair(archive);
    ASSERT_EQ(r.report.status, RarStatus::Ok);
    EXPECT_TRUE(r.report.mainHeaderRebuilt);
    EXPECT_EQ(r.names, SampleNames());
    EXPECT_TRUE(r.allTestOk);

    // Without a single intact header there is nothing to rebuild from, so repair must not produce
    // an archive.
    Bytes garbage = test::Pattern(5000, 9);
    EXPECT_EQ(Repair(garbage).report.status, RarStatus::NotArchive);
}

TEST(RarRepair, ATruncatedLastFileIsLeftOut) {
    Bytes archive = BuildArchive(SampleFiles(), {});
    std::size_t at = NthFileHeader(archive, 5);
    // Leaves 60 bytes of the sixth and last entry and no end block. The five entries before it
    // survive, and repair must supply a new end block.
    archive.resize(at + 60);
    Repaired r = Repair(archive);
    ASSERT_EQ(r.report.status, RarStatus::Ok);
    std::vector<std::string> expected = SampleNames();
    expected.pop_back();
    EXPECT_EQ(r.names, expected);
}

}  // namespace
}  // namespace kx::rar
