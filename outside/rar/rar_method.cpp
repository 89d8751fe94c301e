// The stored method (0x30) on both sides, and the dispatch by method byte.
#include "outside/rar/rar_method.h"

#include "outside/rar/rar_codec.h"

namespace kx::rar {
namespace {

constexpr std::size_t CopyChunkBytes = 64 * 1024;

class StoredPacker : public Packer {
  public:
    uint8_t MethodByte() const override { return MethodStored; }
    uint8_t UnpackVersion() const override { return UnpVerStored; }
    uint16_t DictionaryFlags() const override { return 0; }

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

}  // namespace

std::unique_ptr<Packer> MakePacker(int /*level*/) {
    return std::make_unique<StoredPacker>();
}

RarStatus Unpack(ByteSource& source, const FileHeader& header, uint64_t dataOffset, ByteSink& out) {
    if (header.IsEncrypted())
        return RarStatus::Encrypted;
    if (header.IsSplit())
        return RarStatus::Unsupported;  // needs the other volumes
    if (header.method == MethodStored)
        return UnpackStored(source, header, dataOffset, out);
    return RarStatus::Unsupported;
}

}  // namespace kx::rar
