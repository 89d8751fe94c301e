// The byte streams the container code reads and writes, with memory and host-file forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "outside/rar/rar_format.h"

namespace kx::rar {

// Random access to an archive (or what is left of one).
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `count` bytes at `offset`; false on a short read or an error.
    virtual bool ReadAt(uint64_t offset, uint8_t* out, std::size_t count) = 0;
};

// Sequential input: a file being added.
class ByteReader {
  public:
    virtual ~ByteReader() = default;
    // Bytes read (0 at the end), or -1 on an error.
    virtual long Read(uint8_t* out, std::size_t count) = 0;
};

// Sequential output: extracted data.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool Write(const uint8_t* data, std::size_t count) = 0;
};

// Output of the archive writer. Headers are written before their data and corrected once
// the data is known, so the archive file must allow rewriting bytes already written. A
// volume writer later answers SpaceLeft with what fits into the current volume.
class ArchiveSink : public ByteSink {
  public:
    virtual uint64_t Position() const = 0;
    virtual bool PatchAt(uint64_t offset, const uint8_t* data, std::size_t count) = 0;
    virtual uint64_t SpaceLeft() const { return UINT64_MAX; }
};

class MemorySource : public ByteSource {
  public:
    explicit MemorySource(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}
    MemorySource(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, uint8_t* out, std::size_t count) override;

  private:
    const uint8_t* data_;
    std::size_t size_;
};

class MemoryReader : public ByteReader {
  public:
    explicit MemoryReader(const Bytes& bytes) : bytes_(bytes) {}
    long Read(uint8_t* out, std::size_t count) override;

  private:
    const Bytes& bytes_;
    std::size_t pos_ = 0;
};

class MemorySink : public ArchiveSink {
  public:
    bool Write(const uint8_t* data, std::size_t count) override;
    uint64_t Position() const override { return bytes.size(); }
    bool PatchAt(uint64_t offset, const uint8_t* data, std::size_t count) override;

    Bytes bytes;
};

// Throws everything away (a test run that only checks CRCs).
class NullSink : public ByteSink {
  public:
    bool Write(const uint8_t*, std::size_t count) override {
        written += count;
        return true;
    }
    uint64_t written = 0;
};

// A host file descriptor owned by the object.
class HostFile {
  public:
    HostFile() = default;
    explicit HostFile(int fd) : fd_(fd) {}
    HostFile(HostFile&& other) noexcept : fd_(other.Release()) {}
    HostFile& operator=(HostFile&& other) noexcept;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    ~HostFile();

    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Release();
    void Close();

  private:
    int fd_ = -1;
};

HostFile OpenHostRead(const std::filesystem::path& path);

class HostFileSource : public ByteSource {
  public:
    explicit HostFileSource(HostFile file);
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, uint8_t* out, std::size_t count) override;
    bool IsOpen() const { return file_.IsOpen(); }

  private:
    HostFile file_;
    uint64_t size_ = 0;
};

class HostFileReader : public ByteReader {
  public:
    explicit HostFileReader(int fd) : fd_(fd) {}
    long Read(uint8_t* out, std::size_t count) override;

  private:
    int fd_;
};

class HostFileSink : public ArchiveSink {
  public:
    explicit HostFileSink(int fd) : fd_(fd) {}
    bool Write(const uint8_t* data, std::size_t count) override;
    uint64_t Position() const override { return pos_; }
    bool PatchAt(uint64_t offset, const uint8_t* data, std::size_t count) override;

  private:
    int fd_;
    uint64_t pos_ = 0;
};

// Extracted data straight into a host descriptor (not owned).
class HostFdSink : public ByteSink {
  public:
    explicit HostFdSink(int fd) : fd_(fd) {}
    bool Write(const uint8_t* data, std::size_t count) override;

  private:
    int fd_;
};

}  // namespace kx::rar
