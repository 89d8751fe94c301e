// A DOS drive on a host folder, and the floppy drive that stands in until images can be read.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/dos/name_table.h"

namespace kx {

class HostDrive final : public Drive {
  public:
    // Without wide links a link leading out of `root` is neither shown nor followed.
    HostDrive(HostPath root, std::vector<HostPath> excluded, std::string label,
              bool wideLinks = false);

    const HostPath& Root() const { return root_; }
    const std::vector<HostPath>& Excluded() const { return excluded_; }

    DriveKind Kind() const override { return DriveKind::Host; }
    DosError CheckReady() override;
    std::string VolumeLabel() override { return label_; }
    DosResult<DirEntry> Stat(const DrivePath& path) override;
    DosResult<DirEntry> StatKind(const DrivePath& path) override;
    // Large folders are looked at by a few threads at once, all ended before it returns.
    DosResult<std::vector<DirEntry>> List(const DrivePath& dir, std::string_view pattern,
                                          bool withDirectories) override;
    DosResult<std::unique_ptr<DriveFile>> Open(const DrivePath& path, OpenAccess access) override;
    DosResult<std::unique_ptr<DriveFile>> Create(const DrivePath& dir, std::string_view name,
                                                 uint8_t attributes, CreateMode mode) override;
    DosError Delete(const DrivePath& path) override;
    DosError Rename(const DrivePath& from, const DrivePath& toDir,
                    std::string_view toName) override;
    DosError MakeDirectory(const DrivePath& dir, std::string_view name) override;
    DosError RemoveDirectory(const DrivePath& path) override;
    DosError SetAttributes(const DrivePath& path, uint8_t attributes) override;
    DosResult<DiskSpace> FreeSpace() override;
    DosResult<HostPath> ToHost(const DrivePath& path) override;
    DosResult<DrivePath> FromHost(const HostPath& relative) override;
    DosResult<std::unique_ptr<DriveFile>> CreateLong(const DrivePath& dir,
                                                     std::string_view longName, uint8_t attributes,
                                                     CreateMode mode) override;
    DosError MakeDirectoryLong(const DrivePath& dir, std::string_view longName) override;
    DosResult<std::string> ShortNameOf(const DrivePath& dir, std::string_view longName) override;
    // A long name a user typed for a file or folder in `dir` that is not there yet: its DOS
    // name (the alias it will have), under which this drive makes it with the long name.
    // Without an extension of its own the long name also takes the one a program adds
    // ("NE~XXXXX" typed, "NE~XXXXX.RAR" made gives "neu zwei.RAR").
    DosResult<std::string> ExpectLongName(const DrivePath& dir, std::string_view longName);

  private:
    struct Found {
        HostPath dir;
        HostPath path;
        std::string hostName;
        std::string shortName;
        uint8_t type = 0;  // DT_* as the folder listed it
    };
    using Check = NameTableCache::Check;
    DosResult<DirEntry> StatEntry(const DrivePath& path, bool storedBits);

    // A folder of the drive: where it is on the host and its names.
    struct DirAt {
        HostPath host;
        const NameTable* table = nullptr;  // valid until the next table is asked for
    };
    // A folder found before, so that each call need not walk its path again.
    struct KnownDir {
        HostPath host;
        DrivePath dos;
        dev_t device = 0;
        ino_t inode = 0;
    };
    static constexpr std::size_t MaxKnownDirs = 4096;

    const NameTable* Table(const HostPath& dir, struct stat* seen = nullptr,
                           Check check = Check::Always);
    DosResult<DirAt> ResolveDir(const DrivePath& dir, Check check = Check::Always);
    // Finds an existing entry; a table checked a moment ago serves unless the name is missing.
    DosResult<Found> ResolveEntry(const DrivePath& path, Check check = Check::Recent);
    // A link the folder showed still leads where the drive allows (its target may have
    // changed since without the folder changing).
    bool LinkAllowed(const HostPath& path) const;
    void Remember(const HostPath& host, const DrivePath& dos, const struct stat& st);
    void ForgetDirs();
    // `visible`: the drive shows an entry of that name in `dir`.
    DosResult<std::unique_ptr<DriveFile>> OpenedFile(int fd, const struct stat& st,
                                                     const Found& found, OpenAccess access);
    DosResult<std::unique_ptr<DriveFile>> CreateAt(const HostPath& dir,
                                                   const std::string& hostName, bool visible,
                                                   uint8_t attributes, CreateMode mode);
    DosError MakeDirectoryAt(const HostPath& dir, const std::string& name);
    // The long name a DOS name of host folder `dir` stands for through ExpectLongName.
    std::optional<std::string> ExpectedLongName(const HostPath& dir,
                                                std::string_view dosName) const;
    // The entry of `table` (the table of `dir`) made meanwhile under an expected long name
    // that a DOS name stands for; its alias need not be that DOS name (an added extension).
    const NameEntry* ExpectedEntry(const HostPath& dir, const NameTable& table,
                                   std::string_view dosName) const;
    // The host name a new entry made under a DOS name gets.
    std::string NewHostName(const HostPath& dir, std::string_view dosName) const;

    HostPath root_;
    HostPath realRoot_;
    bool wideLinks_;
    std::vector<HostPath> excluded_;
    std::vector<std::string> excludedParents_;  // the folder each excluded entry is in
    std::string label_;
    NameTableCache cache_;
    std::unordered_map<std::string, KnownDir> byDos_;   // upper DOS path "A\\B\\" -> folder
    std::unordered_map<std::string, KnownDir> byHost_;  // host path -> folder
    // Host folder, NUL, upper DOS name -> the long name typed for it (ExpectLongName).
    std::unordered_map<std::string, std::string> expected_;
    time_t readyUntil_ = 0;
};

// A floppy drive whose image cannot be read (yet): every call answers "not ready".
class NotReadyDrive final : public Drive {
  public:
    explicit NotReadyDrive(std::string label) : label_(std::move(label)) {}
    DriveKind Kind() const override { return DriveKind::Floppy; }
    DosError CheckReady() override { return DosNotReady; }
    std::string VolumeLabel() override { return label_; }
    DosResult<DirEntry> Stat(const DrivePath&) override { return {{}, DosNotReady}; }
    DosResult<std::vector<DirEntry>> List(const DrivePath&, std::string_view, bool) override {
        return {{}, DosNotReady};
    }
    DosResult<std::unique_ptr<DriveFile>> Open(const DrivePath&, OpenAccess) override {
        return {nullptr, DosNotReady};
    }
    DosResult<std::unique_ptr<DriveFile>> Create(const DrivePath&, std::string_view, uint8_t,
                                                 CreateMode) override {
        return {nullptr, DosNotReady};
    }
    DosError Delete(const DrivePath&) override { return DosNotReady; }
    DosError Rename(const DrivePath&, const DrivePath&, std::string_view) override {
        return DosNotReady;
    }
    DosError MakeDirectory(const DrivePath&, std::string_view) override { return DosNotReady; }
    DosError RemoveDirectory(const DrivePath&) override { return DosNotReady; }
    DosError SetAttributes(const DrivePath&, uint8_t) override { return DosNotReady; }
    DosResult<DiskSpace> FreeSpace() override { return {{}, DosNotReady}; }
    DosResult<HostPath> ToHost(const DrivePath&) override { return {{}, DosNotReady}; }
    DosResult<DrivePath> FromHost(const HostPath&) override { return {{}, DosNotReady}; }
    DosResult<std::unique_ptr<DriveFile>> CreateLong(const DrivePath&, std::string_view, uint8_t,
                                                     CreateMode) override {
        return {nullptr, DosNotReady};
    }
    DosError MakeDirectoryLong(const DrivePath&, std::string_view) override { return DosNotReady; }
    DosResult<std::string> ShortNameOf(const DrivePath&, std::string_view) override {
        return {{}, DosNotReady};
    }

  private:
    std::string label_;
};

// Takes over an open host descriptor; attributes not given are looked up when asked for.
// `sizeAtOpen` is the length the opening's own status showed.
std::unique_ptr<DriveFile> MakeHostFile(int fd, std::optional<uint8_t> attributes,
                                        std::optional<uint64_t> sizeAtOpen = std::nullopt);

// A host name that is one component: not empty, no '/', no NUL, not "." or "..". Long names
// come from archives and other outside input, so they must never climb out of their folder.
bool IsSingleHostName(std::string_view name);

}  // namespace kx
