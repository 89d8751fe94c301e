// A DOS drive on a floppy disk image with our own FAT12 driver.
//
// Updates are ordered so that a cut at any point (a killed writer, a full disk) leaves at worst
// lost clusters: file data and their FAT chain are written before a directory entry points at
// them, a new file's entry gets its first cluster and size in one sector write when the file is
// closed, both FAT copies go out in one transfer, an entry is removed before its clusters are
// freed, and a short entry is written before the long-name slots that belong to it.
#pragma once

#include <memory>

#include "platform/bios/floppy_unit.h"
#include "platform/dos/dos.h"
#include "platform/dos/drive.h"
#include "platform/fat/fat_volume.h"

namespace kx {

class FatDrive final : public Drive {
  public:
    explicit FatDrive(std::shared_ptr<FloppyUnit> unit);

    DriveKind Kind() const override { return DriveKind::Floppy; }
    DosError CheckReady() override;
    std::string VolumeLabel() override;
    DosResult<DirEntry> Stat(const DrivePath& path) override;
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
    DosResult<HostPath> ToHost(const DrivePath&) override { return {{}, DosInvalidFunction}; }
    DosResult<DrivePath> FromHost(const HostPath&) override { return {{}, DosInvalidFunction}; }
    DosResult<std::unique_ptr<DriveFile>> CreateLong(const DrivePath& dir,
                                                     std::string_view longName, uint8_t attributes,
                                                     CreateMode mode) override;
    DosError MakeDirectoryLong(const DrivePath& dir, std::string_view longName) override;
    DosResult<std::string> ShortNameOf(const DrivePath& dir, std::string_view longName) override;

  private:
    struct Found {
        FatDirectory dir;
        FatEntry entry;
    };
    DosResult<FatDirectory> ResolveDir(const DrivePath& dir);
    DosResult<Found> Find(const DrivePath& path);
    DirEntry ToDirEntry(const FatDirectory& dir, const FatEntry& e) const;
    std::string AliasFor(const FatDirectory& dir, std::string_view longName) const;
    DosResult<std::unique_ptr<DriveFile>> CreateIn(FatDirectory& dir, std::string_view shortName,
                                                   std::string_view longName, uint8_t attributes,
                                                   CreateMode mode);
    DosError MakeDirectoryIn(FatDirectory& dir, std::string_view shortName,
                             std::string_view longName);
    DosResult<std::unique_ptr<DriveFile>> OpenEntry(const FatDirectory& dir, const FatEntry& e,
                                                    OpenAccess access);

    std::shared_ptr<FloppyUnit> unit_;
    std::shared_ptr<FatVolume> volume_;
};

// Places an entry (with its long-name slots when longName is not empty) into a directory and
// writes it; the directory grows by a cluster when it has no room (the root cannot: error 5).
DosError AddFatEntry(FatVolume& volume, FatDirectory& dir, FatEntry& entry,
                     std::string_view longName);
// Marks an entry and its long-name slots deleted: the slots first, the short entry last.
DosError RemoveFatEntry(FatVolume& volume, FatDirectory& dir, const FatEntry& entry);
// A directory entry with this DOS name (CP437, compared upper-cased); nullptr when none.
const FatEntry* FindFatEntry(const FatDirectory& dir, std::string_view name);

}  // namespace kx

namespace kx {

// The drives of a profile's floppy images: a FAT drive on the letter's unit (units shared
// between letters give one drive object for both, as DOS keeps them).
ImageDriveFactory MakeFatDriveFactory(const FloppyUnits& units);

}  // namespace kx
