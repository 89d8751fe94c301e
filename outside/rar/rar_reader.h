// Reading an archive: walking its blocks with bounds checks, comments, streaming extraction.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "outside/rar/rar_codec.h"
#include "outside/rar/rar_crypt.h"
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

// A block of the archive's own (not of an entry) that this program does not interpret: it is
// copied unchanged whenever the archive is rewritten.
struct KeptBlock {
    uint64_t offset = 0;
    uint64_t end = 0;
    bool comment = false;   // the archive comment (a CMT service block, stored or packed)
    bool recovery = false;  // a recovery record (RR service block or old protect block)
};

struct ArchiveInfo {
    uint64_t markerOffset = 0;  // > 0: an sfx stub precedes the archive
    Block mainBlock;
    MainHeader main;
    Bytes comment;               // archive comment, bytes as stored
    uint64_t headerAreaEnd = 0;  // end of the main header and the archive comment
    Bytes mainRaw;               // the main header as stored (with an embedded old comment)
    std::vector<KeptBlock> leading;   // archive blocks before the first entry
    std::vector<KeptBlock> trailing;  // archive blocks after the entries, before the end
    std::vector<ArchiveItem> items;
    bool hasEnd = false;
    EndHeader end;
    bool lastContinues = false;  // the last entry goes on in the next volume
    // The first damage met while walking; the walk stops there, what came before is kept.
    RarStatus damage = RarStatus::Ok;
    uint64_t damageOffset = 0;

    bool IsLocked() const { return (main.flags & MainFlag::Lock) != 0; }
};

// Whether an entry's packed data goes on from the coder state the packed entry before it
// left. RAR 1.5 data has no solid flag of its own: in a solid archive every packed entry after
// the first continues. `firstPacked`: no packed entry came before it.
bool ContinuesSolidState(const FileHeader& header, uint16_t mainFlags, bool firstPacked);
// Whether the entry's data passes through the coder (and so feeds a solid group's state).
bool IsPacked(const FileHeader& header);

// What leaving out or replacing the entries marked `changed` means for the others: a kept
// entry whose packed data goes on from the state a changed one fed would, copied byte for
// byte, no longer unpack to its own contents; it is unpacked and packed anew.
struct SolidChanges {
    std::vector<bool> recode;  // kept entries to be packed anew
    // Changed entries whose data is still unpacked (to nothing): the state they feed is what
    // the recoded entries after them in their group need.
    std::vector<bool> feed;
    bool Any() const;
};
SolidChanges PlanSolidChanges(const ArchiveInfo& info, const std::vector<bool>& changed);

// Comments beyond this are not loaded into memory (the format's own tools stop at 64 KiB).
inline constexpr uint64_t MaxCommentBytes = 1u << 20;

// Whether the source holds the marker of the RAR 5.0 format (also behind an sfx stub), a
// coding this reader does not know.
bool IsRar5Archive(ByteSource& source);

class ArchiveReader {
  public:
    explicit ArchiveReader(ByteSource& source) : source_(source) {}

    // Hands each entry to `handler` during Open (with its comment and service blocks) instead
    // of keeping it in Info().items, so that walking an archive takes memory for one entry
    // only. A handler returning false ends the walk.
    using ItemHandler = std::function<bool(const ArchiveItem&)>;
    void StreamItems(ItemHandler handler) { handler_ = std::move(handler); }
    // The password for encrypted entries and encrypted headers (not owned; may be null).
    void SetPassword(Password* password) { password_ = password; }
    Password* GetPassword() const { return password_; }

    // NotArchive without a marker and main header, Encrypted for encrypted headers without
    // a password; Ok otherwise, even when the walk found damage (see ArchiveInfo::damage).
    RarStatus Open();
    const ArchiveInfo& Info() const { return info_; }
    ByteSource& Source() { return source_; }

    // Streams the unpacked data of an item into `sink` and checks FILE_CRC. In a solid
    // archive the files before it in its group are decoded first when they were not.
    RarStatus Extract(const ArchiveItem& item, ByteSink& sink);
    // What the last Unsupported or BadData status of Extract was about, or empty.
    const std::string& Detail() const { return state_.detail; }
    RarStatus Test(const ArchiveItem& item);
    // The same for a data area described by `header` in another source (a file whose parts
    // lie in several volumes, joined). `state`: the state of a solid group the caller carries
    // from file to file (a group whose files lie in several volumes); its `continues` says
    // whether this file goes on from it.
    RarStatus ExtractFrom(ByteSource& data, uint64_t dataOffset, const FileHeader& header,
                          ByteSink& sink, UnpackState* state = nullptr);
    // Whether Extract can start on the item at all: Encrypted without a password,
    // OldEncryption for the ciphers before AES. Nothing need be created for it otherwise.
    RarStatus CanExtract(const ArchiveItem& item) const;

  private:
    RarStatus Walk(uint64_t pos);
    bool ReadStoredService(const Block& block, const FileHeader& header, Bytes& out);

    // Gives the entry read last to the handler; false when the walk is to end.
    bool Flush();
    // Notes a compressed entry of the walk in the order its data was written.
    void NoteCompressed(const ArchiveItem& item);

    // A compressed entry as the decoder of a solid group needs it.
    struct CodedEntry {
        uint64_t blockOffset;
        FileHeader header;
        uint64_t dataOffset;
        bool continues;  // continues the state of the compressed entry before it
    };
    RarStatus Decode(const CodedEntry& entry, const FileHeader& header, ByteSink& sink);
    RarStatus CanUnpack(const FileHeader& header) const;
    // The data area, decrypted first when it is encrypted.
    RarStatus UnpackData(ByteSource& data, const FileHeader& header, uint64_t dataOffset,
                         ByteSink& sink, UnpackState* state);
    // One block; behind encrypted headers each one is decrypted with its own salt first.
    RarStatus ReadBlock(uint64_t offset, Block& out, Bytes& header);
    RarStatus ReadEncryptedBlock(uint64_t offset, Block& out, Bytes& header);

    ByteSource& source_;
    ArchiveInfo info_;
    ItemHandler handler_;
    Password* password_ = nullptr;
    bool streamed_ = false;  // entries have gone to the handler
    std::vector<CodedEntry> coded_;
    UnpackState state_;
    std::size_t nextCoded_ = SIZE_MAX;  // the entry of coded_ the decoder state is ready for
};

}  // namespace kx::rar
