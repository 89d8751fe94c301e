// Fuzzes the opener and every directory reader: the first byte picks the name's extension and
// the options, the rest is the archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/list_lines.h"

namespace {

// DWC and LBR are chosen by extension alone; the others by the scan.
constexpr const char* Extensions[] = {"ARC", "ZIP", "ZOO", "LZH", "DWC", "MD",
                                      "LBR", "ARJ", "HYP", "EXE", "PAK", "TXT"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    uint8_t control = data[0];
    kx::MemoryArchiveFileSystem fs;
    std::string name = std::string("F.") + Extensions[(control & 0x0F) % 12];
    fs.Add(name, std::vector<uint8_t>(data + 1, data + size));

    kx::ArchiveReader reader(fs);
    reader.Options.DeepScan = (control & 0x10) != 0;
    reader.Options.AnyExtension = (control & 0x20) != 0;
    reader.Options.RefuseLbr = (control & 0x40) != 0;
    reader.Options.ReadZipCentral = (control & 0x80) == 0;
    if (!kx::OpenArchive(reader, name))
        return 0;
    kx::ArchiveEntry entry;
    // Every walk must end by itself: entries need at least one byte of header each, except
    // LBR slots and DWC entries, which are bounded by their counters.
    size_t limit = 4 * size + 8 * 65536 + 2000;
    size_t count = 0;
    while (kx::ReadEntry(reader, entry)) {
        if (++count > limit)
            std::abort();
        (void)kx::MethodName(entry.Method);
    }
    kx::CloseArchive(reader);
    return 0;
}
