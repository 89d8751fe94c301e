// Changing a solid archive: the kept entries whose packed data went on from a replaced or
// deleted one are unpacked with their group's state and packed anew into the new archive.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/rar/rar_reader.h"
#include "outside/rar/rar_writer.h"

namespace kx::rar {

// Why the entries a plan must unpack cannot be unpacked or packed anew (an encrypted one
// without the password, a cipher before AES, a RAR 2.x comment inside a header that would be
// lost), as a sentence naming the entry, with the status it stands for; empty when they can.
struct RepackRefusal {
    RarStatus status = RarStatus::Ok;
    std::string why;
};
RepackRefusal CheckRepack(const ArchiveInfo& info, const SolidChanges& plan, bool havePassword);

// The level and dictionary the archive's packed entries were written with (the highest of
// each): what repacked entries get when the command line names neither.
struct ArchivePacking {
    int level = 3;
    uint32_t dictionaryKb = DefaultDictionaryKb;
};
ArchivePacking PackingOf(const ArchiveInfo& info);

class SolidRepacker {
  public:
    // `old` carries the password for its encrypted entries, if any; repacked entries that
    // were encrypted are encrypted again with it.
    SolidRepacker(ArchiveReader& old, ArchiveWriter& writer, ArchiveSink& out);

    // Asked while packing: true ends the repack as a read error (a break request).
    void StopWhen(std::function<bool()> stop) { stop_ = std::move(stop); }

    // Unpacks a changed entry to nothing: the state it feeds is what the entries repacked
    // after it need.
    RarStatus Feed(const ArchiveItem& item);
    // Unpacks `item` of the old archive (its group's files before it first, when they were
    // not) and packs it into the new one, with the blocks that belong to it.
    RarStatus Repack(const ArchiveItem& item);
    // What the last failure of the old archive's data was about, or empty.
    const std::string& Detail() const { return old_.Detail(); }

    // Unpacks every repacked entry of the finished new archive at `path` again: the old
    // archive gives way only to one whose every file comes back.
    RarStatus Verify(const std::filesystem::path& path) const;

  private:
    ArchiveReader& old_;
    ArchiveWriter& writer_;
    ArchiveSink& out_;
    std::unique_ptr<Password> packing_;  // the password for the packing thread
    std::vector<uint64_t> written_;      // where the repacked entries begin in the new archive
    std::function<bool()> stop_;
};

}  // namespace kx::rar
