// Host-file and memory implementations of the archive file seam.
#include "archive/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kx {
namespace {

// Supplies archive bytes from host files or from memory behind one interface, so that readers work
// alike on both. Open of a file system object hands out a file object with its own 32-bit
// position, which Read advances and Seek sets. The host variant owns its descriptor and closes it
// on destruction. The memory variant only views bytes held in the file system's map, so that map
// entry must outlive it unchanged.
class HostArchiveFile final : public ArchiveFile {
  public:
    HostArchiveFile(int fd, uint32_t sizeBytes) : fd_(fd), size_(sizeBytes) {}
    ~HostArchiveFile() override { ::close(fd_); }
    HostArchiveFile(const HostArchiveFile&) = delete;
    HostArchiveFile& operator=(const HostArchiveFile&) = delete;

    int32_t Read(void* buffer, int32_t count) override {
        if (count <= 0)
            return 0;
        auto* out = static_cast<uint8_t*>(buffer);
        int32_t done = 0;
        // A single read may deliver fewer bytes than asked, so it repeats until count is reached
        // or the file ends.
        while (done < count) {
            ssize_t n = ::read(fd_, out + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR)
                continue;
            // Bytes already read are still reported; -1 means that none arrived, and position_
            // then stays as it was.
            if (n < 0)
                return done > 0 ? done : -1;
            if (n == 0)
                break;
            done += static_cast<int32_t>(n);
        }
        position_ += static_cast<uint32_t>(done);
        return done;
    }
    bool Seek(int64_t offset) override {
        if (offset < 0 || offset > 0xFFFFFFFFLL)
            return false;
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
            return false;
        position_ = static_cast<uint32_t>(offset);
        return true;
    }
    uint32_t Tell() const override { return position_; }
    uint32_t Size() const override { return size_; }

  private:
    int fd_;
    uint32_t size_;
    uint32_t position_ = 0;
};

}  // namespace

bool HostArchiveFileSystem::Exists(std::string_view name) {
    struct stat st {};
    return ::stat(std::string(name).c_str(), &st) == 0;
}

std::unique_ptr<ArchiveFile> HostArchiveFileSystem::Open(std::string_view name) {
    int fd = ::open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // On POSIX a directory can be opened read-only, so the type check is what turns it away.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // DOS sizes are 32 bits; a larger host file shows its first 4 GB.
    auto sizeBytes = static_cast<uint32_t>(std::min<int64_t>(st.st_size, 0xFFFFFFFFLL));
    return std::make_unique<HostArchiveFile>(fd, sizeBytes);
}

int32_t MemoryArchiveFile::Read(void* buffer, int32_t count) {
    // Seek may have left position_ beyond the end; testing that first keeps the subtraction below
    // from wrapping.
    if (count <= 0 || position_ >= bytes_.size())
        return 0;
    // With 10 bytes, position 8 and count 5, this gives 2.
    auto n = static_cast<int32_t>(
        std::min<size_t>(static_cast<size_t>(count), bytes_.size() - position_));
    std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += static_cast<uint32_t>(n);
    return n;
}

bool MemoryArchiveFile::Seek(int64_t offset) {
    if (offset < 0 || offset > 0xFFFFFFFFLL)
        return false;
    position_ = static_cast<uint32_t>(offset);
    return true;
}

void MemoryArchiveFileSystem::Add(std::string name, std::vector<uint8_t> bytes) {
    // Adding a name again replaces its bytes, so no file opened from the old ones may still be in
    // use.
    files_[std::move(name)] = std::move(bytes);
}

void MemoryArchiveFileSystem::AddDirectory(std::string name) {
    directories_[std::move(name)] = true;
}

bool MemoryArchiveFileSystem::Exists(std::string_view name) {
    return files_.find(name) != files_.end() || directories_.find(name) != directories_.end();
}

std::unique_ptr<ArchiveFile> MemoryArchiveFileSystem::Open(std::string_view name) {
    // Names added by AddDirectory are not searched: they exist but do not open.
    auto it = files_.find(name);
    if (it == files_.end())
        return nullptr;
    return std::make_unique<MemoryArchiveFile>(it->second);
}

}  // namespace kx
