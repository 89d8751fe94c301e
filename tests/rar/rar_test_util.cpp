// Archive builders for the container tests.
#include "tests/rar/rar_test_util.h"

#include <gtest/gtest.h>

#include "outside/rar/rar_dostime.h"

namespace kx::rar::test {

// Builds the input shared by the container tests: repeatable contents, a fixed set of sample files
// and whole archives in memory. BuildArchive passes a file list through ArchiveWriter into a
// MemorySink and returns the bytes; Reseal then repairs a header's CRC after a test has edited it.
Bytes ToBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
    return PackDosTime({year, month, day, hour, minute, second});
}

Bytes Pattern(std::size_t size, uint8_t seed) {
    Bytes out(size);
    // Adding 1 keeps seed 0 from starting at zero, and the unsigned sum does not wrap at seed 255.
    uint32_t x = 0x9E3779B9u * (seed + 1u);
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after very few steps.
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

Bytes BuildArchive(const std::vector<TestFile>& files, const ArchiveOptions& options) {
    MemorySink sink;
    ArchiveWriter writer(sink, options);
    EXPECT_EQ(writer.Begin(), RarStatus::Ok);
    for (const TestFile& f : files) {
        NewEntry entry{f.name, f.dosTime, f.attr, f.comment};
        // Directories are written without contents; a data field set on one is ignored.
        if (f.directory) {
            EXPECT_EQ(writer.AddDirectory(entry), RarStatus::Ok) << f.name;
        } else {
            MemoryReader reader(f.data);
            EXPECT_EQ(writer.AddFile(entry, reader, f.data.size()), RarStatus::Ok) << f.name;
        }
    }
    EXPECT_EQ(writer.Finish(), RarStatus::Ok);
    return sink.bytes;
}

// Tests address these entries by position, so their order matters: entry 3 is the large file and
// entry 5 the last one.
std::vector<TestFile> SampleFiles() {
    const uint32_t t1 = DosTime(1995, 3, 5, 14, 7, 30);
    // DOS times count in steps of two seconds, so the even seconds used here survive packing.
    const uint32_t t2 = DosTime(2024, 12, 24, 23, 59, 58);
    return {
        {"README.TXT", ToBytes("Kollix test archive\r\n"), false, t1, DosAttr::Archive,
         ToBytes("Kommentar zur Datei")},
        {"Daten", {}, true, t1, 0, {}},
        {"Daten/Unterordner", {}, true, t2, 0, {}},
        {"Daten/Unterordner/Größere Übersicht März.bin",
         Pattern(70000, 1),
         false,
         t2,
         DosAttr::Archive,
         {}},
        {"Daten/leer.txt", {}, false, t1, DosAttr::Archive | DosAttr::ReadOnly, {}},
        {"Daten/MixedCase-Long-Filename.Text", Pattern(513, 2), false, t2, DosAttr::Archive,
         ToBytes("zweiter\r\nKommentar")},
    };
}

void Reseal(Bytes& archive, std::size_t headerOffset) {
    // The length comes from the header itself, including any change a test made to it, so it must
    // still lie within the archive.
    std::size_t size = Get16(archive.data() + headerOffset + 5);
    uint16_t crc = HeaderCrc(ByteView(archive.data() + headerOffset, size));
    archive[headerOffset] = static_cast<uint8_t>(crc);
    archive[headerOffset + 1] = static_cast<uint8_t>(crc >> 8);
}

}  // namespace kx::rar::test
