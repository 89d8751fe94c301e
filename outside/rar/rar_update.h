// Changing an archive atomically: the new archive is built in a temporary file and takes the
// old one's place only when it is complete; a locked archive refuses every change.
#pragma once

#include <filesystem>
#include <memory>

#include "outside/rar/rar_io.h"
#include "outside/rar/rar_reader.h"

namespace kx::rar {

// The directory the new archive is built in: the work directory when one is given (-w),
// otherwise the archive's own directory.
std::filesystem::path UpdateTempDir(const std::filesystem::path& archive,
                                    const std::filesystem::path& workDir);

class ArchiveUpdate {
  public:
    // Opens the old archive (when it exists) and creates the temporary file. Refuses with
    // Locked for a locked archive, with NotArchive for a file that is no archive (so that
    // nothing else is ever overwritten) and with the damage found in a damaged archive
    // (which is repaired first, never rewritten with its tail missing).
    static RarStatus Start(const std::filesystem::path& archive,
                           const std::filesystem::path& workDir,
                           std::unique_ptr<ArchiveUpdate>& out);

    ArchiveUpdate(const ArchiveUpdate&) = delete;
    ArchiveUpdate& operator=(const ArchiveUpdate&) = delete;
    // Without Commit the temporary file goes and the old archive stays as it was.
    ~ArchiveUpdate();

    // The old archive, or null when the update creates it.
    ArchiveReader* Old() { return oldReader_.get(); }
    ArchiveSink& Sink() { return *sink_; }
    const std::filesystem::path& TempPath() const { return tempPath_; }

    // Flushes the new archive and renames it over the old one (copying it next to the
    // archive first when the work directory is on another file system).
    RarStatus Commit();

  private:
    ArchiveUpdate() = default;

    std::filesystem::path archive_;
    std::filesystem::path tempPath_;
    std::unique_ptr<HostFileSource> oldSource_;
    std::unique_ptr<ArchiveReader> oldReader_;
    HostFile temp_;
    std::unique_ptr<HostFileSink> sink_;
    bool committed_ = false;
};

}  // namespace kx::rar
