// A DOS drive on a host folder, and the floppy drive that stands in until images can be read.
#pragma once

#include <memory>
#include <string>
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
    DosResult<std::vector<DirEntry>> List(const DrivePath& dir, std::string_view pattern) override;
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

  private:
    struct Found {
        HostPath dir;
        HostPath path;
        std::string hostName;
        std::string shortName;
    };

    const NameTable* Table(const HostPath& dir);
    DosResult<HostPath> ResolveDir(const DrivePath& dir);
    DosResult<Found> ResolveEntry(const DrivePath& path);
    // `visible`: the drive shows an entry of that name in `dir`.
    DosResult<std::unique_ptr<DriveFile>> CreateAt(const HostPath& dir,
                                                   const std::string& hostName, bool visible,
                                                   uint8_t attributes, CreateMode mode);
    DosError MakeDirectoryAt(const HostPath& dir, const std::string& name);

    HostPath root_;
    std::vector<HostPath> excluded_;
    std::string label_;
    NameTableCache cache_;
};

// A floppy drive whose image cannot be read (yet): every call answers "not ready".
class NotReadyDrive final : public Drive {
  public:
    explicit NotReadyDrive(std::string label) : label_(std::move(label)) {}
    DriveKind Kind() const override { return DriveKind::Floppy; }
    DosError CheckReady() override { return DosNotReady; }
    std::string VolumeLabel() override { return label_; }
    DosResult<DirEntry> Stat(const DrivePath&) override { return {{}, DosNotReady}; }
    DosResult<std::vector<DirEntry>> List(const DrivePath&, std::string_view) override {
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

// Takes over an open host descriptor.
std::unique_ptr<DriveFile> MakeHostFile(int fd, uint8_t attributes);

// A host name that is one component: not empty, no '/', no NUL, not "." or "..". Long names
// come from archives and other outside input, so they must never climb out of their folder.
bool IsSingleHostName(std::string_view name);

}  // namespace kx
