// Writing an archive: marker, main header, comments, files, directories and the end block.
#pragma once

#include <memory>
#include <string>

#include "outside/rar/rar_codec.h"
#include "outside/rar/rar_io.h"
#include "outside/rar/rar_method.h"

namespace kx::rar {

struct ArchiveOptions {
    uint16_t mainFlags = 0;  // Lock and Solid; other bits are dropped
    int methodLevel = 3;     // -m0..-m5
    uint32_t dictionaryKb = DefaultDictionaryKb;  // -md
    uint8_t hostOs = HostDos;
    Bytes comment;  // archive comment, bytes as they are to be stored; empty: none
};

struct NewEntry {
    std::string name;  // UTF-8 relative path, '/' or '\' between components
    uint32_t dosTime = 0;
    uint32_t attr = DosAttr::Archive;  // DOS attributes (Unix mode for a Unix host)
    Bytes comment;                     // file comment; empty: none
    std::string dosName;  // its DOS form (CP437, 8.3 components); empty: none of its own
};

class ArchiveWriter {
  public:
    ArchiveWriter(ArchiveSink& out, ArchiveOptions options);

    RarStatus Begin();
    RarStatus AddDirectory(const NewEntry& entry);
    // Reads `data` to its end; `expectedSize` decides whether the header needs 64-bit sizes.
    RarStatus AddFile(const NewEntry& entry, ByteReader& data, uint64_t expectedSize);
    // Copies [offset, end) of another archive unchanged: entries an update keeps.
    RarStatus CopyBlocks(ByteSource& source, uint64_t offset, uint64_t end);
    // A file comment for the entry written last (a copied one, too).
    RarStatus AddComment(const Bytes& text) { return WriteComment(text); }
    RarStatus Finish();

    uint16_t MainFlags() const { return mainFlags_; }

  private:
    RarStatus WriteBytes(const Bytes& bytes);
    RarStatus WriteComment(const Bytes& text);
    RarStatus StartEntry(const NewEntry& entry, FileHeader& header);

    ArchiveSink& out_;
    ArchiveOptions options_;
    uint16_t mainFlags_;
    std::unique_ptr<Packer> solidPacker_;  // a solid archive's files share one encoder
};

}  // namespace kx::rar
