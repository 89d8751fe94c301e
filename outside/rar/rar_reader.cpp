// Walking an archive's blocks and extracting its files.
#include "outside/rar/rar_reader.h"

#include <algorithm>

#include "outside/rar/rar_method.h"
#include "outside/rar/rar_names.h"
#include "outside/rar/rar_scan.h"

namespace kx::rar {
namespace {

// Lengths are compared first, so the three-iterator std::equal cannot read past the end of a
// shorter rawName, and a name that merely begins with `name` does not match.
bool IsServiceNamed(const FileHeader& header, std::string_view name) {
    return header.rawName.size() == name.size() &&
           std::equal(name.begin(), name.end(), header.rawName.begin());
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run.
std::string_view StatusText(RarStatus status) {
    switch (status) {
        case RarStatus::Ok:
            return "ok";
        case RarStatus::NotArchive:
            return "not a RAR archive";
        case RarStatus::Truncated:
            return "unexpected end of archive";
        case RarStatus::BadHeaderCrc:
            return "header CRC error";
        case RarStatus::BadHeader:
            return "damaged header";
        case RarStatus::BadDataCrc:
            return "CRC error";
        case RarStatus::Unsupported:
            return "unsupported";
        case RarStatus::BadData:
            return "corrupt compressed data";
        case RarStatus::Encrypted:
            return "encrypted";
        case RarStatus::OldEncryption:
            return "unsupported encryption";
        case RarStatus::Locked:
            return "archive is locked";
        case RarStatus::IoError:
            return "read or write error";
        case RarStatus::FileChanged:
            return "file changed while it was read";
    }
    // Reached only by a value outside the cases above; the switch has no default.
    return "?";
}

// The main header is read plain and decoded first, because ReadBlock looks at its flags to decide
// whether the blocks after it need decrypting. Info() is already partly filled when Encrypted is
// returned, so a caller can still see the main header's flags.
RarStatus ArchiveReader::Open() {
    info_ = ArchiveInfo{};
    streamed_ = false;
    uint64_t marker = FindMarker(source_);
    if (marker == NotFound)
        return RarStatus::NotArchive;
    info_.markerOffset = marker;
    Bytes header;
    RarStatus status = ReadBlockAt(source_, marker + Signature.size(), info_.mainBlock, header);
    if (status != RarStatus::Ok)
        return RarStatus::NotArchive;
    DecodeMainHeader(header, info_.main);
    info_.mainRaw = header;
    // Encrypted headers cannot be walked without the key.
    if ((info_.main.flags & MainFlag::EncryptedHeaders) && !password_)
        return RarStatus::Encrypted;
    // The comment embedded in the main header is only the starting value; Walk overwrites it when
    // it can load a CMT block that precedes the first entry.
    info_.comment = info_.main.oldComment;
    info_.headerAreaEnd = info_.mainBlock.End();
    return Walk(info_.mainBlock.End());
}

// Steps from block to block by Block::End and sorts each into an entry, the leading blocks or the
// trailing ones. Damage is noted in info_ and ends the loop, while the result stays Ok, so entries
// found before it remain usable. Only a read error is returned as a failure.
RarStatus ArchiveReader::Walk(uint64_t pos) {
    Bytes header;
    const uint64_t size = source_.Size();
    while (pos < size) {
        Block block;
        RarStatus status = ReadBlock(pos, block, header);
        if (status == RarStatus::IoError)
            return status;
        if (status != RarStatus::Ok) {
            info_.damage = status;
            info_.damageOffset = pos;
            break;
        }
        const uint8_t type = block.head.type;
        if (type == BlockFile || type == BlockNewSub) {
            FileHeader file;
            status = DecodeFileHeader(header, file);
            if (status != RarStatus::Ok) {
                info_.damage = status;
                info_.damageOffset = pos;
                break;
            }
            if (type == BlockFile) {
                // The previous entry is complete only now: the service blocks that may add a
                // comment or move its groupEnd lie between its header and this one. When the
                // handler stops the walk here, the new entry is not recorded and hasEnd stays
                // false.
                if (!Flush())
                    return RarStatus::Ok;
                ArchiveItem item;
                item.name = DecodeEntryName(file);
                item.dosName = DecodeDosName(file);
                item.header = std::move(file);
                item.block = block;
                item.groupEnd = block.End();
                // Overwritten for every entry, so the value left at the end is the last one's. It
                // lives in info_ rather than in the item because Flush clears the items.
                info_.lastContinues = (item.header.flags & FileFlag::SplitAfter) != 0;
                info_.items.push_back(std::move(item));
                // Noted before the entry can reach the handler, so the handler may call Extract on
                // it during the walk.
                NoteCompressed(info_.items.back());
            } else if (info_.items.empty() && !streamed_) {
                // Service data before the first file belongs to the archive.
                const bool comment = IsServiceNamed(file, "CMT");
                if (comment)
                    ReadStoredService(block, file, info_.comment);
                // The block is kept as a comment even if its text could not be loaded, for
                // instance because it is packed; it can then still be copied unchanged.
                info_.leading.push_back({pos, block.End(), comment, IsServiceNamed(file, "RR")});
                info_.headerAreaEnd = block.End();
            } else if (IsServiceNamed(file, "RR")) {
                info_.trailing.push_back({pos, block.End(), false, true});
            } else {
                // A comment, ACL or stream after a file belongs to that file.
                ArchiveItem& owner = info_.items.back();
                // items.back() exists here: streamed_ is set only in Flush, and Walk pushes the
                // next entry right after a Flush that lets it go on.
                if (IsServiceNamed(file, "CMT"))
                    ReadStoredService(block, file, owner.comment);
                owner.groupEnd = block.End();
            }
        } else if (type == BlockEnd) {
            DecodeEndHeader(header, info_.end);
            info_.hasEnd = true;
            break;
        } else if (type == BlockMain || type == BlockMarker) {
            info_.damage = RarStatus::BadHeader;
            info_.damageOffset = pos;
            break;
        } else if (info_.items.empty() && !streamed_) {
            info_.leading.push_back({pos, block.End(), false, type == BlockOldRecovery});
            info_.headerAreaEnd = block.End();
        } else if (type == BlockOldSub || type > BlockEnd) {
            // Old extra data (EA, owner, ACL) and blocks of unknown kinds follow their file.
            info_.items.back().groupEnd = block.End();
        } else {
            info_.trailing.push_back({pos, block.End(), false, type == BlockOldRecovery});
        }
        pos = block.End();
    }
    // The last entry has no following file header to push it out, so it is handed over here, also
    // after damage. The result is ignored because the walk is over anyway.
    Flush();
    return RarStatus::Ok;
}

// Without a handler this does nothing and the items pile up in info_. With one, at most one entry
// is held; the reference passed to the handler dies with the clear() below, so a handler must copy
// what it wants to keep.
bool ArchiveReader::Flush() {
    if (!handler_ || info_.items.empty())
        return true;
    const bool more = handler_(info_.items.back());
    info_.items.clear();
    streamed_ = true;
    return more;
}

RarStatus ArchiveReader::ReadBlock(uint64_t offset, Block& out, Bytes& header) {
    if (info_.main.flags & MainFlag::EncryptedHeaders)
        return ReadEncryptedBlock(offset, out, header);
    return ReadBlockAt(source_, offset, out, header);
}

// The layout is salt, header padded to whole cipher blocks, then the data area. The header is read
// twice: its first bytes give the size, then all of it is read for DecodeBlock. password_ is not
// null here, as Open returns Encrypted before walking such an archive without one.
RarStatus ArchiveReader::ReadEncryptedBlock(uint64_t offset, Block& out, Bytes& header) {
    const uint64_t size = source_.Size();
    Salt salt;
    // Testing offset > size first keeps the unsigned subtraction from wrapping. The 16 is one
    // cipher block, the least a header can take.
    if (offset > size || size - offset < salt.size() + 16)
        return RarStatus::Truncated;
    if (!source_.ReadAt(offset, salt.data(), salt.size()))
        return RarStatus::IoError;
    const uint64_t start = offset + salt.size();
    DecryptingSource plain(source_, start, size - start, password_->KeyFor(ByteView(salt)));
    uint8_t seven[BaseHeadSize];
    if (!plain.ReadAt(0, seven, sizeof seven))
        return RarStatus::Truncated;
    const BlockHead head = DecodeBlockHead(seven);
    if (head.headSize < BaseHeadSize)
        return RarStatus::BadHeader;
    const uint64_t padded = PaddedToBlock(head.headSize);
    if (padded > plain.Size())
        return RarStatus::Truncated;
    header.resize(head.headSize);
    if (!plain.ReadAt(0, header.data(), header.size()))
        return RarStatus::Truncated;
    RarStatus status = DecodeBlock(header, out);
    if (status != RarStatus::Ok)
        return status;
    // The data area follows the padded header: the block's offset is put where DataOffset
    // and End find it.
    out.offset = start + padded - head.headSize;
    // With a 45-byte header padded to 48, the offset becomes start + 3, so adding the 45 gives
    // start + 48, where the data begins. Comparing against the remaining bytes avoids a sum that a
    // huge dataSize could overflow.
    if (out.dataSize > size - out.DataOffset())
        return RarStatus::Truncated;
    return RarStatus::Ok;
}

bool ArchiveReader::ReadStoredService(const Block& block, const FileHeader& header, Bytes& out) {
    // The size cap comes before the allocation, so a damaged header cannot ask for a huge buffer.
    // Requiring packSize to cover unpSize keeps the read inside the block's own data area.
    if (header.method != MethodStored || header.IsEncrypted() || header.unpSize > MaxCommentBytes ||
        header.packSize < header.unpSize) {
        return false;
    }
    Bytes data(static_cast<std::size_t>(header.unpSize));
    if (!source_.ReadAt(block.DataOffset(), data.data(), data.size()))
        return false;
    if (Crc32(data) != header.fileCrc)
        return false;
    // `out` is touched only after the CRC matched; on failure it keeps what it held.
    out = std::move(data);
    return true;
}

bool IsPacked(const FileHeader& header) {
    return !header.IsDirectory() && header.method != MethodStored;
}

bool ContinuesSolidState(const FileHeader& header, uint16_t mainFlags, bool firstPacked) {
    // From version 20 on the entry's own flag decides, whatever the archive flag says. Below that,
    // in a solid archive with packed entries A, B and C, A starts the state and B and C continue
    // it.
    if (header.unpVer >= 20)
        return (header.flags & FileFlag::Solid) != 0;
    return (mainFlags & MainFlag::Solid) != 0 && !firstPacked;
}

// Compressed entries in the order of the walk.
void ArchiveReader::NoteCompressed(const ArchiveItem& item) {
    const FileHeader& h = item.header;
    if (!IsPacked(h))
        return;
    // Walk meets blocks in ascending offset, so coded_ stays sorted by blockOffset, which the
    // binary search in Extract relies on.
    CodedEntry entry{item.block.offset, h, item.block.DataOffset(), false};
    entry.header.rawName.clear();
    entry.header.extTime.clear();
    entry.header.subData.clear();
    // Must run before the push_back: coded_ being empty is what marks this as the first packed
    // entry.
    entry.continues = ContinuesSolidState(h, info_.main.flags, coded_.empty());
    coded_.push_back(std::move(entry));
}

RarStatus ArchiveReader::CanExtract(const ArchiveItem& item) const {
    return CanUnpack(item.header);
}

// Says only whether the encryption can be dealt with; an unencrypted entry gets Ok even if its
// coding turns out to be unsupported later. An old cipher is reported before a missing password,
// since a password would not help there.
RarStatus ArchiveReader::CanUnpack(const FileHeader& header) const {
    if (header.IsDirectory() || !header.IsEncrypted())
        return RarStatus::Ok;
    // RAR 1.5 and 2.0 had ciphers of their own; AES came with unpack version 29.
    if (header.unpVer < 29)
        return RarStatus::OldEncryption;
    return password_ ? RarStatus::Ok : RarStatus::Encrypted;
}

RarStatus ArchiveReader::UnpackData(ByteSource& data, const FileHeader& header,
                                    uint64_t dataOffset, ByteSink& sink, UnpackState* state) {
    if (!header.IsEncrypted())
        return Unpack(data, header, dataOffset, sink, state);
    if (RarStatus status = CanUnpack(header); status != RarStatus::Ok)
        return status;
    // The codecs read the plaintext of the data area; they never see the cipher.
    DecryptingSource plain(data, dataOffset, header.packSize, password_->KeyFor(header));
    // The decrypting source starts at the data area, so the codec gets offset 0 and a header copy
    // that no longer says encrypted and whose packSize is the plaintext source's size. The
    // caller's header stays as it was.
    FileHeader clear = header;
    clear.flags &= static_cast<uint16_t>(~FileFlag::Password);
    clear.packSize = plain.Size();
    return Unpack(plain, clear, 0, sink, state);
}

// `entry` must be an element of coded_ itself, not a copy, because its index is taken from its
// address. `header` is separate so that Extract can pass the item's full header instead of the
// trimmed one.
RarStatus ArchiveReader::Decode(const CodedEntry& entry, const FileHeader& header,
                                ByteSink& sink) {
    state_.continues = entry.continues;
    RarStatus status = UnpackData(source_, header, entry.dataOffset, sink, &state_);
    // The state is ready for the next compressed entry only after a sound one.
    const auto index = static_cast<std::size_t>(&entry - coded_.data());
    // SIZE_MAX equals no index, so after a failure the next continuing entry is decoded again from
    // its group's start.
    nextCoded_ = status == RarStatus::Ok ? index + 1 : SIZE_MAX;
    return status;
}

RarStatus ArchiveReader::Extract(const ArchiveItem& item, ByteSink& sink) {
    if (item.header.IsDirectory())
        return RarStatus::Ok;
    // Stored entries are not in coded_. They are unpacked without a state, so extracting one
    // between two packed entries does not disturb the solid group.
    auto it = std::lower_bound(
        coded_.begin(), coded_.end(), item.block.offset,
        [](const CodedEntry& e, uint64_t offset) { return e.blockOffset < offset; });
    if (it == coded_.end() || it->blockOffset != item.block.offset)
        return UnpackData(source_, item.header, item.block.DataOffset(), sink, nullptr);
    const auto index = static_cast<std::size_t>(it - coded_.begin());
    // If entries 4, 5 and 6 form a group, extracting them in order decodes each once. Asking for 6
    // right after 4 decodes 4 and 5 again into a NullSink, then 6. A failure among the skipped
    // ones is returned as the result for the wanted entry.
    if (it->continues && nextCoded_ != index) {
        // The entries of its group before it are decoded first, from the group's start.
        std::size_t first = index;
        while (first > 0 && coded_[first].continues) --first;
        for (std::size_t i = first; i < index; ++i) {
            NullSink skipped;
            RarStatus status = Decode(coded_[i], coded_[i].header, skipped);
            if (status != RarStatus::Ok)
                return status;
        }
    }
    return Decode(coded_[index], item.header, sink);
}

// Works on the caller's state alone; state_ and nextCoded_ are untouched, so Detail() does not
// speak of this call.
RarStatus ArchiveReader::ExtractFrom(ByteSource& data, uint64_t dataOffset,
                                     const FileHeader& header, ByteSink& sink, UnpackState* state) {
    return UnpackData(data, header, dataOffset, sink, state);
}

bool IsRar5Archive(ByteSource& source) {
    // Kept one higher per byte: a program holding the marker itself (the sfx module links
    // this code) would look to unrar like an archive of that format.
    static constexpr uint8_t MarkerPlusOne[8] = {0x53, 0x62, 0x73, 0x22, 0x1B, 0x08, 0x02, 0x01};
    // An sfx stub puts the marker further in; the first MiB holds it for every known stub.
    const auto size = static_cast<std::size_t>(std::min<uint64_t>(source.Size(), 1u << 20));
    // The scan buffer is capped at 1 MiB; the minimum is taken in 64 bits before the cast, so a
    // large source cannot be cut to a wrong size.
    Bytes head(size);
    if (size < sizeof MarkerPlusOne || !source.ReadAt(0, head.data(), size))
        return false;
    // The sum is computed as int, so a byte of 0xFF becomes 256 and matches nothing instead of
    // wrapping to 0.
    for (std::size_t at = 0; at + sizeof MarkerPlusOne <= size; ++at) {
        std::size_t i = 0;
        while (i < sizeof MarkerPlusOne && head[at + i] + 1 == MarkerPlusOne[i]) ++i;
        if (i == sizeof MarkerPlusOne)
            return true;
    }
    return false;
}

// Decodes in full and checks the CRC as Extract does, and moves the solid state on in the same
// way.
RarStatus ArchiveReader::Test(const ArchiveItem& item) {
    NullSink sink;
    return Extract(item, sink);
}

// Looking at recode is enough, since feed is set only together with a recoded entry.
bool SolidChanges::Any() const {
    return std::find(recode.begin(), recode.end(), true) != recode.end();
}

// Take a group A, B, C, D with B changed: C and D are recoded and B is fed, while A is copied. If
// only D is changed, nothing follows it, so neither list gets an entry.
SolidChanges PlanSolidChanges(const ArchiveInfo& info, const std::vector<bool>& changed) {
    const std::size_t n = info.items.size();
    SolidChanges plan{std::vector<bool>(n, false), std::vector<bool>(n, false)};
    bool stateLost = false;
    bool firstPacked = true;
    // Changed packed entries of the current group since its start, fed only when a recoded
    // entry follows them.
    std::vector<std::size_t> changedInGroup;
    for (std::size_t i = 0; i < n; ++i) {
        const FileHeader& h = info.items[i].header;
        // Directories and stored files neither use nor feed the coder's window.
        if (!IsPacked(h))
            continue;
        const bool continues = ContinuesSolidState(h, info.main.flags, firstPacked);
        // Cleared for changed entries too, because `continues` describes how the old archive was
        // packed, not the new one.
        firstPacked = false;
        if (!continues) {
            stateLost = false;  // a new group starts with a fresh window
            changedInGroup.clear();
        }
        // This follows the group reset, so a changed entry that starts a group still marks the
        // state as lost for those after it. Entries beyond the end of `changed` count as kept.
        if (i < changed.size() && changed[i]) {
            stateLost = true;
            changedInGroup.push_back(i);
            continue;
        }
        if (continues && stateLost) {
            plan.recode[i] = true;
            for (std::size_t c : changedInGroup) plan.feed[c] = true;
            // These are marked already. stateLost stays true, so later entries of the group are
            // recoded as well: the one before them will no longer leave the old state.
            changedInGroup.clear();
        }
    }
    return plan;
}

}  // namespace kx::rar
