// Memory and host-file forms of the container's byte streams.
#include "outside/rar/rar_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx::rar {

// Backs the abstract sources, readers and sinks with memory buffers and POSIX file descriptors.
// Sources read at explicit offsets and keep no cursor, readers advance through their input, and
// archive sinks append but let bytes already written be patched. HostFile closes the descriptor it
// holds, while HostFileReader, HostFileSink and HostFdSink only borrow a number, so its owner must
// outlive them. Calls interrupted by a signal are repeated, and other failed system calls come
// back as return values.
bool MemorySource::ReadAt(uint64_t offset, uint8_t* out, std::size_t count) {
    // Checking the offset first keeps the subtraction from wrapping. With 10 bytes, offset 8 and
    // count 5, 5 exceeds the 2 left and nothing is copied.
    if (offset > size_ || count > size_ - offset)
        return false;
    if (count)
        std::memcpy(out, data_ + offset, count);
    return true;
}

long MemoryReader::Read(uint8_t* out, std::size_t count) {
    std::size_t n = std::min(count, bytes_.size() - pos_);
    if (n)
        std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
}

bool MemorySink::Write(const uint8_t* data, std::size_t count) {
    bytes.insert(bytes.end(), data, data + count);
    return true;
}

bool MemorySink::PatchAt(uint64_t offset, const uint8_t* data, std::size_t count) {
    if (offset > bytes.size() || count > bytes.size() - offset)
        return false;
    std::memcpy(bytes.data() + offset, data, count);
    return true;
}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep -1.
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

HostFile::~HostFile() {
    Close();
}

int HostFile::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void HostFile::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

HostFile OpenHostRead(const std::filesystem::path& path) {
    return HostFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// The size is taken once, so later growth of the file is not seen; it stays 0 if the file is not
// open or fstat fails.
HostFileSource::HostFileSource(HostFile file) : file_(std::move(file)) {
    struct stat st;
    if (file_.IsOpen() && ::fstat(file_.Fd(), &st) == 0)
        size_ = static_cast<uint64_t>(st.st_size);
}

bool HostFileSource::ReadAt(uint64_t offset, uint8_t* out, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::pread(file_.Fd(), out, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        count -= static_cast<std::size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

long HostFileReader::Read(uint8_t* out, std::size_t count) {
    for (;;) {
        ssize_t n = ::read(fd_, out, count);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

namespace {

// Loops because one call may write only part of the data. A null `at` writes at the descriptor's
// own position, which also works for pipes; otherwise that position is neither used nor moved.
bool WriteAll(int fd, const uint8_t* data, std::size_t count, const off_t* at) {
    off_t offset = at ? *at : 0;
    while (count > 0) {
        ssize_t n = at ? ::pwrite(fd, data, count, offset) : ::write(fd, data, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace

bool HostFileSink::Write(const uint8_t* data, std::size_t count) {
    off_t at = static_cast<off_t>(pos_);
    if (!WriteAll(fd_, data, count, &at))
        return false;
    // Advances only after a complete write, so after a failure the position still marks the end of
    // the last good one.
    pos_ += count;
    return true;
}

bool HostFileSink::PatchAt(uint64_t offset, const uint8_t* data, std::size_t count) {
    if (offset + count > pos_)
        return false;
    off_t at = static_cast<off_t>(offset);
    return WriteAll(fd_, data, count, &at);
}

bool HostFdSink::Write(const uint8_t* data, std::size_t count) {
    return WriteAll(fd_, data, count, nullptr);
}

}  // namespace kx::rar
