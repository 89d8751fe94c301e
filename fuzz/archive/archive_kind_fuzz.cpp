// Fuzzes recognition (both variants) and the text parsers: the first byte picks the name,
// the rest is the file, and is also fed to the list-line and zone parsers as text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_kind.h"
#include "archive/dos_time.h"
#include "archive/list_lines.h"

namespace {

constexpr const char* Names[] = {"F.ZIP", "F.CPZ", "F.ARX",      "F.LBR",
                                 "F.EXE", "F",     "DIR\\F.cru", "F.lbr"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    kx::MemoryArchiveFileSystem fs;
    std::string name = Names[data[0] % 8];
    fs.Add(name, std::vector<uint8_t>(data + 1, data + size));
    (void)kx::RecogniseArchiveKind(fs, name, kx::RecognitionVariant::Full);
    (void)kx::RecogniseArchiveKind(fs, name, kx::RecognitionVariant::Viewer);
    (void)kx::ExeImageSize(fs, name);

    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)kx::ParseArjListLine(text);
    (void)kx::ParseRarListLine(text);
    kx::ZoneSettings zone = kx::ZoneFromVariable(text);
    if (size >= 5) {
        uint32_t t = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                     static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24;
        (void)kx::DosTimeFromUnix(t, zone);
    }
    return 0;
}
