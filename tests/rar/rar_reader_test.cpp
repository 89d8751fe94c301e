// Writer and reader together: what is written reads back, and damage is caught, not followed.
#include "outside/rar/rar_reader.h"

#include <gtest/gtest.h>

#include "outside/rar/rar_scan.h"
#include "outside/rar/rar_writer.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar {
namespace {

using test::BuildArchive;
using test::SampleFiles;
using test::TestFile;
using test::ToBytes;

// Builds archives in memory, reads them back and checks both the contents and the status reported
// for damage. The usual path is BuildArchive to bytes, MemorySource over those bytes,
// ArchiveReader::Open to walk the blocks into Info, then Extract or Test on single items, so Open
// has to come first. Open's own status and Info().damage are separate results: a walk that breaks
// off halfway can still return Ok. Tests that damage an archive first locate a block in the sound
// bytes and then change bytes relative to its start. ZeroReader and HeadSink let the large-file
// test run without holding gigabytes in memory.
Bytes ExtractAll(ArchiveReader& reader, const ArchiveItem& item, RarStatus& status) {
    MemorySink sink;
    status = reader.Extract(item, sink);
    return sink.bytes;
}

// Offset of the n-th block of type `type` (counting from 0).
std::size_t FindBlock(const Bytes& archive, uint8_t type, int n = 0) {
    // Walks from block to block by End(), the same way a reader must. It returns 0 when a block
    // can't be read before the n-th match; real blocks start behind the signature, so callers can
    // take 0 as not found.
    MemorySource source(archive);
    uint64_t pos = FindMarker(source) + Signature.size();
    Bytes header;
    for (;;) {
        Block block;
        if (ReadBlockAt(source, pos, block, header) != RarStatus::Ok)
            return 0;
        // The && keeps n from counting down on blocks of other types. With n = 2 the first two
        // matches lower it to 0 and the third one returns.
        if (block.head.type == type && n-- == 0)
            return static_cast<std::size_t>(pos);
        pos = block.End();
    }
}

TEST(RarReader, ReadsBackEverythingTheWriterStored) {
    std::vector<TestFile> files = SampleFiles();
    ArchiveOptions options;
    options.methodLevel = 0;
    // Solid is set on the archive while level 0 stores the files, which is what makes the check of
    // the per-file solid bit below meaningful.
    options.mainFlags = MainFlag::Lock | MainFlag::Solid;
    options.comment = ToBytes("Archivkommentar\r\nZeile 2\r\n");
    Bytes archive = BuildArchive(files, options);
    MemorySource source(archive);
    ArchiveReader reader(source);
    ASSERT_EQ(reader.Open(), RarStatus::Ok);
    const ArchiveInfo& info = reader.Info();
    EXPECT_EQ(info.markerOffset, 0u);
    EXPECT_TRUE(info.IsLocked());
    EXPECT_TRUE(info.main.flags & MainFlag::Solid);
    EXPECT_TRUE(info.hasEnd);
    EXPECT_EQ(info.damage, RarStatus::Ok);
    EXPECT_EQ(info.comment, options.comment);
    ASSERT_EQ(info.items.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ArchiveItem& item = info.items[i];
        const TestFile& f = files[i];
        // Items must come back in the order they were added, since both lists are compared by the
        // same index.
        EXPECT_EQ(item.name, f.name);
        EXPECT_EQ(item.header.IsDirectory(), f.directory) << f.name;
        EXPECT_EQ(item.header.dosTime, f.dosTime) << f.name;
        EXPECT_EQ(item.header.unpSize, f.data.size()) << f.name;
        // Sample directories are given attribute 0, so the Directory bit expected here has to be
        // added by the writer.
        EXPECT_EQ(item.header.attr, f.directory ? (f.attr | DosAttr::Directory) : f.attr);
        EXPECT_EQ(item.header.method, MethodStored) << f.name;
        EXPECT_EQ(item.header.flags & FileFlag::Solid, 0) << "stored files carry no solid bit";
        EXPECT_EQ(item.comment, f.comment) << f.name;
        RarStatus status;
        EXPECT_EQ(ExtractAll(reader, item, status), f.data) << f.name;
        EXPECT_EQ(status, RarStatus::Ok) << f.name;
    }
}

TEST(RarWriter, EveryLevelNamesItsMethodAndReadsBack) {
    for (int level = 0; level <= 5; ++level) {
        ArchiveOptions options;
        options.methodLevel = level;
        // Flags this writer must not set are dropped: old comment, encrypted headers and
        // encryption version break readers; a volume flag without volumes would lie.
        options.mainFlags = MainFlag::OldComment | MainFlag::EncryptedHeaders |
                            MainFlag::EncryptVersion | MainFlag::Volume | MainFlag::Lock;
        Bytes archive = BuildArchive({{"A.TXT", ToBytes("aaaa"), false, 0, 0x20, {}}}, options);
        MemorySource source(archive);
        ArchiveReader reader(source);
        ASSERT_EQ(reader.Open(), RarStatus::Ok);
        // An exact comparison: Lock is the one requested flag that may survive, so a forgotten
        // mask for one of the other four fails here.
        EXPECT_EQ(reader.Info().main.flags, MainFlag::Lock);
        const ArchiveItem& item = reader.Info().items.at(0);
        // The method byte counts up with the level, so level 3 must read MethodStored + 3.
        EXPECT_EQ(item.header.method, MethodStored + level) << level;
        EXPECT_EQ(item.header.unpVer, 29) << level;
        // Only a stored entry has a predictable packed size, the 4 bytes of the input. For the
        // compressing levels just the round trip is checked.
        if (level == 0) {
            EXPECT_EQ(item.header.packSize, 4u);
        }
        RarStatus status;
        EXPECT_EQ(ExtractAll(reader, item, status), ToBytes("aaaa")) << level;
        EXPECT_EQ(status, RarStatus::Ok) << level;
    }
}

TEST(RarWriter, PatchesTheHeaderWhenTheSourceWasNotTheSizeAnnounced) {
    MemorySink sink;
    ArchiveWriter writer(sink, {});
    ASSERT_EQ(writer.Begin(), RarStatus::Ok);
    Bytes data = ToBytes("short");
    MemoryReader reader(data);
    // The announced size is 4000 but the reader delivers 5 bytes. The header is expected to carry
    // the 5 that were really read, and the entry still has to test clean after the correction.
    ASSERT_EQ(writer.AddFile({"F", 0, 0x20, {}}, reader, 4000), RarStatus::Ok);
    ASSERT_EQ(writer.Finish(), RarStatus::Ok);
    MemorySource source(sink.bytes);
    ArchiveReader archive(source);
    ASSERT_EQ(archive.Open(), RarStatus::Ok);
    ASSERT_EQ(archive.Info().items.size(), 1u);
    EXPECT_EQ(archive.Info().items[0].header.unpSize, 5u);
    EXPECT_EQ(archive.Test(archive.Info().items[0]), RarStatus::Ok);
    EXPECT_TRUE(archive.Info().hasEnd);
}

// An endless source of zero bytes, limited to `size`.
class ZeroReader : public ByteReader {
  public:
    explicit ZeroReader(uint64_t size) : left_(size) {}
    long Read(uint8_t* out, std::size_t count) override {
        // The minimum is taken in 64 bits because left_ can exceed what a 32-bit size_t holds. The
        // result is no larger than count, so the cast back loses nothing. Once left_ is 0 the call
        // returns 0, which ends the input.
        auto n = static_cast<std::size_t>(std::min<uint64_t>(left_, count));
        std::fill(out, out + n, 0);
        left_ -= n;
        return static_cast<long>(n);
    }

  private:
    uint64_t left_;
};

// Keeps the first bytes of an archive and only counts the rest.
class HeadSink : public ArchiveSink {
  public:
    bool Write(const uint8_t* data, std::size_t count) override {
        // Keeps at most the first 4096 bytes. With pos_ at 4000, a write of 500 bytes keeps 96,
        // and later writes keep none.
        std::size_t keep = std::min<uint64_t>(count, pos_ < 4096 ? 4096 - pos_ : 0);
        head.insert(head.end(), data, data + keep);
        // Counts the whole write, not just the kept part, because Position has to report the
        // offset in the full archive.
        pos_ += count;
        return true;
    }
    uint64_t Position() const override { return pos_; }
    bool PatchAt(uint64_t offset, const uint8_t* data, std::size_t count) override {
        // Only kept bytes can be patched; a range that reaches past them is refused before
        // anything is changed. The header of the first file lies well within the kept part.
        if (offset + count > head.size())
            return false;
        std::copy(data, data + count, head.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    Bytes head;

  private:
    uint64_t pos_ = 0;
};

TEST(RarWriter, WritesSixtyFourBitSizesForFilesOfFourGigabytesAndMore) {
    // The size is 4294967299. Cut to 32 bits it would be 3, so a lost upper half shows clearly in
    // the comparisons below.
    const uint64_t size = (4ull << 30) + 3;
    HeadSink sink;
    ArchiveOptions stored;
    stored.methodLevel = 0;
    ArchiveWriter writer(sink, stored);
    ASSERT_EQ(writer.Begin(), RarStatus::Ok);
    ZeroReader zeros(size);
    ASSERT_EQ(writer.AddFile({"BIG.BIN", 0, 0x20, {}}, zeros, size), RarStatus::Ok);
    // No archive comment was given, so the first file header follows the main header directly. Its
    // own length is the 16-bit field at offset 5.
    std::size_t at = Signature.size() + MainHeadSize;
    ByteView header(sink.head.data() + at, Get16(sink.head.data() + at + 5));
    FileHeader file;
    Block block;
    ASSERT_EQ(DecodeBlock(header, block), RarStatus::Ok);
    ASSERT_EQ(DecodeFileHeader(header, file), RarStatus::Ok);
    EXPECT_TRUE(file.flags & FileFlag::Large);
    EXPECT_EQ(file.packSize, size);
    EXPECT_EQ(file.unpSize, size);
    EXPECT_EQ(block.dataSize, size);
    // Finish has not been called, so the position is exactly signature, main header, file header
    // and data, with no end block to add.
    EXPECT_EQ(sink.Position(), at + header.size() + size);
}

TEST(RarReader, EveryTruncationIsReportedAndNothingIsReadPastTheEnd) {
    std::vector<TestFile> files = SampleFiles();
    files[3].data.resize(3000);  // every cut is tried: keep the archive small
    Bytes archive = BuildArchive(files, {});
    // Stops one short of the full length, so at least one byte of the end block is missing each
    // time and hasEnd must stay false.
    for (std::size_t n = 0; n < archive.size(); ++n) {
        Bytes cut(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(n));
        MemorySource source(cut);
        ArchiveReader reader(source);
        RarStatus status = reader.Open();
        // Signature and main header are the least that counts as an archive. From exactly that
        // length on, Open succeeds, at first with an empty item list.
        if (n < Signature.size() + MainHeadSize) {
            EXPECT_EQ(status, RarStatus::NotArchive) << n;
            continue;
        }
        ASSERT_EQ(status, RarStatus::Ok) << n;
        const ArchiveInfo& info = reader.Info();
        EXPECT_FALSE(info.hasEnd) << n;
        // The walk stops at the cut unless the cut falls exactly between two blocks.
        if (info.damage != RarStatus::Ok) {
            EXPECT_EQ(info.damage, RarStatus::Truncated) << n;
        }
        for (const ArchiveItem& item : info.items) {
            // An item may be listed only when its data is complete too. A file whose data is cut
            // must be missing from the list, which is why those that are listed must all test
            // clean.
            EXPECT_LE(item.block.End(), n);
            EXPECT_EQ(reader.Test(item), RarStatus::Ok) << n << " " << item.name;
        }
    }
}

TEST(RarReader, DamageStopsTheWalkAndKeepsWhatCameBefore) {
    const Bytes good = BuildArchive(SampleFiles(), {});
    struct Case {
        const char* what;
        uint8_t type;
        int index;
        // Counted from the start of the header: the CRC takes bytes 0 and 1, the type is at 2, the
        // flags start at 3 and the header size at 5.
        std::size_t offset;  // inside the block
        uint8_t value;
        // Recomputes the header CRC after the change, so that the check behind the CRC is the one
        // that fails. Reseal takes its length from the size field, so with a size of zero it would
        // cover no bytes.
        bool reseal;
        RarStatus damage;
        std::size_t itemsBefore;
    };
    // In the first row byte 20 of file header 2 changes without a new CRC: the walk stops there
    // and items 0 and 1 remain. Index and itemsBefore agree in each row because blocks are counted
    // from 0.
    const Case cases[] = {
        {"header CRC", BlockFile, 2, 20, 0x11, false, RarStatus::BadHeaderCrc, 2},
        {"pack size beyond the file", BlockFile, 3, 10, 0x7F, true, RarStatus::Truncated, 3},
        {"64-bit pack size", BlockFile, 3, 4, 0x83, true, RarStatus::Truncated, 3},
        {"header size below the minimum", BlockFile, 1, 5, 8, true, RarStatus::BadHeader, 1},
        {"header size of zero", BlockFile, 1, 5, 0, false, RarStatus::BadHeader, 1},
        {"name size beyond the header", BlockFile, 4, 26, 0xF0, true, RarStatus::BadHeader, 4},
        {"a second main header", BlockFile, 5, 2, BlockMain, true, RarStatus::BadHeader, 5},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        // The offset must be found before the byte is changed, since FindBlock would itself stop
        // at the damaged header.
        std::size_t at = FindBlock(bad, c.type, c.index);
        ASSERT_NE(at, 0u) << c.what;
        bad[at + c.offset] = c.value;
        if (c.reseal)
            test::Reseal(bad, at);
        MemorySource source(bad);
        ArchiveReader reader(source);
        // Damage behind a readable main header does not make Open fail; callers have to look at
        // Info().damage as well.
        ASSERT_EQ(reader.Open(), RarStatus::Ok) << c.what;
        EXPECT_EQ(reader.Info().damage, c.damage) << c.what;
        // The offset names the start of the block that could not be used, not the changed byte
        // inside it.
        EXPECT_EQ(reader.Info().damageOffset, at) << c.what;
        EXPECT_EQ(reader.Info().items.size(), c.itemsBefore) << c.what;
    }
}

TEST(RarReader, DataCrcAndUnsupportedEntriesAreReported) {
    Bytes archive = BuildArchive(SampleFiles(), {});
    std::size_t at = FindBlock(archive, BlockFile, 3);
    // Packed data begins right behind the header, so adding the header size gives its first byte.
    // The bit flipped 100 bytes further leaves the header CRC valid, and Open notices nothing.
    std::size_t dataAt = at + Get16(archive.data() + at + 5);
    archive[dataAt + 100] ^= 1;
    MemorySource source(archive);
    ArchiveReader reader(source);
    ASSERT_EQ(reader.Open(), RarStatus::Ok);
    EXPECT_EQ(reader.Test(reader.Info().items[3]), RarStatus::BadDataCrc);
    EXPECT_EQ(reader.Test(reader.Info().items[0]), RarStatus::Ok);

    struct Case {
        const char* what;
        uint16_t flags;
        uint8_t method;
        RarStatus status;
    };
    const Case cases[] = {
        {"encrypted", FileFlag::Password, MethodStored, RarStatus::Encrypted},
        {"a method beyond -m5", 0, 0x36, RarStatus::Unsupported},
        {"continued from another volume", FileFlag::SplitBefore, MethodStored,
         RarStatus::Unsupported},
    };
    for (const Case& c : cases) {
        // Works on a copy of a sound item while the archive bytes stay as they are. The expected
        // status can therefore come only from the flags and method in the item passed to Test.
        ArchiveItem item = reader.Info().items[0];
        item.header.flags |= c.flags;
        item.header.method = c.method;
        EXPECT_EQ(reader.Test(item), c.status) << c.what;
    }
}

TEST(RarReader, FindsTheArchiveBehindAnSfxStub) {
    Bytes archive = BuildArchive(SampleFiles(), {});
    // The stub carries a signature without a main header (as a program that knows the
    // marker would): it must be passed over.
    Bytes stub(0x10000 + archive.size(), 0x90);
    stub[0] = 'M';
    stub[1] = 'Z';
    std::copy(Signature.begin(), Signature.end(), stub.begin() + 0x200);
    std::copy(archive.begin(), archive.end(), stub.begin() + 0x10000);
    MemorySource source(stub);
    ArchiveReader reader(source);
    ASSERT_EQ(reader.Open(), RarStatus::Ok);
    // The signature at 0x200 is followed by filler instead of a main header, so the search has to
    // go on to 0x10000.
    EXPECT_EQ(reader.Info().markerOffset, 0x10000u);
    EXPECT_EQ(reader.Info().items.size(), SampleFiles().size());
    // Testing an entry shows that its data is also found at its place in the whole file, not
    // counted from the marker.
    EXPECT_EQ(reader.Test(reader.Info().items[3]), RarStatus::Ok);
}

TEST(RarReader, RefusesWhatItCannotWalk) {
    Bytes notRar = ToBytes("PK\x03\x04 this is no RAR archive at all");
    MemorySource plain(notRar);
    ArchiveReader reader(plain);
    EXPECT_EQ(reader.Open(), RarStatus::NotArchive);

    Bytes hidden = BuildArchive(SampleFiles(), {});
    // The byte at offset 3 of the main header is the low half of its flags. Without the new CRC
    // written next, the header would be rejected before the flag could matter.
    hidden[Signature.size() + 3] |= MainFlag::EncryptedHeaders;
    test::Reseal(hidden, Signature.size());
    MemorySource encrypted(hidden);
    ArchiveReader encryptedReader(encrypted);
    // Encrypted headers need the password before anything can be walked.
    EXPECT_EQ(encryptedReader.Open(), RarStatus::Encrypted);

    // Without an end block (old archives) everything before is still there.
    Bytes noEnd = BuildArchive(SampleFiles(), {});
    // The end block is the last thing written, so this cut falls exactly on a block boundary. Such
    // an ending is not damage; a cut inside a block gives Truncated.
    noEnd.resize(noEnd.size() - EndHeadSize);
    MemorySource source(noEnd);
    ArchiveReader noEndReader(source);
    ASSERT_EQ(noEndReader.Open(), RarStatus::Ok);
    EXPECT_EQ(noEndReader.Info().damage, RarStatus::Ok);
    EXPECT_EQ(noEndReader.Info().items.size(), SampleFiles().size());
}

}  // namespace
}  // namespace kx::rar
