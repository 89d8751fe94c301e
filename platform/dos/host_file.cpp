// Open files of host drives: a descriptor with DOS's short-write and archive-bit rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/host_attrib.h"
#include "platform/dos/host_drive.h"

namespace kx {
namespace {

// Wraps one host descriptor as an open DOS file, turning host errno values into DOS errors. Reads,
// writes and seeks go straight to the descriptor, while position_ mirrors its offset so that a
// seek to the present place costs no system call. Writing and truncating drop the remembered
// length and set written_, which Close later turns into the archive mark. The object owns the
// descriptor: Close gives it up and sets fd_ to -1, and the destructor closes only what is still
// open.
class HostFile final : public DriveFile {
  public:
    HostFile(int fd, std::optional<uint8_t> attributes, std::optional<uint64_t> sizeAtOpen)
        : fd_(fd), attributes_(attributes), sizeAtOpen_(sizeAtOpen) {}
    ~HostFile() override {
        if (fd_ >= 0)
            close(fd_);
    }

    DosResult<uint32_t> Read(void* buffer, uint32_t count) override {
        uint32_t done = 0;
        while (done < count) {
            ssize_t n = read(fd_, static_cast<char*>(buffer) + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            // Bytes read before the error have already moved the descriptor, so position_ must
            // take them in here too.
            if (n < 0) {
                position_ += done;
                return {done, DosErrorFromErrno(errno)};
            }
            if (n == 0)
                break;
            done += static_cast<uint32_t>(n);
            // A plain file reads short only at its end; asking again would only hear so.
            if (done < count)
                break;
        }
        position_ += done;
        return {done, DosOk};
    }

    // Repeats partial writes until all is written or the host refuses. If 300 of 512 bytes fit,
    // the next write fails with ENOSPC and the caller gets 300 with DosOk.
    DosResult<uint32_t> Write(const void* buffer, uint32_t count) override {
        uint32_t done = 0;
        while (done < count) {
            ssize_t n = write(fd_, static_cast<const char*>(buffer) + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A full disk is a short count without error, as DOS reports it.
            if (n < 0 && (errno == ENOSPC || errno == EDQUOT))
                break;
            // Earlier rounds may have changed the file before this error, so it counts as written
            // and the remembered length goes.
            if (n < 0) {
                position_ += done;
                written_ = true;
                sizeAtOpen_.reset();
                return {done, DosErrorFromErrno(errno)};
            }
            done += static_cast<uint32_t>(n);
        }
        position_ += done;
        written_ = true;
        sizeAtOpen_.reset();
        return {done, DosOk};
    }

    DosResult<uint64_t> Seek(int64_t offset, SeekOrigin origin) override {
        // Readers seek back to where they are all the time; the descriptor is ours alone, so
        // its position is known without asking.
        if (origin == SeekOrigin::Start && offset >= 0 && offset == position_)
            return {static_cast<uint64_t>(position_), DosOk};
        int whence = origin == SeekOrigin::Start     ? SEEK_SET
                     : origin == SeekOrigin::Current ? SEEK_CUR
                                                     : SEEK_END;
        off_t pos = lseek(fd_, offset, whence);
        if (pos < 0) {
            // The second lseek may overwrite errno, so it is saved first. Asking for the offset
            // again keeps position_ true after a failed move, such as one to before the start.
            int err = errno;
            position_ = lseek(fd_, 0, SEEK_CUR);
            return {0, err == EINVAL ? DosSeekError : DosErrorFromErrno(err)};
        }
        position_ = pos;
        return {static_cast<uint64_t>(pos), DosOk};
    }

    DosError Truncate() override {
        // Cuts or extends the file to the current offset, which itself stays put, so position_
        // needs no change.
        off_t pos = lseek(fd_, 0, SEEK_CUR);
        if (pos < 0 || ftruncate(fd_, pos) != 0)
            return DosErrorFromErrno(errno);
        written_ = true;
        sizeAtOpen_.reset();
        return DosOk;
    }

    DosResult<uint32_t> GetDateTime() override {
        struct stat st {};
        if (fstat(fd_, &st) != 0)
            return {0, DosErrorFromErrno(errno)};
        DosDateTime dt = ToDosDateTime(st.st_mtime);
        return {PackDateTime(dt.date, dt.time), DosOk};
    }

    DosError SetDateTime(uint32_t packed) override {
        timespec times[2];
        // Leaves the access time alone; only the modification time is set.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = FromDosDateTime(static_cast<uint16_t>(packed >> 16),
                                          static_cast<uint16_t>(packed & 0xFFFF));
        times[1].tv_nsec = 0;
        if (futimens(fd_, times) != 0)
            return DosErrorFromErrno(errno);
        return DosOk;
    }

    DosError Close() override {
        if (fd_ < 0)
            return DosInvalidHandle;
        // Marking needs the descriptor, so it comes before the close.
        if (written_)
            MarkArchived(fd_);
        int rc = close(fd_);
        // Cleared even when close fails: Linux has released the number by then, and closing it
        // again could hit a file opened since. A second Close gets DosInvalidHandle.
        fd_ = -1;
        return rc == 0 || errno == EINTR ? DosOk : DosErrorFromErrno(errno);
    }

    int HostDescriptor() const override { return fd_; }

    DosResult<uint64_t> Size() override {
        // A reader asks for the length right after opening: the opening's own status
        // answers that once, instead of a seek to the end and back.
        if (sizeAtOpen_) {
            uint64_t size = *sizeAtOpen_;
            sizeAtOpen_.reset();
            return {size, DosOk};
        }
        struct stat st {};
        if (fstat(fd_, &st) != 0)
            return {0, DosErrorFromErrno(errno)};
        return {static_cast<uint64_t>(st.st_size), DosOk};
    }

    uint8_t Attributes() const override {
        // Worked out once, then kept for the life of the object. Stored bits replace the archive
        // default, and a host file its owner may not write adds read-only: stored hidden and
        // directory bits with mode 0444 give hidden plus read-only.
        if (!attributes_) {
            struct stat st {};
            fstat(fd_, &st);
            uint8_t attr = AttrArchive;
            if (auto stored = ReadDosAttribXattr(fd_))
                attr = *stored & static_cast<uint8_t>(~AttrDirectory);
            if (!(st.st_mode & S_IWUSR))
                attr |= AttrReadOnly;
            attributes_ = attr;
        }
        return *attributes_;
    }

  private:
    int fd_;
    // Starts at 0, so the descriptor must be handed over at its beginning; otherwise Seek to 0
    // would report success without moving.
    int64_t position_ = 0;
    mutable std::optional<uint8_t> attributes_;
    std::optional<uint64_t> sizeAtOpen_;  // cleared by the first question and by writing
    bool written_ = false;
};

}  // namespace

std::unique_ptr<DriveFile> MakeHostFile(int fd, std::optional<uint8_t> attributes,
                                        std::optional<uint64_t> sizeAtOpen) {
    return std::make_unique<HostFile>(fd, attributes, sizeAtOpen);
}

}  // namespace kx
