// Walking an archive's blocks and extracting its files.
#include "outside/rar/rar_reader.h"

#include "outside/rar/rar_method.h"
#include "outside/rar/rar_names.h"
#include "outside/rar/rar_scan.h"

namespace kx::rar {
namespace {

bool IsServiceNamed(const FileHeader& header, std::string_view name) {
    return header.rawName.size() == name.size() &&
           std::equal(name.begin(), name.end(), header.rawName.begin());
}

}  // namespace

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
        case RarStatus::Locked:
            return "archive is locked";
        case RarStatus::IoError:
            return "read or write error";
        case RarStatus::FileChanged:
            return "file changed while it was read";
    }
    return "?";
}

RarStatus ArchiveReader::Open() {
    info_ = ArchiveInfo{};
    uint64_t marker = FindMarker(source_);
    if (marker == NotFound)
        return RarStatus::NotArchive;
    info_.markerOffset = marker;
    Bytes header;
    RarStatus status = ReadBlockAt(source_, marker + Signature.size(), info_.mainBlock, header);
    if (status != RarStatus::Ok)
        return RarStatus::NotArchive;
    DecodeMainHeader(header, info_.main);
    // Encrypted headers cannot be walked without the key.
    if (info_.main.flags & MainFlag::EncryptedHeaders)
        return RarStatus::Unsupported;
    info_.comment = info_.main.oldComment;
    info_.headerAreaEnd = info_.mainBlock.End();
    return Walk(info_.mainBlock.End());
}

RarStatus ArchiveReader::Walk(uint64_t pos) {
    Bytes header;
    const uint64_t size = source_.Size();
    while (pos < size) {
        Block block;
        RarStatus status = ReadBlockAt(source_, pos, block, header);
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
                ArchiveItem item;
                item.name = DecodeEntryName(file);
                item.dosName = DecodeDosName(file);
                item.header = std::move(file);
                item.block = block;
                item.groupEnd = block.End();
                info_.items.push_back(std::move(item));
            } else if (info_.items.empty()) {
                // Service data before the first file belongs to the archive.
                if (IsServiceNamed(file, "CMT"))
                    ReadStoredService(block, file, info_.comment);
                info_.headerAreaEnd = block.End();
            } else if (!IsServiceNamed(file, "RR")) {
                // A comment, ACL or stream after a file belongs to that file.
                ArchiveItem& owner = info_.items.back();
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
        }
        // Old comment, authenticity, sub-block and recovery blocks are skipped.
        pos = block.End();
    }
    return RarStatus::Ok;
}

bool ArchiveReader::ReadStoredService(const Block& block, const FileHeader& header, Bytes& out) {
    if (header.method != MethodStored || header.IsEncrypted() || header.unpSize > MaxCommentBytes ||
        header.packSize < header.unpSize) {
        return false;
    }
    Bytes data(static_cast<std::size_t>(header.unpSize));
    if (!source_.ReadAt(block.DataOffset(), data.data(), data.size()))
        return false;
    if (Crc32(data) != header.fileCrc)
        return false;
    out = std::move(data);
    return true;
}

// Whether an item's compressed data continues the decoder state of the compressed file
// before it (RAR 1.5 data has no flag of its own: the archive's flag stands for it).
bool ArchiveReader::ContinuesSolid(std::size_t index) const {
    const FileHeader& h = info_.items[index].header;
    if (h.unpVer >= 20)
        return (h.flags & FileFlag::Solid) != 0;
    if (!(info_.main.flags & MainFlag::Solid))
        return false;
    for (std::size_t i = index; i-- > 0;) {
        const FileHeader& before = info_.items[i].header;
        if (!before.IsDirectory() && before.method != MethodStored)
            return true;
    }
    return false;
}

RarStatus ArchiveReader::Decode(std::size_t index, ByteSink& sink) {
    const ArchiveItem& item = info_.items[index];
    state_.continues = ContinuesSolid(index);
    RarStatus status = Unpack(source_, item.header, item.block.DataOffset(), sink, &state_);
    // The state is ready for the next compressed file only after a sound one.
    std::size_t next = index + 1;
    while (next < info_.items.size() && (info_.items[next].header.IsDirectory() ||
                                         info_.items[next].header.method == MethodStored)) {
        ++next;
    }
    nextSolid_ = status == RarStatus::Ok ? next : SIZE_MAX;
    return status;
}

RarStatus ArchiveReader::Extract(const ArchiveItem& item, ByteSink& sink) {
    if (item.header.IsDirectory())
        return RarStatus::Ok;
    const auto index = static_cast<std::size_t>(&item - info_.items.data());
    if (item.header.method == MethodStored || index >= info_.items.size())
        return Unpack(source_, item.header, item.block.DataOffset(), sink);
    if (ContinuesSolid(index) && nextSolid_ != index) {
        // Decode the group from its first file up to this one.
        std::size_t first = index;
        while (first > 0) {
            const FileHeader& h = info_.items[first].header;
            if (!h.IsDirectory() && h.method != MethodStored && !ContinuesSolid(first))
                break;
            --first;
        }
        for (std::size_t i = first; i < index; ++i) {
            const FileHeader& h = info_.items[i].header;
            if (h.IsDirectory() || h.method == MethodStored)
                continue;
            NullSink skipped;
            RarStatus status = Decode(i, skipped);
            if (status != RarStatus::Ok)
                return status;
        }
    }
    return Decode(index, sink);
}

RarStatus ArchiveReader::Test(const ArchiveItem& item) {
    NullSink sink;
    return Extract(item, sink);
}

}  // namespace kx::rar
