// The handle table: standard devices, reads and writes, the file pointer, time stamps.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <ctime>

#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_time.h"
#include "platform/text/cp437.h"

namespace kx {
namespace {

// The size of a DOS 3.3+ handle table extended with function 67h.
constexpr std::size_t MaxHandles = 255;

}  // namespace

// The push order fixes the handle numbers: StdIn becomes 0, StdOut 1, StdErr 2, Aux 3 and Prn 4.
// The table is cleared first so that the numbering starts at 0 again.
void Dos::InitStandardHandles() {
    const DeviceKind standard[] = {DeviceKind::StdIn, DeviceKind::StdOut, DeviceKind::StdErr,
                                   DeviceKind::Aux, DeviceKind::Prn};
    handles_.clear();
    for (DeviceKind kind : standard) {
        auto file = std::make_unique<OpenFile>();
        file->device = kind;
        handles_.push_back(std::move(file));
    }
}

// Takes ownership of the file and puts it in the lowest free slot, a null entry left by Close.
// With handles 0 to 6 in use and 5 closed, the next file gets 5, and the one after it 7.
DosResult<uint16_t> Dos::AddHandle(std::unique_ptr<OpenFile> file) {
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        if (!handles_[i]) {
            handles_[i] = std::move(file);
            return {static_cast<uint16_t>(i), DosOk};
        }
    }
    // The full table holds handles 0 to 254. The file is already owned here, so it and its print
    // job are ended before the error goes back; the caller has nothing left to close.
    if (handles_.size() >= MaxHandles) {
        if (file->file)
            file->file->Close();
        EndPrintJob(*file);
        return {0, DosTooManyOpenFiles};
    }
    handles_.push_back(std::move(file));
    return {static_cast<uint16_t>(handles_.size() - 1), DosOk};
}

// Gives null both for a number beyond the table and for a closed slot, so callers need a single
// check. The table keeps ownership, and Close ends the pointer's life.
Dos::OpenFile* Dos::FindHandle(uint16_t handle) {
    return handle < handles_.size() ? handles_[handle].get() : nullptr;
}

DosResult<uint32_t> Dos::WriteHost(int fd, const void* buffer, uint32_t count) {
    std::string_view bytes(static_cast<const char*>(buffer), count);
    std::string converted;
    // Raw mode for all standard streams, or for descriptor 1 alone, passes the bytes through
    // unchanged; otherwise they are converted from CP437 text to UTF-8.
    if (!stdioRaw_ && !(fd == 1 && stdoutRaw_)) {
        // Linux lines end in LF alone; a lone CR (progress lines) stays.
        std::string noCr;
        noCr.reserve(bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                continue;
            noCr.push_back(bytes[i]);
        }
        converted = Cp437ToUtf8(noCr, Cp437Mode::Text);
        bytes = converted;
    }
    // write() may take only part of the bytes, so the loop drops what was accepted and goes on
    // with the rest; an interrupted call is repeated.
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {0, DosWriteFault};
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Reports the caller's count, not the bytes sent: "A\r\n" goes out as two bytes but counts as
    // 3, since a smaller number would look like a short write to the program.
    return {count, DosOk};
}

DosResult<uint32_t> Dos::Read(uint16_t handle, void* buffer, uint32_t count) {
    OpenFile* f = FindHandle(handle);
    if (!f)
        return {0, DosInvalidHandle};
    if (f->access == OpenAccess::Write)
        return {0, DosAccessDenied};
    switch (f->device) {
        case DeviceKind::None:
            return f->file->Read(buffer, count);
        case DeviceKind::StdIn:
        case DeviceKind::Con: {
            ssize_t n;
            do {
                n = read(0, buffer, count);
            } while (n < 0 && errno == EINTR);
            if (n < 0)
                return {0, DosReadFault};
            return {static_cast<uint32_t>(n), DosOk};
        }
        // The remaining devices have nothing to read: zero bytes without an error, which a program
        // takes as end of file.
        default:
            return {0, DosOk};
    }
}

DosResult<uint32_t> Dos::Write(uint16_t handle, const void* buffer, uint32_t count) {
    OpenFile* f = FindHandle(handle);
    if (!f)
        return {0, DosInvalidHandle};
    if (f->access == OpenAccess::Read)
        return {0, DosAccessDenied};
    switch (f->device) {
        case DeviceKind::None: {
            f->writtenSinceDateTime = true;
            // A DOS write of zero bytes sets the file's length to the current position instead of
            // writing nothing.
            if (count == 0)
                return {0, f->file->Truncate()};
            return f->file->Write(buffer, count);
        }
        case DeviceKind::StdOut:
        case DeviceKind::Con:
            return WriteHost(1, buffer, count);
        case DeviceKind::StdErr:
            return WriteHost(2, buffer, count);
        case DeviceKind::Prn: {
            // The standard printer handle (4) starts its job with the first byte printed.
            if (f->printJob.fd < 0) {
                auto job = StartPrintJob(profile_, f->printerPort);
                if (!job.ok())
                    return {0, job.error};
                f->printJob = job.value;
            }
            if (DosError e = WritePrintJob(f->printJob.fd, buffer, count))
                return {0, e};
            return {count, DosOk};
        }
        // Devices without an output here drop the bytes but report them all as written.
        default:
            return {count, DosOk};
    }
}

DosResult<uint32_t> Dos::Write(uint16_t handle, std::string_view bytes) {
    return Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

DosResult<uint32_t> Dos::Seek(uint16_t handle, int32_t offset, SeekOrigin origin) {
    OpenFile* f = FindHandle(handle);
    if (!f)
        return {0, DosInvalidHandle};
    if (static_cast<uint8_t>(origin) > 2)
        return {0, DosInvalidFunction};
    if (f->device != DeviceKind::None)
        return {0, DosOk};
    // From the start the offset counts as unsigned, so -1 means 4294967295 and positions above 2
    // GB stay reachable. For the other origins it is signed and added to the base.
    int64_t target = static_cast<uint32_t>(offset);
    if (origin != SeekOrigin::Start) {
        // A zero-length seek yields the base position. For End it already moves the pointer there,
        // which is why offset 0 can return at once below.
        auto base = f->file->Seek(0, origin);
        if (!base.ok())
            return {0, base.error};
        if (offset == 0)  // asking where the end or the pointer is
            return {static_cast<uint32_t>(base.value), DosOk};
        target = static_cast<int64_t>(base.value) + offset;
    }
    // DOS keeps a 32-bit pointer: before the start wraps around to far beyond the end,
    // where reads find nothing.
    if (target < 0)
        target += int64_t{1} << 32;
    // An example of the wrap: at position 10 an offset of -20 gives -10, which becomes 4294967286.
    auto pos = f->file->Seek(target, SeekOrigin::Start);
    if (!pos.ok())
        return {0, pos.error};
    return {static_cast<uint32_t>(pos.value), DosOk};
}

DosResult<uint64_t> Dos::FileSize(uint16_t handle) {
    OpenFile* f = FindHandle(handle);
    if (!f)
        return {0, DosInvalidHandle};
    if (f->device != DeviceKind::None)
        return {0, DosOk};
    return f->file->Size();
}

DosError Dos::Close(uint16_t handle) {
    OpenFile* f = FindHandle(handle);
    if (!f)
        return DosInvalidHandle;
    DosError result = DosOk;
    if (f->file) {
        // Writing changes the host's time stamp, so a time set through SetFileDateTime is applied
        // again after later writes. This must come before the file is closed.
        if (f->fixedDateTime && f->writtenSinceDateTime)
            f->file->SetDateTime(*f->fixedDateTime);
        result = f->file->Close();
    }
    if (DosError e = EndPrintJob(*f))
        result = e;
    // The slot is freed even when closing failed, so the handle is invalid afterwards in either
    // case and AddHandle can reuse it.
    handles_[handle].reset();
    return result;
}

// The descriptor is closed before the command is finished, so that the command sees the end of its
// input. Clearing the job makes a second call do nothing.
DosError Dos::EndPrintJob(OpenFile& file) {
    if (file.printJob.fd < 0)
        return DosOk;
    ::close(file.printJob.fd);
    DosError result = FinishPrintJob(file.printJob.command);
    file.printJob = {};
    return result;
}

// The job of descriptor `fd` when it is still the pipe OpenForHost gave; end() otherwise.
std::vector<Dos::HostPrintJob>::iterator Dos::HostJobOf(int fd) {
    // Descriptor numbers are reused once closed, so the number alone proves nothing; the inode
    // must also match the pipe's. If fstat fails, `open` is false and no job matches.
    struct stat st {};
    const bool open = ::fstat(fd, &st) == 0;
    return std::find_if(hostPrintJobs_.begin(), hostPrintJobs_.end(), [&](const HostPrintJob& j) {
        return j.fd == fd && open && j.pipe == st.st_ino;
    });
}

DosError Dos::CloseForHost(int fd) {
    // The lookup needs the descriptor still open, because HostJobOf calls fstat on it. The command
    // is copied out before erase invalidates the iterator.
    auto job = HostJobOf(fd);
    ::close(fd);
    if (job == hostPrintJobs_.end())
        return DosOk;
    pid_t command = job->command;
    hostPrintJobs_.erase(job);
    return FinishPrintJob(command);
}

void Dos::FinishPrintJobs() {
    // A descriptor the caller still holds would keep its command waiting for more.
    for (const HostPrintJob& job : std::vector<HostPrintJob>(hostPrintJobs_)) {
        // Only descriptors that are still the job's pipe are closed; the number may by now belong
        // to another file. All pipes are closed before the first command is finished below.
        if (HostJobOf(job.fd) != hostPrintJobs_.end())
            ::close(job.fd);
    }
    for (const HostPrintJob& job : hostPrintJobs_) FinishPrintJob(job.command);
    hostPrintJobs_.clear();
}

DosResult<uint32_t> Dos::GetFileDateTime(uint16_t handle) {
    OpenFile* f = FindHandle(handle);
    if (!f)
        return {0, DosInvalidHandle};
    // Devices have no stored time stamp, so they answer with the current time.
    if (!f->file) {
        DosDateTime now = ToDosDateTime(time(nullptr));
        return {PackDateTime(now.date, now.time), DosOk};
    }
    return f->file->GetDateTime();
}

DosError Dos::SetFileDateTime(uint16_t handle, uint32_t packed) {
    OpenFile* f = FindHandle(handle);
    if (!f)
        return DosInvalidHandle;
    if (!f->file)
        return DosOk;
    if (DosError e = f->file->SetDateTime(packed))
        return e;
    // Remembered for Close. The flag is reset because earlier writes are already covered by the
    // stamp just set; only writes from here on require setting it again.
    f->fixedDateTime = packed;
    f->writtenSinceDateTime = false;
    return DosOk;
}

}  // namespace kx
