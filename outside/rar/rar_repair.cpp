// Repair by scanning: copy what is intact, step over damage byte by byte.
#include "outside/rar/rar_repair.h"

#include <algorithm>
#include <cstring>

#include "outside/rar/rar_method.h"
#include "outside/rar/rar_names.h"
#include "outside/rar/rar_writer.h"

namespace kx::rar {
namespace {

// The first raw signature, even when the main header after it is damaged.
uint64_t FindBareSignature(ByteSource& source) {
    // At most MarkerSearchLimit (8 MiB) is read in one go; a smaller source is read whole.
    const uint64_t end = std::min<uint64_t>(source.Size(), MarkerSearchLimit);
    Bytes buffer(static_cast<std::size_t>(end));
    // The size is tested first, so a source shorter than a signature is never read. A failed read
    // also counts as no signature, and the caller then scans from offset 0.
    if (buffer.size() < Signature.size() || !source.ReadAt(0, buffer.data(), buffer.size())) {
        return NotFound;
    }
    auto it = std::search(buffer.begin(), buffer.end(), Signature.begin(), Signature.end());
    return it == buffer.end() ? NotFound : static_cast<uint64_t>(it - buffer.begin());
}

// The lengths must agree first, because std::equal walks name.size() bytes of raw without checking
// where raw ends.
bool IsNamed(const Bytes& raw, std::string_view name) {
    return raw.size() == name.size() && std::equal(name.begin(), name.end(), raw.begin());
}

// Start() settles main_ and the offset to walk from, Run() then copies block by block, and both
// record what happened in report_. The report accumulates, so an object serves a single Run().
class Repairer {
  public:
    Repairer(ByteSource& source, ArchiveSink& out) : source_(source), out_(out) {}

    RepairReport Run() {
        uint64_t pos = Start();
        if (report_.status != RarStatus::Ok)
            return report_;
        // Nothing is written before Start() has succeeded, so out stays untouched when no archive
        // is found.
        if (!Put(Bytes(Signature.begin(), Signature.end())) || !Put(EncodeMainHeader(main_))) {
            return Fail(RarStatus::IoError);
        }
        EndHeader end;
        Bytes header;
        const uint64_t size = source_.Size();
        while (pos < size) {
            Block block;
            RarStatus status = ReadBlockAt(source_, pos, block, header);
            // Only a failing read ends the repair. Truncated or malformed blocks are damage and
            // are stepped over below.
            if (status == RarStatus::IoError)
                return Fail(status);
            FileHeader file;
            if (status == RarStatus::Ok &&
                (block.head.type == BlockFile || block.head.type == BlockNewSub)) {
                // The block header may read well while its file fields do not decode; overwriting
                // status sends such a block down the damage path too.
                status = DecodeFileHeader(header, file);
            }
            if (status != RarStatus::Ok || block.head.type == BlockMain ||
                block.head.type == BlockMarker) {
                // The search begins one byte further on: FindFileHeader could otherwise return pos
                // again for a header that does not decode, and the loop would never advance. With
                // pos 500 and the next header at 620, 120 bytes count as skipped.
                uint64_t next = FindFileHeader(source_, pos + 1);
                if (next == NotFound) {
                    report_.bytesSkipped += size - pos;
                    break;
                }
                report_.bytesSkipped += next - pos;
                pos = next;
                continue;
            }
            // The walk stops here, so anything behind the end block is not copied. Without an end
            // block, end keeps its defaults.
            if (block.head.type == BlockEnd) {
                DecodeEndHeader(header, end);
                break;
            }
            // File blocks and service blocks pass, except the recovery record "RR", which
            // describes the old archive's bytes. Other types are counted as dropped.
            bool keep = block.head.type == BlockFile ||
                        (block.head.type == BlockNewSub && !IsNamed(file.rawName, "RR"));
            if (keep) {
                if (!Copy(block))
                    return Fail(RarStatus::IoError);
                if (block.head.type == BlockFile) {
                    ++report_.itemsCopied;
                    // The check comes after the copy, so an entry with bad data is still in the
                    // new archive and is merely listed in the report.
                    CheckData(file, block);
                }
            } else {
                ++report_.blocksDropped;
            }
            pos = block.End();
        }
        // A DATACRC over the old bytes no longer holds; volume numbering does.
        end.flags =
            static_cast<uint16_t>((end.flags & ~EndFlag::DataCrc) | BlockFlag::SkipIfUnknown);
        if (!Put(EncodeEndHeader(end)))
            return Fail(RarStatus::IoError);
        return report_;
    }

  private:
    // Finds where the archive begins and settles the main header; returns the first offset
    // to walk from.
    uint64_t Start() {
        Bytes header;
        uint64_t marker = FindMarker(source_);
        if (marker != NotFound) {
            report_.markerOffset = marker;
            Block block;
            // FindMarker has already read this same block successfully and seen that it is a main
            // header, so the status is not looked at again.
            ReadBlockAt(source_, marker + Signature.size(), block, header);
            DecodeMainHeader(header, main_);
            main_.flags &= MainFlag::Writable;
            // Recovery records are left out of the copy, so the main header must not announce one.
            main_.flags &= static_cast<uint16_t>(~MainFlag::Recovery);
            main_.reserved1 = 0;
            main_.reserved2 = 0;
            main_.oldComment.clear();
            return block.End();
        }
        report_.mainHeaderRebuilt = true;
        marker = FindBareSignature(source_);
        // With a seven-byte signature at 100, the search starts at 107; a first header at 150 then
        // makes 43 bytes skipped. Without a signature, everything before the first header counts.
        uint64_t from = marker == NotFound ? 0 : marker + Signature.size();
        uint64_t first = FindFileHeader(source_, from);
        if (first == NotFound) {
            report_.status = RarStatus::NotArchive;
            return 0;
        }
        report_.markerOffset = marker;
        report_.bytesSkipped = first - from;
        main_.flags = SolidFromFiles(first);
        return first;
    }

    // A rebuilt main header is solid when a file header says it continues the one before.
    uint16_t SolidFromFiles(uint64_t pos) {
        // The walk goes from block to block by their sizes and ends at the first one that does not
        // read, so only files up to there can make the header solid.
        Bytes header;
        Block block;
        while (ReadBlockAt(source_, pos, block, header) == RarStatus::Ok) {
            if (block.head.type == BlockFile && (block.head.flags & FileFlag::Solid)) {
                return MainFlag::Solid;
            }
            pos = block.End();
        }
        return 0;
    }

    void CheckData(const FileHeader& file, const Block& block) {
        // A solid file's data can only be checked with the files before it.
        if (file.IsDirectory() || file.IsEncrypted() || file.IsSplit() ||
            (file.method != MethodStored && (file.flags & FileFlag::Solid))) {
            return;
        }
        // The data is unpacked from the source only for the resulting status; the output is
        // discarded.
        NullSink sink;
        if (Unpack(source_, file, block.DataOffset(), sink) != RarStatus::Ok) {
            report_.damagedItems.push_back(DecodeEntryName(file));
        }
    }

    bool Put(const Bytes& bytes) { return out_.Write(bytes.data(), bytes.size()); }

    bool Copy(const Block& block) {
        // Header and data are copied as one byte range, so the entry is neither unpacked nor
        // encoded again.
        ArchiveWriter copier(out_, ArchiveOptions{});
        return copier.CopyBlocks(source_, block.offset, block.End()) == RarStatus::Ok;
    }

    RepairReport Fail(RarStatus status) {
        report_.status = status;
        return report_;
    }

    ByteSource& source_;
    ArchiveSink& out_;
    MainHeader main_;
    RepairReport report_;
};

}  // namespace

RepairReport RepairArchive(ByteSource& damaged, ArchiveSink& out) {
    return Repairer(damaged, out).Run();
}

}  // namespace kx::rar
