// The archive file seam on the DOS of the virtual PC, and the line reader for list files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/archive_file.h"
#include "platform/dos/dos.h"

namespace kx {

// Names are DOS names, resolved against the PC's drives and current directories, so a program
// opens an archive under the name its user typed or its search found.
class DosArchiveFileSystem final : public ArchiveFileSystem {
  public:
    explicit DosArchiveFileSystem(Dos& dos) : dos_(dos) {}
    bool Exists(std::string_view name) override;
    std::unique_ptr<ArchiveFile> Open(std::string_view name) override;

  private:
    Dos& dos_;
};

// One DOS handle opened for reading. The readers ask for a few bytes at a time (ARJ names
// come byte by byte), so reads are served from a buffer of the file's bytes at the position.
class DosArchiveFile final : public ArchiveFile {
  public:
    DosArchiveFile(Dos& dos, uint16_t handle, uint32_t sizeBytes);
    ~DosArchiveFile() override;
    DosArchiveFile(const DosArchiveFile&) = delete;
    DosArchiveFile& operator=(const DosArchiveFile&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    bool Seek(int64_t offset) override;
    uint32_t Tell() const override { return position_; }
    uint32_t Size() const override { return size_; }

  private:
    // Reads count bytes at position_ into out; the number read or -1 on a DOS error.
    int32_t ReadAt(uint8_t* out, uint32_t count);

    Dos& dos_;
    uint16_t handle_;
    uint32_t size_;
    uint32_t position_ = 0;
    uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
    uint32_t bufferBytes_ = 0;
    std::array<uint8_t, 8192> buffer_{};
};

// A DOS text file read one line at a time, as a program's text-file variable reads it: a line
// ends at CR LF or LF, and only its first maxChars characters are kept.
class DosTextReader {
  public:
    // Takes over the handle and closes it when it goes.
    DosTextReader(Dos& dos, uint16_t handle) : dos_(dos), handle_(handle) {}
    ~DosTextReader();
    DosTextReader(const DosTextReader&) = delete;
    DosTextReader& operator=(const DosTextReader&) = delete;

    // False at the end of the file (or on a read error) with nothing read.
    bool ReadLine(std::string& line, std::size_t maxChars = 255);

  private:
    bool Fill();

    Dos& dos_;
    uint16_t handle_;
    std::array<char, 8192> buffer_{};
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
};

}  // namespace kx
