// Byte streams over DOS handles: seek and read (42h, 3Fh), write (40h).
#include "outside/rar/rar_dosio.h"

#include "outside/rar/rar_console.h"
#include "platform/text/cp437.h"

namespace kx::rar {

// Carries stream reads and writes to DOS handles, repeating calls that move fewer bytes than
// asked. Source and sink position through SeekTo, which refuses offsets beyond the 32-bit pointer,
// and the sink sends its data through WriteAll. Reader and sink also stop on a break request.
std::optional<LongPlace> LongPlaceOf(Dos& dos, const DosPath& path) {
    const std::size_t cut = path.find_last_of("\\:");
    // The separator stays with the folder, so a name can be appended directly: "C:FOO" splits into
    // "C:" and "FOO".
    const DosPath dir = cut == std::string::npos ? DosPath(".") : path.substr(0, cut + 1);
    const DosPath own = cut == std::string::npos ? path : path.substr(cut + 1);
    auto longName = dos.LongName(path);
    if (!longName.ok() || Utf8ToCp437(longName.value, Cp437Mode::FileName, '_') == own)
        return std::nullopt;
    return LongPlace{dir, longName.value};
}
namespace {

constexpr uint64_t DosPointerLimit = uint64_t{1} << 32;

// Function 42h takes the offset as a 32-bit pointer from the start.
bool SeekTo(Dos& dos, uint16_t handle, uint64_t offset) {
    if (offset >= DosPointerLimit)
        return false;
    // Offsets from 2 GiB up pass as negative numbers with the same 32 bits.
    auto pos =
        dos.Seek(handle, static_cast<int32_t>(static_cast<uint32_t>(offset)), SeekOrigin::Start);
    return pos.ok() && pos.value == offset;
}

bool WriteAll(Dos& dos, uint16_t handle, const uint8_t* data, std::size_t count) {
    // A count of 0 makes no call: in DOS a zero-length write sets the file's end at the pointer.
    while (count > 0) {
        uint32_t chunk = static_cast<uint32_t>(std::min<std::size_t>(count, 1u << 30));
        auto written = dos.Write(handle, data, chunk);
        // A short count without an error is a full disk.
        if (!written.ok() || written.value == 0)
            return false;
        data += written.value;
        count -= written.value;
    }
    return true;
}

}  // namespace

DosHandle& DosHandle::operator=(DosHandle&& other) noexcept {
    if (this != &other) {
        // The handle held so far is closed first, and its error is dropped.
        Close();
        dos_ = other.dos_;
        handle_ = other.handle_;
        other.dos_ = nullptr;
    }
    return *this;
}

DosError DosHandle::Close() {
    if (!dos_)
        return DosOk;
    DosError error = dos_->Close(handle_);
    // Cleared even when closing failed, so the handle is never closed twice; a second call returns
    // DosOk.
    dos_ = nullptr;
    return error;
}

DosFileSource::DosFileSource(Dos& dos, uint16_t handle) : dos_(dos), handle_(handle) {
    auto end = dos_.Seek(handle_, 0, SeekOrigin::End);
    // After a failed seek the size is 0, and ReadAt refuses any read of one byte or more.
    size_ = end.ok() ? end.value : 0;
}

bool DosFileSource::ReadAt(uint64_t offset, uint8_t* out, std::size_t count) {
    if (offset > size_ || count > size_ - offset || !SeekTo(dos_, handle_, offset))
        return false;
    while (count > 0) {
        auto got = dos_.Read(handle_, out, static_cast<uint32_t>(count));
        if (!got.ok() || got.value == 0)
            return false;
        out += got.value;
        count -= got.value;
    }
    return true;
}

// Returns 0 at the end of the file and -1 for an error or a break.
long DosFileReader::Read(uint8_t* out, std::size_t count) {
    if (BreakRequested())
        return -1;
    auto got =
        dos_.Read(handle_, out, static_cast<uint32_t>(std::min<std::size_t>(count, 1u << 30)));
    return got.ok() ? static_cast<long>(got.value) : -1;
}

bool DosFileSink::Write(const uint8_t* data, std::size_t count) {
    if (BreakRequested() || !WriteAll(dos_, handle_, data, count))
        return false;
    // pos_ counts from 0, so the handle must start at the beginning of its file.
    pos_ += count;
    return true;
}

bool DosFileSink::PatchAt(uint64_t offset, const uint8_t* data, std::size_t count) {
    if (offset + count > pos_ || !SeekTo(dos_, handle_, offset))
        return false;
    bool ok = WriteAll(dos_, handle_, data, count);
    // The pointer goes back to the end even after a failed patch, so the seek stands before `ok`;
    // otherwise the next Write would land inside the file.
    return SeekTo(dos_, handle_, pos_) && ok;
}

}  // namespace kx::rar
