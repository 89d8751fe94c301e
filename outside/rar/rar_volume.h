// Volume sets: the names of the volumes, the output that writes them one after the other,
// and the data of a file continued across volumes read as one stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/rar/rar_dosio.h"
#include "outside/rar/rar_io.h"
#include "outside/rar/rar_program.h"
#include "outside/rar/rar_volume_name.h"
#include "outside/rar/rar_writer.h"

namespace kx::rar {


// The same for a volume reached by its DOS name whose real name is long (NAME.part1.rar
// has no 8.3 form): the next real name, and the DOS name it has in the same directory.
DosPath NextVolumePath(Dos& dos, const DosPath& current, bool newNumbering);

// Writes a volume set through DOS, volume after volume, each at most `limitBytes` long (0:
// the free space of the target drive when the volume starts). With `pause` (or on a floppy
// drive when the size comes from the free space) it asks for the next disk first.
class VolumeOutput : public ArchiveSink, public VolumeSwitch {
  public:
    VolumeOutput(RarRun& run, DosPath first, uint64_t limitBytes, bool pause);
    ~VolumeOutput() override;

    bool Open();  // the first volume
    bool Write(const uint8_t* data, std::size_t count) override;
    uint64_t Position() const override { return sink_ ? sink_->Position() : 0; }
    bool PatchAt(uint64_t offset, const uint8_t* data, std::size_t count) override;
    uint64_t SpaceLeft() const override;
    // Closes the volume written so far and creates the next one.
    bool NextVolume() override;
    bool Close();
    uint16_t Number() const override { return static_cast<uint16_t>(names_.size() - 1); }
    const std::vector<DosPath>& Names() const { return names_; }
    // Removes what was written (a failed command leaves no half set).
    void Discard();

  private:
    // `longName` (UTF-8, in `longDir`): the volume's real name where it is long.
    bool Create(const DosPath& name, const DosPath& longDir = {}, const std::string& longName = {});

    RarRun& run_;
    uint64_t limit_;
    bool pause_;
    uint64_t currentLimit_ = 0;
    std::vector<DosPath> names_;
    DosHandle handle_;
    std::unique_ptr<DosFileSink> sink_;
};

// A volume opened for reading, by DOS name.
struct OpenedVolume {
    DosHandle handle;
    std::unique_ptr<ByteSource> source;
};
std::unique_ptr<OpenedVolume> OpenVolume(Dos& dos, const DosPath& name);

// The data of a file split across volumes as one stream: the part in `first` at
// `firstOffset`, and the parts in the volumes after `volume`. The header describes the whole
// file (no split flags, the whole packed size, the file's CRC).
class JoinedData : public ByteSource {
  public:
    // Empty `missing` and Ok: every part was found; otherwise what was missing or damaged.
    RarStatus Gather(RarRun& run, ByteSource& first, const ArchiveItem& item, const DosPath& volume,
                     bool newNumbering, DosPath& missing);
    const FileHeader& Header() const { return header_; }
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, uint8_t* out, std::size_t count) override;
    // The volume holding the last part: the walk goes on behind it.
    const DosPath& LastVolume() const { return last_; }

  private:
    struct Part {
        ByteSource* source;
        uint64_t offset;
        uint64_t size;
        uint64_t start;  // where the part begins in the joined stream
    };
    std::vector<std::unique_ptr<OpenedVolume>> volumes_;
    std::vector<Part> parts_;
    FileHeader header_;
    uint64_t size_ = 0;
    DosPath last_;
};

// Whether the next volume may be waited for: -vv, or a floppy drive (the user swaps disks).
bool AsksForVolumes(const RarRun& run, const DosPath& name);
// Asks for the disk holding `name`; false when the user quits, or, when `next` (reading), at
// the end of the input.
bool AskForVolume(RarRun& run, const DosPath& name, bool next);

}  // namespace kx::rar
