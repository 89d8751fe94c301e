// Archive files and list files read through DOS handles.
#include "archive/dos_archive_file.h"

#include <algorithm>
#include <cstring>

namespace kx {

bool DosArchiveFileSystem::Exists(std::string_view name) {
    return dos_.GetAttributes(name).ok();
}

// The handle goes to the returned object, whose destructor closes it. Until that object exists, a
// failure has to close it by hand, as the size test does.
std::unique_ptr<ArchiveFile> DosArchiveFileSystem::Open(std::string_view name) {
    auto opened = dos_.Open(name, OpenAccess::Read);
    if (!opened.ok())
        return nullptr;
    // The size as function 42h reports it from the end (the low 32 bits); the opening has
    // just learnt it, so no seek to the end and back is needed.
    auto size = dos_.FileSize(opened.value);
    if (!size.ok()) {
        dos_.Close(opened.value);
        return nullptr;
    }
    return std::make_unique<DosArchiveFile>(dos_, opened.value,
                                            static_cast<uint32_t>(size.value));
}

DosArchiveFile::DosArchiveFile(Dos& dos, uint16_t handle, uint32_t sizeBytes)
    : dos_(dos), handle_(handle), size_(sizeBytes) {}

DosArchiveFile::~DosArchiveFile() {
    dos_.Close(handle_);
}

// The seek comes before every read because position_ also moves on buffer hits and in Seek, where
// the DOS file pointer does not follow.
int32_t DosArchiveFile::ReadAt(uint8_t* out, uint32_t count) {
    // Function 42h takes the offset as CX:DX; the cast keeps all 32 bits.
    if (!dos_.Seek(handle_, static_cast<int32_t>(position_), SeekOrigin::Start).ok())
        return -1;
    auto got = dos_.Read(handle_, out, count);
    if (!got.ok())
        return -1;
    return static_cast<int32_t>(got.value);
}

// Each pass copies from the buffer, reads a large rest directly or refills the buffer. With 30
// bytes buffered and 100 wanted, it copies 30, refills at the new position and copies 70. Fewer
// bytes than asked for come back at the end of the file.
int32_t DosArchiveFile::Read(void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    auto wanted = static_cast<uint32_t>(count);
    uint32_t done = 0;
    while (done < wanted) {
        // 64 bits, so that the end of a buffer close to 4 GiB does not wrap to a small number in
        // the comparison.
        uint64_t at = position_;
        if (at >= bufferStart_ && at < bufferStart_ + bufferBytes_) {
            auto offset = static_cast<uint32_t>(at - bufferStart_);
            uint32_t n = std::min(wanted - done, bufferBytes_ - offset);
            std::memcpy(out + done, buffer_.data() + offset, n);
            done += n;
            position_ += n;
            continue;
        }
        // A rest of 8192 bytes or more goes straight to the caller and leaves the buffer as it
        // was. One such read ends the call, even if it came back short.
        if (wanted - done >= buffer_.size()) {
            int32_t n = ReadAt(out + done, wanted - done);
            // Bytes already delivered outweigh the error; -1 is returned only when there are none.
            if (n < 0)
                return done > 0 ? static_cast<int32_t>(done) : -1;
            done += static_cast<uint32_t>(n);
            position_ += static_cast<uint32_t>(n);
            break;
        }
        int32_t n = ReadAt(buffer_.data(), static_cast<uint32_t>(buffer_.size()));
        if (n < 0)
            return done > 0 ? static_cast<int32_t>(done) : -1;
        // position_ stays put, so the next pass finds its bytes in the buffer. At the end of the
        // file n is 0, and without the break the loop would never finish.
        bufferStart_ = position_;
        bufferBytes_ = static_cast<uint32_t>(n);
        if (n == 0)
            break;
    }
    return static_cast<int32_t>(done);
}

// Makes no DOS call: the next Read decides whether the buffer still covers the position. An offset
// beyond the end of the file is accepted.
bool DosArchiveFile::Seek(int64_t offset) {
    if (offset < 0 || offset > 0xFFFFFFFFLL)
        return false;
    position_ = static_cast<uint32_t>(offset);
    return true;
}

DosTextReader::~DosTextReader() {
    dos_.Close(handle_);
}

// Replaces the whole buffer, so it may be called only when at_ has reached end_. A read error
// counts as the end of the file, and eof_ stops further reads.
bool DosTextReader::Fill() {
    if (eof_)
        return false;
    auto got = dos_.Read(handle_, buffer_.data(), static_cast<uint32_t>(buffer_.size()));
    if (!got.ok() || got.value == 0) {
        eof_ = true;
        return false;
    }
    at_ = 0;
    end_ = got.value;
    return true;
}

bool DosTextReader::ReadLine(std::string& line, std::size_t maxChars) {
    line.clear();
    bool any = false;
    for (;;) {
        if (at_ == end_ && !Fill())
            break;
        // Set before the LF test, so an empty line returns true and differs from the end of the
        // file; a last line without LF is delivered too.
        any = true;
        char c = buffer_[at_++];
        if (c == '\n')
            break;
        // Characters beyond maxChars are still consumed, so the next call starts at the next line.
        if (line.size() < maxChars)
            line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

}  // namespace kx
