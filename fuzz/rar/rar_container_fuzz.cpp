// Fuzzes the archive walk, extraction, listing and the repair scan with arbitrary bytes; a
// repaired archive must always read back cleanly with every file it claims to hold.
#include <cstdint>
#include <cstdlib>

#include "outside/rar/rar_list.h"
#include "outside/rar/rar_paths.h"
#include "outside/rar/rar_reader.h"
#include "outside/rar/rar_repair.h"

using namespace kx::rar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    MemorySource source(data, size);
    ArchiveReader reader(source);
    if (reader.Open() == RarStatus::Ok) {
        std::vector<ListEntry> entries;
        for (const ArchiveItem& item : reader.Info().items) {
            if (item.block.End() > size)
                std::abort();
            reader.Test(item);
            SafeEntryComponents(item.name);
            entries.push_back(MakeListEntry(item, ListStyle::Verbose));
        }
        FormatList(entries, ListStyle::Verbose);
    }

    MemorySink sink;
    RepairReport report = RepairArchive(source, sink);
    if (report.status != RarStatus::Ok)
        return 0;
    MemorySource repaired(sink.bytes);
    ArchiveReader check(repaired);
    if (check.Open() != RarStatus::Ok)
        std::abort();
    const ArchiveInfo& info = check.Info();
    if (info.damage != RarStatus::Ok || !info.hasEnd || info.markerOffset != 0)
        std::abort();
    if (info.items.size() != report.itemsCopied)
        std::abort();
    return 0;
}
