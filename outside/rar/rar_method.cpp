// The stored method (0x30) on both sides, and the dispatch by method byte.
#include "outside/rar/rar_method.h"

#include <algorithm>
#include <bit>

#include "outside/rar/codec/lz29_encoder.h"
#include "outside/rar/rar_codec.h"

namespace kx::rar {
namespace {

// Moves entry data between files and the archive, either as a plain copy or through the LZ codec.
// MakePacker picks the packer by level, and Unpack picks the path by the header's method byte.
// Small adapters join the archive's readers and sinks to the codec's interfaces and add up sizes
// and checksums as the bytes pass, so no data is read a second time for them. LzPacker keeps its
// encoder between calls and UnpackState keeps the decoder, so the files of a solid group must pass
// through in archive order.
constexpr std::size_t CopyChunkBytes = 64 * 1024;

// Keeps no state between calls, so each stored file stands alone and ContinuesSolid stays false.
class StoredPacker : public Packer {
  public:
    uint8_t MethodByte() const override { return MethodStored; }
    uint8_t UnpackVersion() const override { return UnpVerStored; }
    uint16_t DictionaryFlags() const override { return 0; }

    // Sizes and checksum describe the file only when the status is Ok. After a failed write the
    // checksum already includes the chunk that unpSize lacks, and packSize is still 0.
    PackResult Pack(ByteReader& in, ByteSink& out) override {
        PackResult result;
        Bytes buffer(CopyChunkBytes);
        for (;;) {
            long n = in.Read(buffer.data(), buffer.size());
            if (n < 0) {
                result.status = RarStatus::IoError;
                return result;
            }
            if (n == 0)
                break;
            auto count = static_cast<std::size_t>(n);
            // The previous sum is passed back in, which makes the chunks add up to one CRC over
            // the whole file.
            result.crc = Crc32(ByteView(buffer.data(), count), result.crc);
            if (!out.Write(buffer.data(), count)) {
                result.status = RarStatus::IoError;
                return result;
            }
            result.unpSize += count;
        }
        result.packSize = result.unpSize;
        return result;
    }
};

// Reads UNP_SIZE bytes and ignores whatever the data area holds beyond them. The checksum is known
// only at the end, so with BadDataCrc `out` has already received the whole file.
RarStatus UnpackStored(ByteSource& source, const FileHeader& header, uint64_t dataOffset,
                       ByteSink& out) {
    // Stored data is exactly UNP_SIZE bytes; a shorter data area cannot hold the file.
    if (header.packSize < header.unpSize)
        return RarStatus::BadHeader;
    Bytes buffer(CopyChunkBytes);
    uint32_t crc = 0;
    uint64_t left = header.unpSize;
    uint64_t pos = dataOffset;
    while (left > 0) {
        // The last chunk is cut to what is left: 150000 bytes go as 65536, 65536 and 18928.
        auto count = static_cast<std::size_t>(std::min<uint64_t>(left, buffer.size()));
        if (!source.ReadAt(pos, buffer.data(), count))
            return RarStatus::Truncated;
        crc = Crc32(ByteView(buffer.data(), count), crc);
        if (!out.Write(buffer.data(), count))
            return RarStatus::IoError;
        pos += count;
        left -= count;
    }
    return crc == header.fileCrc ? RarStatus::Ok : RarStatus::BadDataCrc;
}

// The file being added, counted and summed on its way into the encoder.
class CountingInput : public codec::CodecInput {
  public:
    explicit CountingInput(ByteReader& in) : in_(in) {}
    // Zero and negative results pass through unchanged and uncounted, so the encoder sees the end
    // of input or the error itself.
    long Read(uint8_t* out, std::size_t count) override {
        long n = in_.Read(out, count);
        if (n > 0) {
            crc = Crc32(ByteView(out, static_cast<std::size_t>(n)), crc);
            size += static_cast<uint64_t>(n);
        }
        return n;
    }
    uint32_t crc = 0;
    uint64_t size = 0;

  private:
    ByteReader& in_;
};

// Measures the packed size. It needs no checksum, because the header's CRC covers the unpacked
// data.
class CountingOutput : public codec::CodecOutput {
  public:
    explicit CountingOutput(ByteSink& out) : out_(out) {}
    bool Write(const uint8_t* data, std::size_t count) override {
        size += count;
        return out_.Write(data, count);
    }
    uint64_t size = 0;

  private:
    ByteSink& out_;
};

// One encoder serves all Pack calls of an object, and from the second file on ContinuesSolid
// reports true. A file that must be readable on its own needs a packer of its own.
class LzPacker : public Packer {
  public:
    LzPacker(int level, uint32_t windowBytes)
        : level_(level), windowBytes_(windowBytes), encoder_(level, windowBytes) {}
    // Levels 1 to 5 give 0x31 to 0x35; MakePacker keeps the level in that range.
    uint8_t MethodByte() const override { return static_cast<uint8_t>(MethodStored + level_); }
    uint8_t UnpackVersion() const override { return 29; }
    // For 4096 KiB, 4194304 >> 16 is 64, which has 6 trailing zero bits, and 6 << 5 gives 0xC0.
    // The window must be a power of two of at least 64 KiB, or the result would be wrong or spill
    // out of bits 5-7.
    uint16_t DictionaryFlags() const override {
        // 64 KiB shifted by the field's value.
        return static_cast<uint16_t>(std::countr_zero(windowBytes_ >> 16) << 5);
    }
    // Ask before calling Pack for the file in question; afterwards the answer is about the next
    // file.
    bool ContinuesSolid() const override { return files_ > 0; }

    PackResult Pack(ByteReader& in, ByteSink& out) override {
        CountingInput input(in);
        CountingOutput output(out);
        // Counted before encoding, so a file that fails midway still counts as having used the
        // encoder.
        ++files_;
        codec::CodecStatus status = encoder_.EncodeFile(input, output);
        PackResult result;
        // Every encoder failure is reported as IoError, whatever its codec status.
        result.status = status == codec::CodecStatus::Ok ? RarStatus::Ok : RarStatus::IoError;
        result.unpSize = input.size;
        result.packSize = output.size;
        result.crc = input.crc;
        return result;
    }

  private:
    int level_;
    uint32_t windowBytes_;
    codec::Lz29Encoder encoder_;
    unsigned files_ = 0;
};

// The packed data area as the decoder's input: exactly PACK_SIZE bytes from the source.
class AreaInput : public codec::CodecInput {
  public:
    AreaInput(ByteSource& source, uint64_t offset, uint64_t size)
        : source_(source), pos_(offset), left_(size) {}
    long Read(uint8_t* out, std::size_t count) override {
        // The first limit keeps the decoder out of what follows the data area. With 300 bytes due
        // at offset 900 of a 1000-byte archive, the second limit gives 100 bytes and then 0. Size
        // and position are compared before subtracting, since the unsigned difference would wrap
        // for an offset past the end.
        count = static_cast<std::size_t>(std::min<uint64_t>(count, left_));
        // What the archive file lacks reads as the end of the data: the decoder reports it.
        count = static_cast<std::size_t>(
            std::min<uint64_t>(count, source_.Size() > pos_ ? source_.Size() - pos_ : 0));
        if (count == 0)
            return 0;
        if (!source_.ReadAt(pos_, out, count))
            return -1;
        pos_ += count;
        left_ -= count;
        return static_cast<long>(count);
    }

  private:
    ByteSource& source_;
    uint64_t pos_;
    uint64_t left_;
};

// Collects what Unpack compares with the header after decoding: the unpacked size and its CRC.
class CrcOutput : public codec::CodecOutput {
  public:
    explicit CrcOutput(ByteSink& out) : out_(out) {}
    bool Write(const uint8_t* data, std::size_t count) override {
        crc = Crc32(ByteView(data, count), crc);
        size += count;
        return out_.Write(data, count);
    }
    uint32_t crc = 0;
    uint64_t size = 0;

  private:
    ByteSink& out_;
};

// Failures of input and output fall together as IoError, while faults in the data keep their own
// status.
RarStatus StatusOf(const codec::CodecResult& result) {
    switch (result.status) {
        case codec::CodecStatus::Ok:
            return RarStatus::Ok;
        case codec::CodecStatus::Truncated:
            return RarStatus::Truncated;
        case codec::CodecStatus::Corrupt:
            return RarStatus::BadData;
        case codec::CodecStatus::Unsupported:
            return RarStatus::Unsupported;
        case codec::CodecStatus::InputError:
        case codec::CodecStatus::OutputError:
            return RarStatus::IoError;
    }
    return RarStatus::BadData;
}

}  // namespace

std::unique_ptr<Packer> MakePacker(int level, uint32_t dictionaryKb) {
    if (level <= 0)
        return std::make_unique<StoredPacker>();
    // Rounding down comes before the clamp, and both bounds are powers of two, so the result is
    // one too. 1000 becomes 512 KiB, 0 becomes 64 KiB and 10000 becomes 4096 KiB.
    uint32_t windowBytes = std::clamp<uint32_t>(std::bit_floor(dictionaryKb), 64, 4096) * 1024;
    return std::make_unique<LzPacker>(std::min(level, 5), windowBytes);
}

// The refusals and the stored path return before `state` is touched. `state->continues` is only
// read here, so the caller has to set it between files.
RarStatus Unpack(ByteSource& source, const FileHeader& header, uint64_t dataOffset, ByteSink& out,
                 UnpackState* state) {
    if (header.IsEncrypted())
        return RarStatus::Encrypted;
    if (header.IsSplit())
        return RarStatus::Unsupported;  // needs the other volumes
    if (header.method == MethodStored)
        return UnpackStored(source, header, dataOffset, out);
    if (header.method > MethodBest)
        return RarStatus::Unsupported;
    // Without a caller's state a fresh decoder serves this one file, and its detail text is lost
    // on return.
    UnpackState local;
    UnpackState& s = state ? *state : local;
    const bool solid = state && state->continues;
    AreaInput input(source, dataOffset, header.packSize);
    CrcOutput output(out);
    codec::CodecResult result =
        s.unpacker.Unpack(header.unpVer, solid, header.unpSize, input, output);
    // Copied on success too, so that no text of an earlier file is left behind.
    s.detail = result.message;
    if (!result.ok())
        return StatusOf(result);
    // A decoder that ends with Ok may still have produced the wrong amount; that is reported as
    // BadData before the checksum is looked at.
    if (output.size != header.unpSize)
        return RarStatus::BadData;
    return output.crc == header.fileCrc ? RarStatus::Ok : RarStatus::BadDataCrc;
}

}  // namespace kx::rar
