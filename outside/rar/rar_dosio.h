// The container library's byte streams over DOS file handles of the virtual PC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "outside/rar/rar_io.h"
#include "platform/dos/dos.h"

namespace kx::rar {

// Where a file's real name is long (no 8.3 form of its own): the folder its DOS name is in, as
// that name spells it ("." for the current one), and the real name (UTF-8). Files made beside
// it take long names too, where their readers look for them.
struct LongPlace {
    DosPath dir;
    std::string name;
};
std::optional<LongPlace> LongPlaceOf(Dos& dos, const DosPath& path);

// A DOS handle closed when the object goes.
class DosHandle {
  public:
    DosHandle() = default;
    DosHandle(Dos& dos, uint16_t handle) : dos_(&dos), handle_(handle) {}
    DosHandle(DosHandle&& other) noexcept : dos_(other.dos_), handle_(other.handle_) {
        other.dos_ = nullptr;
    }
    DosHandle& operator=(DosHandle&& other) noexcept;
    DosHandle(const DosHandle&) = delete;
    DosHandle& operator=(const DosHandle&) = delete;
    ~DosHandle() { Close(); }

    bool IsOpen() const { return dos_ != nullptr; }
    uint16_t Get() const { return handle_; }
    DosError Close();

  private:
    Dos* dos_ = nullptr;
    uint16_t handle_ = 0;
};

// Random access through seek and read. DOS file pointers are 32 bits wide, so an archive
// reads up to 4 GiB.
class DosFileSource : public ByteSource {
  public:
    DosFileSource(Dos& dos, uint16_t handle);
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, uint8_t* out, std::size_t count) override;

  private:
    Dos& dos_;
    uint16_t handle_;
    uint64_t size_ = 0;
};

// Sequential reading of a file being added; a break request ends it as an error.
class DosFileReader : public ByteReader {
  public:
    DosFileReader(Dos& dos, uint16_t handle) : dos_(dos), handle_(handle) {}
    long Read(uint8_t* out, std::size_t count) override;

  private:
    Dos& dos_;
    uint16_t handle_;
};

// Writing a new file (extracted data, a repaired archive); headers already written can be
// corrected through the file pointer.
class DosFileSink : public ArchiveSink {
  public:
    DosFileSink(Dos& dos, uint16_t handle) : dos_(dos), handle_(handle) {}
    bool Write(const uint8_t* data, std::size_t count) override;
    uint64_t Position() const override { return pos_; }
    bool PatchAt(uint64_t offset, const uint8_t* data, std::size_t count) override;

  private:
    Dos& dos_;
    uint16_t handle_;
    uint64_t pos_ = 0;
};

}  // namespace kx::rar
