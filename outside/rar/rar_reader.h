// Reading an archive: walking its blocks with bounds checks, comments, streaming extraction.
#pragma once

#include <string>
#include <vector>

#include "outside/rar/rar_codec.h"
#include "outside/rar/rar_io.h"
#include "outside/rar/rar_method.h"

namespace kx::rar {

// One file or directory of the archive.
struct ArchiveItem {
    FileHeader header;
    std::string name;       // UTF-8, '/' between components
    std::string dosName;    // the DOS name beside it: CP437, '\' between components
    Block block;            // the file header; its data area follows it
    uint64_t groupEnd = 0;  // end of the data and of the service blocks that belong to it
    Bytes comment;          // file comment, bytes as stored
};

struct ArchiveInfo {
    uint64_t markerOffset = 0;  // > 0: an sfx stub precedes the archive
    Block mainBlock;
    MainHeader main;
    Bytes comment;               // archive comment, bytes as stored
    uint64_t headerAreaEnd = 0;  // end of the main header and the archive comment
    std::vector<ArchiveItem> items;
    bool hasEnd = false;
    EndHeader end;
    // The first damage met while walking; the walk stops there, what came before is kept.
    RarStatus damage = RarStatus::Ok;
    uint64_t damageOffset = 0;

    bool IsLocked() const { return (main.flags & MainFlag::Lock) != 0; }
};

// Comments beyond this are not loaded into memory (the format's own tools stop at 64 KiB).
inline constexpr uint64_t MaxCommentBytes = 1u << 20;

class ArchiveReader {
  public:
    explicit ArchiveReader(ByteSource& source) : source_(source) {}

    // NotArchive without a marker and main header, Unsupported for encrypted headers; Ok
    // otherwise, even when the walk found damage (see ArchiveInfo::damage).
    RarStatus Open();
    const ArchiveInfo& Info() const { return info_; }
    ByteSource& Source() { return source_; }

    // Streams the unpacked data of an item into `sink` and checks FILE_CRC. In a solid
    // archive the files before it in its group are decoded first when they were not.
    RarStatus Extract(const ArchiveItem& item, ByteSink& sink);
    // What the last Unsupported or BadData status of Extract was about, or empty.
    const std::string& Detail() const { return state_.detail; }
    RarStatus Test(const ArchiveItem& item);

  private:
    RarStatus Walk(uint64_t pos);
    bool ReadStoredService(const Block& block, const FileHeader& header, Bytes& out);

    bool ContinuesSolid(std::size_t index) const;
    RarStatus Decode(std::size_t index, ByteSink& sink);

    ByteSource& source_;
    ArchiveInfo info_;
    UnpackState state_;
    std::size_t nextSolid_ = SIZE_MAX;  // the item the decoder state is ready for
};

}  // namespace kx::rar
