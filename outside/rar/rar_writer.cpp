// The archive writer: headers first, data streamed after them, headers corrected afterwards.
#include "outside/rar/rar_writer.h"

#include <algorithm>

#include "outside/rar/rar_names.h"

namespace kx::rar {

namespace {

// HEAD_SIZE is 16 bits wide: the name must leave room for the fixed fields.
constexpr std::size_t MaxNameField = 0xFFFF - FileHeadFixedSize - 8;

// Counts what passes through, to notice a volume limit before it is crossed.
class CountingSink : public ByteSink {
  public:
    explicit CountingSink(ArchiveSink& out) : out_(out) {}
    bool Write(const uint8_t* data, std::size_t count) override {
        if (count > out_.SpaceLeft())
            return false;
        return out_.Write(data, count);
    }

  private:
    ArchiveSink& out_;
};

// The end block of a volume that another one follows: what every volume keeps free for it.
const std::size_t VolumeEndBytes =
    EncodeEndHeader({BlockFlag::SkipIfUnknown | EndFlag::NextVolume | EndFlag::VolumeNumber, 0, 0})
        .size();

}  // namespace

// A file's data cut into parts, one per volume: each part gets its own header (split flags,
// its own size and CRC) at the start of the volume it lies in.
class SplittingSink : public ByteSink {
  public:
    SplittingSink(ArchiveWriter& writer, const FileHeader& header, uint64_t headerOffset)
        : writer_(writer), header_(header), headerOffset_(headerOffset) {}

    bool Write(const uint8_t* data, std::size_t count) override {
        ArchiveSink& out = writer_.out_;
        while (count > 0) {
            const uint64_t left = out.SpaceLeft();
            const uint64_t room = left > VolumeEndBytes ? left - VolumeEndBytes : 0;
            if (room == 0) {
                if (!NextPart())
                    return false;
                continue;
            }
            const auto n = static_cast<std::size_t>(std::min<uint64_t>(room, count));
            if (!out.Write(data, n))
                return false;
            crc_ = Crc32(ByteView(data, n), crc_);
            bytes_ += n;
            data += n;
            count -= n;
        }
        return true;
    }

    // The header of the part written last; `fileCrc` for the last part, which carries the
    // CRC of the whole file (the others carry their own).
    RarStatus CloseLastPart(FileHeader final) {
        if (continued_)
            final.flags |= FileFlag::SplitBefore;
        final.packSize = bytes_;
        return Patch(final);
    }

  private:
    RarStatus Patch(const FileHeader& h) {
        const Bytes encoded = EncodeFileHeader(h);
        if (encoded.size() != EncodeFileHeader(header_).size())
            return RarStatus::FileChanged;
        return writer_.out_.PatchAt(headerOffset_, encoded.data(), encoded.size())
                   ? RarStatus::Ok
                   : RarStatus::IoError;
    }

    bool NextPart() {
        FileHeader done = header_;
        done.flags |= FileFlag::SplitAfter | (continued_ ? FileFlag::SplitBefore : 0);
        done.packSize = bytes_;
        done.fileCrc = crc_;
        if (Patch(done) != RarStatus::Ok || writer_.StartNextVolume() != RarStatus::Ok)
            return false;
        FileHeader next = header_;
        next.flags |= FileFlag::SplitBefore;
        headerOffset_ = writer_.out_.Position();
        if (writer_.WriteBytes(EncodeFileHeader(next)) != RarStatus::Ok)
            return false;
        bytes_ = 0;
        crc_ = 0;
        continued_ = true;
        return true;
    }

    ArchiveWriter& writer_;
    const FileHeader header_;  // as provisionally written
    uint64_t headerOffset_;
    uint64_t bytes_ = 0;
    uint32_t crc_ = 0;
    bool continued_ = false;
};

RarStatus ArchiveWriter::EnsureRoom(std::size_t bytes) {
    if (!options_.volumes || bytes + VolumeEndBytes <= out_.SpaceLeft())
        return RarStatus::Ok;
    if (RarStatus status = StartNextVolume(); status != RarStatus::Ok)
        return status;
    // A volume that cannot hold one header and a byte cannot hold anything.
    return bytes + VolumeEndBytes <= out_.SpaceLeft() ? RarStatus::Ok : RarStatus::Unsupported;
}

RarStatus ArchiveWriter::StartNextVolume() {
    EndHeader end;
    end.flags = BlockFlag::SkipIfUnknown | EndFlag::NextVolume | EndFlag::VolumeNumber;
    end.volumeNumber = options_.volumes->Number();
    const Bytes endBytes = EncodeEndHeader(end);
    if (!out_.Write(endBytes.data(), endBytes.size()) || !options_.volumes->NextVolume())
        return RarStatus::IoError;
    return WriteMarkerAndMain(static_cast<uint16_t>(mainFlags_ & ~MainFlag::FirstVolume));
}

ArchiveWriter::ArchiveWriter(ArchiveSink& out, ArchiveOptions options)
    : out_(out),
      options_(std::move(options)),
      // Volume and recovery-record flags come with the writers for them.
      mainFlags_(static_cast<uint16_t>(options_.mainFlags & (MainFlag::Lock | MainFlag::Solid))) {
    if (options_.volumes)
        mainFlags_ |= MainFlag::Volume | MainFlag::FirstVolume;
}

RarStatus ArchiveWriter::WriteBytes(const Bytes& bytes) {
    // Volumes are not written yet: an archive that does not fit is refused, not cut.
    if (bytes.size() > out_.SpaceLeft())
        return RarStatus::Unsupported;
    return out_.Write(bytes.data(), bytes.size()) ? RarStatus::Ok : RarStatus::IoError;
}

RarStatus ArchiveWriter::WriteMarkerAndMain(uint16_t flags) {
    RarStatus status = WriteBytes(Bytes(Signature.begin(), Signature.end()));
    if (status != RarStatus::Ok)
        return status;
    MainHeader main;
    main.flags = flags;
    return WriteBytes(EncodeMainHeader(main));
}

RarStatus ArchiveWriter::Begin() {
    RarStatus status = WriteMarkerAndMain(mainFlags_);
    if (status != RarStatus::Ok || options_.comment.empty())
        return status;
    return WriteComment(options_.comment);
}

// Comments are stored service blocks named CMT: right after the main header for the archive,
// right after the file's data for a file. Old embedded comments break some readers.
RarStatus ArchiveWriter::WriteComment(const Bytes& text) {
    FileHeader cmt;
    cmt.type = BlockNewSub;
    cmt.flags = FileFlag::Always;
    cmt.packSize = cmt.unpSize = text.size();
    cmt.hostOs = options_.hostOs;
    cmt.fileCrc = Crc32(text);
    cmt.rawName = {'C', 'M', 'T'};
    const Bytes encoded = EncodeFileHeader(cmt);
    RarStatus status = EnsureRoom(encoded.size() + text.size());
    if (status == RarStatus::Ok)
        status = WriteBytes(encoded);
    return status == RarStatus::Ok ? WriteBytes(text) : status;
}

RarStatus ArchiveWriter::StartEntry(const NewEntry& entry, FileHeader& header) {
    const uint8_t hostOs = entry.hostOs.value_or(options_.hostOs);
    EncodedName name = hostOs == HostUnix ? EncodeUnixEntryName(entry.name, entry.dosName)
                                          : EncodeEntryName(entry.name, entry.dosName);
    if (name.raw.empty() || name.raw.size() > MaxNameField)
        return RarStatus::BadHeader;
    header.type = BlockFile;
    header.flags = FileFlag::Always;
    if (name.unicode)
        header.flags |= FileFlag::Unicode;
    header.rawName = std::move(name.raw);
    header.hostOs = hostOs;
    if (!entry.extTime.empty()) {
        header.flags |= FileFlag::ExtTime;
        header.extTime = entry.extTime;
    }
    header.dosTime = entry.dosTime;
    header.attr = entry.attr;
    return RarStatus::Ok;
}

RarStatus ArchiveWriter::AddDirectory(const NewEntry& entry) {
    FileHeader header;
    RarStatus status = StartEntry(entry, header);
    if (status != RarStatus::Ok)
        return status;
    // unrar knows directories by the dictionary field, bsdtar only by attribute 0x10.
    header.flags |= FileFlag::Directory;
    header.unpVer = UnpVerDirectory;
    header.method = MethodStored;
    // 7-Zip ends a solid group at an entry without the solid flag, directories included.
    if (solidPacker_ && solidPacker_->MethodByte() != MethodStored)
        header.flags |= FileFlag::Solid;
    if (header.hostOs != HostUnix)
        header.attr |= DosAttr::Directory;
    status = WriteBytes(EncodeFileHeader(header));
    if (status != RarStatus::Ok || entry.comment.empty())
        return status;
    return WriteComment(entry.comment);
}

RarStatus ArchiveWriter::AddFile(const NewEntry& entry, ByteReader& data, uint64_t expectedSize) {
    FileHeader header;
    RarStatus status = StartEntry(entry, header);
    if (status != RarStatus::Ok)
        return status;
    return WriteFile(std::move(header), data, expectedSize, entry.stored, options_.password,
                     entry.comment);
}

RarStatus ArchiveWriter::AddRepacked(const FileHeader& old, ByteReader& data, Password* password) {
    FileHeader header;
    header.type = BlockFile;
    // Name, times, attributes and the version number stay; coding, sizes and the split,
    // solid, encryption and dictionary marks follow from how it is written now.
    constexpr uint16_t kept = FileFlag::Unicode | FileFlag::Version | FileFlag::ExtTime;
    header.flags = static_cast<uint16_t>(FileFlag::Always | (old.flags & kept));
    header.rawName = old.rawName;
    header.hostOs = old.hostOs;
    header.dosTime = old.dosTime;
    header.attr = old.attr;
    header.extTime = old.extTime;
    return WriteFile(std::move(header), data, old.unpSize, false, password, {});
}

RarStatus ArchiveWriter::WriteFile(FileHeader header, ByteReader& data, uint64_t expectedSize,
                                   bool stored, Password* password, const Bytes& comment) {
    RarStatus status = RarStatus::Ok;
    std::unique_ptr<Packer> own;
    Packer* packer = nullptr;
    if (stored) {
        own = MakePacker(0);
        packer = own.get();
    } else if (mainFlags_ & MainFlag::Solid) {
        if (!solidPacker_)
            solidPacker_ = MakePacker(options_.methodLevel, options_.dictionaryKb);
        packer = solidPacker_.get();
    } else {
        own = MakePacker(options_.methodLevel, options_.dictionaryKb);
        packer = own.get();
    }
    header.flags |= packer->DictionaryFlags();
    header.unpVer = packer->UnpackVersion();
    header.method = packer->MethodByte();
    // Stored files carry no per-file solid bit: there is no state to continue, and bsdtar
    // refuses every header that has it. Nor does the first file of a solid group. The bit is
    // known before the data: the parts of a file cut across volumes all carry it.
    if (packer->ContinuesSolid())
        header.flags |= FileFlag::Solid;
    // An unpacked link in a solid group: marked like a directory, or 7-Zip starts anew.
    if (stored && solidPacker_ && solidPacker_->MethodByte() != MethodStored)
        header.flags |= FileFlag::Solid;
    header.packSize = header.unpSize = expectedSize;
    if (password) {
        // AES needs unpack version 2.9; each file gets a salt, and so a key, of its own.
        header.flags |= FileFlag::Password | FileFlag::Salt;
        header.unpVer = std::max<uint8_t>(header.unpVer, 29);
        if (!RandomSalt(header.salt))
            return RarStatus::IoError;
        header.packSize = PaddedToBlock(expectedSize) + 16;
    }
    if (NeedsLarge(header.packSize, expectedSize))
        header.flags |= FileFlag::Large;
    Bytes provisional = EncodeFileHeader(header);
    status = EnsureRoom(provisional.size() + 1);
    if (status != RarStatus::Ok)
        return status;
    const uint64_t headerOffset = out_.Position();
    status = WriteBytes(provisional);
    if (status != RarStatus::Ok)
        return status;

    std::optional<SplittingSink> parts;
    if (options_.volumes)
        parts.emplace(*this, header, headerOffset);
    CountingSink counting(out_);
    ByteSink& sink = parts ? static_cast<ByteSink&>(*parts) : counting;
    std::optional<EncryptingSink> cipher;
    if (password)
        cipher.emplace(sink, password->KeyFor(header));
    PackResult packed = packer->Pack(data, cipher ? static_cast<ByteSink&>(*cipher) : sink);
    if (packed.status == RarStatus::Ok && cipher && !cipher->Finish())
        packed.status = RarStatus::IoError;
    if (packed.status != RarStatus::Ok) {
        return out_.SpaceLeft() == 0 ? RarStatus::Unsupported : packed.status;
    }
    header.packSize = cipher ? cipher->Written() : packed.packSize;
    header.unpSize = packed.unpSize;
    header.fileCrc = packed.crc;
    if (NeedsLarge(header.packSize, header.unpSize) && !(header.flags & FileFlag::Large)) {
        return RarStatus::FileChanged;
    }
    if (parts) {
        status = parts->CloseLastPart(header);
        if (status != RarStatus::Ok)
            return status;
        return comment.empty() ? RarStatus::Ok : WriteComment(comment);
    }
    Bytes final = EncodeFileHeader(header);
    if (final.size() != provisional.size())
        return RarStatus::FileChanged;
    if (!out_.PatchAt(headerOffset, final.data(), final.size()))
        return RarStatus::IoError;
    return comment.empty() ? RarStatus::Ok : WriteComment(comment);
}

RarStatus ArchiveWriter::CopyBlocks(ByteSource& source, uint64_t offset, uint64_t end) {
    Bytes buffer(64 * 1024);
    while (offset < end) {
        auto count = static_cast<std::size_t>(std::min<uint64_t>(end - offset, buffer.size()));
        if (!source.ReadAt(offset, buffer.data(), count))
            return RarStatus::Truncated;
        if (count > out_.SpaceLeft())
            return RarStatus::Unsupported;
        if (!out_.Write(buffer.data(), count))
            return RarStatus::IoError;
        offset += count;
    }
    return RarStatus::Ok;
}

RarStatus ArchiveWriter::CopyEntry(ByteSource& source, const ArchiveItem& item) {
    if (IsPacked(item.header))
        solidPacker_.reset();
    return CopyBlocks(source, item.block.offset, item.groupEnd);
}

RarStatus ArchiveWriter::BeginFrom(ByteSource& old, const ArchiveInfo& info) {
    const bool newComment = options_.replaceComment;
    // A self-extracting archive keeps its module in front.
    if (info.markerOffset > 0) {
        if (RarStatus status = CopyBlocks(old, 0, info.markerOffset); status != RarStatus::Ok)
            return status;
    }
    const bool keepsRecovery =
        std::any_of(info.trailing.begin(), info.trailing.end(),
                    [](const KeptBlock& b) { return b.recovery; }) ||
        std::any_of(info.leading.begin(), info.leading.end(),
                    [](const KeptBlock& b) { return b.recovery; });
    if (keepsRecovery && (info.main.flags & MainFlag::Recovery))
        mainFlags_ |= MainFlag::Recovery;
    const bool embedded = (info.main.flags & MainFlag::OldComment) && !newComment &&
                          info.mainRaw.size() > MainHeadSize;
    if (!embedded)
        return BeginWithout(old, info, newComment);
    RarStatus status = WriteBytes(Bytes(Signature.begin(), Signature.end()));
    if (status != RarStatus::Ok)
        return status;
    // An old archive's embedded comment stays where it is, in its own coding; the header
    // keeps whichever of the two CRC spans it had.
    Bytes main = info.mainRaw;
    const bool wholeSpan = HeaderCrc(main) == Get16(main.data());
    const uint16_t ours = MainFlag::Lock | MainFlag::Solid | MainFlag::Recovery;
    const uint16_t flags = static_cast<uint16_t>((Get16(main.data() + 3) & ~ours) | mainFlags_);
    main[3] = static_cast<uint8_t>(flags);
    main[4] = static_cast<uint8_t>(flags >> 8);
    const uint16_t crc =
        HeaderCrc(wholeSpan ? ByteView(main) : ByteView(main).first(MainHeadSize));
    main[0] = static_cast<uint8_t>(crc);
    main[1] = static_cast<uint8_t>(crc >> 8);
    status = WriteBytes(main);
    for (const KeptBlock& b : info.leading) {
        if (status == RarStatus::Ok)
            status = CopyBlocks(old, b.offset, b.end);
    }
    return status;
}

RarStatus ArchiveWriter::BeginWithout(ByteSource& old, const ArchiveInfo& info, bool newComment) {
    RarStatus status = WriteMarkerAndMain(mainFlags_);
    // The comment in the old main header, when it has no block of its own to be copied in.
    const bool commentBlock = std::any_of(info.leading.begin(), info.leading.end(),
                                          [](const KeptBlock& b) { return b.comment; });
    if (status == RarStatus::Ok && !options_.comment.empty() && (newComment || !commentBlock))
        status = WriteComment(options_.comment);
    for (const KeptBlock& b : info.leading) {
        if (status == RarStatus::Ok && !(b.comment && newComment))
            status = CopyBlocks(old, b.offset, b.end);
    }
    return status;
}

RarStatus ArchiveWriter::FinishFrom(ByteSource& old, const ArchiveInfo& info) {
    for (const KeptBlock& b : info.trailing) {
        if (RarStatus status = CopyBlocks(old, b.offset, b.end); status != RarStatus::Ok)
            return status;
    }
    return Finish();
}

RarStatus ArchiveWriter::Finish() {
    EndHeader end;
    if (options_.volumes) {
        end.flags |= EndFlag::VolumeNumber;
        end.volumeNumber = options_.volumes->Number();
    }
    return WriteBytes(EncodeEndHeader(end));
}

}  // namespace kx::rar
