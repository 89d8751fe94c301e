// Temporary archive files and their atomic replacement of the old archive.
#include "outside/rar/rar_update.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kx::rar {
namespace {

// Builds an archive in a temporary file and renames it over the old one. Start checks the old
// archive, creates the temporary file and attaches the sink; the caller writes through that sink
// and then calls Commit. Where the rename cannot cross file systems, Commit copies the file next
// to the archive and renames the copy. tempPath_ and committed_ tell the destructor whether a
// temporary file is left to unlink.
HostFile MakeTemp(const std::filesystem::path& dir, std::filesystem::path& path) {
    std::string pattern = (dir / "rarXXXXXX").string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        path = pattern;
    return HostFile(fd);
}

bool CopyFd(int from, int to) {
    uint8_t buffer[64 * 1024];
    // The descriptor was written through before, so its offset stands behind the data and must go
    // back to the start.
    if (::lseek(from, 0, SEEK_SET) != 0)
        return false;
    HostFileReader reader(from);
    HostFdSink sink(to);
    for (;;) {
        long n = reader.Read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!sink.Write(buffer, static_cast<std::size_t>(n)))
            return false;
    }
}

}  // namespace

std::filesystem::path UpdateTempDir(const std::filesystem::path& archive,
                                    const std::filesystem::path& workDir) {
    if (!workDir.empty())
        return workDir;
    // A bare "a.rar" has an empty parent path, which stands for the current directory.
    std::filesystem::path dir = archive.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

RarStatus ArchiveUpdate::Start(const std::filesystem::path& archive,
                               const std::filesystem::path& workDir,
                               std::unique_ptr<ArchiveUpdate>& out) {
    // The constructor is private, so make_unique cannot reach it. `out` is set only on success; an
    // early return destroys the object and with it a temporary file already made.
    std::unique_ptr<ArchiveUpdate> update(new ArchiveUpdate());
    update->archive_ = archive;
    HostFile old = OpenHostRead(archive);
    if (old.IsOpen()) {
        update->oldSource_ = std::make_unique<HostFileSource>(std::move(old));
        update->oldReader_ = std::make_unique<ArchiveReader>(*update->oldSource_);
        RarStatus status = update->oldReader_->Open();
        if (status != RarStatus::Ok)
            return status;
        if (update->oldReader_->Info().IsLocked())
            return RarStatus::Locked;
        // Rewriting a damaged archive would silently lose what lies behind the damage.
        if (update->oldReader_->Info().damage != RarStatus::Ok) {
            return update->oldReader_->Info().damage;
        }
    } else if (errno != ENOENT) {
        // Only a missing file means a new archive, with Old() null. An archive that exists but
        // cannot be opened must not be taken for one.
        return RarStatus::IoError;
    }
    update->temp_ = MakeTemp(UpdateTempDir(archive, workDir), update->tempPath_);
    if (!update->temp_.IsOpen())
        return RarStatus::IoError;
    update->sink_ = std::make_unique<HostFileSink>(update->temp_.Fd());
    out = std::move(update);
    return RarStatus::Ok;
}

ArchiveUpdate::~ArchiveUpdate() {
    if (!committed_ && !tempPath_.empty())
        ::unlink(tempPath_.c_str());
}

RarStatus ArchiveUpdate::Commit() {
    if (committed_ || !temp_.IsOpen())
        return RarStatus::IoError;
    // The new archive keeps the old one's permission bits; a new one gets the umask's.
    struct stat st;
    if (oldSource_ && ::stat(archive_.c_str(), &st) == 0) {
        ::fchmod(temp_.Fd(), st.st_mode & 07777);
    } else {
        // The umask can be read only by setting it, so it is put back at once. With 022 the
        // archive gets 0644 instead of the private mode mkostemp gives.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(temp_.Fd(), 0666 & ~mask);
    }
    // The data must reach the disk before the name does, or a crash after the rename could leave a
    // truncated archive under the old name.
    if (::fsync(temp_.Fd()) != 0)
        return RarStatus::IoError;
    if (::rename(tempPath_.c_str(), archive_.c_str()) == 0) {
        committed_ = true;
        temp_.Close();
        return RarStatus::Ok;
    }
    if (errno != EXDEV)
        return RarStatus::IoError;
    // Another file system: copy next to the archive, then rename there.
    std::filesystem::path besidePath;
    // The empty work directory selects the archive's own directory, where the second rename cannot
    // meet EXDEV for the same reason.
    HostFile beside = MakeTemp(UpdateTempDir(archive_, {}), besidePath);
    if (!beside.IsOpen())
        return RarStatus::IoError;
    bool copied = CopyFd(temp_.Fd(), beside.Fd());
    struct stat tempStat;
    // The temporary file already has its final permission bits from above, so the copy takes them
    // from it.
    if (copied && ::fstat(temp_.Fd(), &tempStat) == 0) {
        ::fchmod(beside.Fd(), tempStat.st_mode & 07777);
    }
    copied = copied && ::fsync(beside.Fd()) == 0;
    if (!copied || ::rename(besidePath.c_str(), archive_.c_str()) != 0) {
        ::unlink(besidePath.c_str());
        // committed_ is still false here, so the destructor removes the first temporary file as
        // well.
        return RarStatus::IoError;
    }
    ::unlink(tempPath_.c_str());
    committed_ = true;
    temp_.Close();
    return RarStatus::Ok;
}

}  // namespace kx::rar
