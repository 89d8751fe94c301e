// The file seam the archive readers and the recogniser read through: host files and memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// One archive opened for reading only. Offsets are 32-bit as on DOS; positions past the end
// seek fine and then read nothing, as DOS function 42h allows.
class ArchiveFile {
  public:
    virtual ~ArchiveFile() = default;
    // Up to count bytes into buffer; the number read (0 at the end) or -1 on a read error.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Offsets below 0 or beyond 32 bits fail.
    virtual bool Seek(int64_t offset) = 0;
    virtual uint32_t Tell() const = 0;
    virtual uint32_t Size() const = 0;
};

// Where names are looked up. The readers pass names exactly as their caller gave them.
class ArchiveFileSystem {
  public:
    virtual ~ArchiveFileSystem() = default;
    // The attribute query (DOS 4300h) succeeds: a file or a directory of that name exists.
    virtual bool Exists(std::string_view name) = 0;
    // Opened for reading only; nullptr when it cannot be opened (missing, a directory, denied).
    virtual std::unique_ptr<ArchiveFile> Open(std::string_view name) = 0;
};

// Names are host paths, used as they stand.
class HostArchiveFileSystem final : public ArchiveFileSystem {
  public:
    bool Exists(std::string_view name) override;
    std::unique_ptr<ArchiveFile> Open(std::string_view name) override;
};

// A read-only view of bytes that someone else keeps alive (fuzzing, tests).
class MemoryArchiveFile final : public ArchiveFile {
  public:
    explicit MemoryArchiveFile(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    int32_t Read(void* buffer, int32_t count) override;
    bool Seek(int64_t offset) override;
    uint32_t Tell() const override { return position_; }
    uint32_t Size() const override { return static_cast<uint32_t>(bytes_.size()); }

  private:
    std::span<const uint8_t> bytes_;
    uint32_t position_ = 0;
};

// Files held in memory under their names; a name added with no bytes is an empty file.
class MemoryArchiveFileSystem final : public ArchiveFileSystem {
  public:
    void Add(std::string name, std::vector<uint8_t> bytes);
    void AddDirectory(std::string name);
    bool Exists(std::string_view name) override;
    std::unique_ptr<ArchiveFile> Open(std::string_view name) override;

  private:
    std::map<std::string, std::vector<uint8_t>, std::less<>> files_;
    std::map<std::string, bool, std::less<>> directories_;
};

}  // namespace kx
