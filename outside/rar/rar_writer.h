// Writing an archive: marker, main header, comments, files, directories and the end block.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "outside/rar/rar_codec.h"
#include "outside/rar/rar_crypt.h"
#include "outside/rar/rar_io.h"
#include "outside/rar/rar_method.h"
#include "outside/rar/rar_reader.h"

namespace kx::rar {

// The volumes an archive is cut into: the writer closes each one and asks for the next.
class VolumeSwitch {
  public:
    virtual ~VolumeSwitch() = default;
    virtual bool NextVolume() = 0;      // the sink then writes into the new volume
    virtual uint16_t Number() const = 0;  // of the volume being written, from 0
};

struct ArchiveOptions {
    uint16_t mainFlags = 0;  // Lock and Solid; other bits are dropped
    int methodLevel = 3;     // -m0..-m5
    uint32_t dictionaryKb = DefaultDictionaryKb;  // -md
    uint8_t hostOs = HostDos;
    Bytes comment;  // archive comment, bytes as they are to be stored; empty: none
    bool replaceComment = false;  // a rewrite puts `comment` in the old comment's place
    Password* password = nullptr;  // new files are encrypted with it (not owned)
    VolumeSwitch* volumes = nullptr;  // a volume set: the sink's SpaceLeft is each volume's
};

struct NewEntry {
    std::string name;  // UTF-8 relative path, '/' or '\' between components
    uint32_t dosTime = 0;
    uint32_t attr = DosAttr::Archive;  // DOS attributes (Unix mode for a Unix host)
    Bytes comment;                     // file comment; empty: none
    std::string dosName;  // its DOS form (CP437, 8.3 components); empty: none of its own
    std::optional<uint8_t> hostOs;  // the system it comes from; none: the archive's
    Bytes extTime;                  // EXT_TIME field (EncodeExtMtime); empty: none
    // Kept unpacked whatever the level: a link's target, which unrar and bsdtar take from
    // the data as it lies in the archive.
    bool stored = false;
};

class ArchiveWriter {
  public:
    ArchiveWriter(ArchiveSink& out, ArchiveOptions options);

    RarStatus Begin();
    // Begins the rewrite of `old`: what it holds of its own that is not rewritten here (an
    // old embedded comment, a packed comment, a recovery record, blocks of unknown kinds)
    // goes over unchanged; options.replaceComment puts options.comment in the comment's place.
    RarStatus BeginFrom(ByteSource& old, const ArchiveInfo& info);
    RarStatus AddDirectory(const NewEntry& entry);
    // Reads `data` to its end; `expectedSize` decides whether the header needs 64-bit sizes.
    RarStatus AddFile(const NewEntry& entry, ByteReader& data, uint64_t expectedSize);
    // An entry of an update's old archive whose data was unpacked again: packed anew with
    // this archive's packer (continuing a solid archive's state), under the old header's name,
    // times and attributes; encrypted with `password` when not null.
    RarStatus AddRepacked(const FileHeader& old, ByteReader& data, Password* password);
    // Copies [offset, end) of another archive unchanged: entries an update keeps.
    RarStatus CopyBlocks(ByteSource& source, uint64_t offset, uint64_t end);
    // Copies an entry of another archive unchanged with the blocks that belong to it. Its
    // packed data leaves the reader's coder in a state this writer's packer does not know, so
    // the next file packed here starts a solid group of its own.
    RarStatus CopyEntry(ByteSource& source, const ArchiveItem& item);
    // A file comment for the entry written last (a copied one, too).
    RarStatus AddComment(const Bytes& text) { return WriteComment(text); }
    RarStatus Finish();
    // Finish for a rewrite begun with BeginFrom: the old archive's trailing blocks, then the end.
    RarStatus FinishFrom(ByteSource& old, const ArchiveInfo& info);

    uint16_t MainFlags() const { return mainFlags_; }

  private:
    RarStatus WriteBytes(const Bytes& bytes);
    RarStatus WriteMarkerAndMain(uint16_t flags);
    RarStatus WriteComment(const Bytes& text);
    RarStatus BeginWithout(ByteSource& old, const ArchiveInfo& info, bool newComment);
    // Volumes: moves on to the next volume unless `bytes` and the end block still fit.
    RarStatus EnsureRoom(std::size_t bytes);
    RarStatus StartNextVolume();
    friend class SplittingSink;
    RarStatus StartEntry(const NewEntry& entry, FileHeader& header);
    // The data of a file whose header is filled in but for its coding and sizes.
    RarStatus WriteFile(FileHeader header, ByteReader& data, uint64_t expectedSize, bool stored,
                        Password* password, const Bytes& comment);

    ArchiveSink& out_;
    ArchiveOptions options_;
    uint16_t mainFlags_;
    std::unique_ptr<Packer> solidPacker_;  // a solid archive's files share one encoder
};

}  // namespace kx::rar
