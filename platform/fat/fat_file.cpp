// Reading, writing and cutting files on a FAT12 disk, in an order a crash cannot spoil.
#include "platform/fat/fat_file.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_time.h"

namespace kx {
namespace {

class FatFile final : public DriveFile {
  public:
    FatFile(std::shared_ptr<FatVolume> volume, FatDirRef dir, const FatEntry& entry,
            OpenAccess access)
        : volume_(std::move(volume)),
          dir_(dir),
          entryOffset_(entry.offset),
          attributes_(entry.attributes),
          size_(entry.sizeBytes),
          date_(entry.date),
          time_(entry.time),
          access_(access),
          generation_(volume_->MountedGeneration()) {
        chain_ = volume_->Chain(entry.firstCluster);
        // A chain shorter than the size claims (a damaged disk) limits what can be read.
        uint64_t held = static_cast<uint64_t>(chain_.size()) * ClusterBytes();
        if (size_ > held)
            size_ = static_cast<uint32_t>(held);
        committed_ = chain_.size();
    }

    DosResult<uint32_t> Read(void* buffer, uint32_t count) override {
        if (DosError e = CheckDisk())
            return {0, e};
        if (pos_ >= size_)
            return {0, DosOk};
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, size_ - pos_));
        if (DosError e = Transfer(static_cast<uint8_t*>(buffer), nullptr, n))
            return {0, e};
        pos_ += n;
        return {n, DosOk};
    }

    DosResult<uint32_t> Write(const void* buffer, uint32_t count) override {
        if (access_ == OpenAccess::Read)
            return {0, DosAccessDenied};
        if (DosError e = CheckDisk())
            return {0, e};
        if (pos_ > size_) {
            // Writing past the end fills the gap with zeros first, a piece at a time, until
            // the gap is closed or the disk is full.
            uint64_t target = pos_;
            pos_ = size_;
            std::vector<uint8_t> zeros(std::min<uint64_t>(target - size_, 65536), 0);
            while (pos_ < target) {
                uint32_t piece =
                    static_cast<uint32_t>(std::min<uint64_t>(target - pos_, zeros.size()));
                auto filled = WriteAt(zeros.data(), piece);
                if (!filled.ok() || filled.value < piece) {
                    pos_ = target;
                    return {0, filled.error};
                }
            }
        }
        return WriteAt(static_cast<const uint8_t*>(buffer), count);
    }

    DosResult<uint64_t> Seek(int64_t offset, SeekOrigin origin) override {
        int64_t base = origin == SeekOrigin::Start     ? 0
                       : origin == SeekOrigin::Current ? static_cast<int64_t>(pos_)
                                                       : static_cast<int64_t>(size_);
        int64_t target = base + offset;
        if (target < 0)
            return {0, DosSeekError};
        pos_ = static_cast<uint64_t>(target);
        return {pos_, DosOk};
    }

    DosError Truncate() override {
        if (access_ == OpenAccess::Read)
            return DosAccessDenied;
        if (DosError e = CheckDisk())
            return e;
        if (pos_ >= size_) {
            if (pos_ > size_) {
                auto grown = Write(nullptr, 0);  // fills the gap up to the position
                if (!grown.ok())
                    return grown.error;
            }
            return Commit();
        }
        if (DosError e = Commit())
            return e;
        // Shrinking: the entry stops claiming the clusters before they are freed.
        uint32_t cb = ClusterBytes();
        std::size_t keep = static_cast<std::size_t>((pos_ + cb - 1) / cb);
        size_ = static_cast<uint32_t>(pos_);
        written_ = true;
        std::vector<uint16_t> dropped(chain_.begin() + static_cast<std::ptrdiff_t>(keep),
                                      chain_.end());
        chain_.resize(keep);
        committed_ = keep;
        if (DosError e = WriteEntry())
            return e;
        if (keep > 0)
            volume_->SetNext(chain_.back(), FatEnd);
        for (uint16_t c : dropped) volume_->SetNext(c, FatFree);
        return volume_->FlushFat();
    }

    DosResult<uint32_t> GetDateTime() override { return {PackDateTime(date_, time_), DosOk}; }

    DosError SetDateTime(uint32_t packed) override {
        date_ = static_cast<uint16_t>(packed >> 16);
        time_ = static_cast<uint16_t>(packed);
        timeSet_ = true;
        return DosOk;
    }

    DosError Close() override {
        if (closed_)
            return DosInvalidHandle;
        closed_ = true;
        if (access_ == OpenAccess::Read || (!written_ && !timeSet_))
            return DosOk;
        if (DosError e = CheckDisk())
            return e;
        return Commit();
    }

    uint8_t Attributes() const override { return attributes_; }

  private:
    uint32_t ClusterBytes() const { return volume_->Parameters().ClusterBytes(); }

    // A file stays bound to the disk it was opened on; writing to the next one would
    // scramble it.
    DosError CheckDisk() {
        if (volume_->Unit().Generation() != generation_ ||
            volume_->MountedGeneration() != generation_) {
            return 34;  // invalid disk change
        }
        return DosOk;
    }

    // Reads into `in` or writes from `out` `count` bytes at pos_, whole sectors where it can.
    DosError Transfer(uint8_t* in, const uint8_t* out, uint32_t count) {
        const FatParameters& p = volume_->Parameters();
        uint64_t at = pos_;
        uint32_t done = 0;
        uint8_t sector[512];
        while (done < count) {
            std::size_t index = static_cast<std::size_t>(at / p.ClusterBytes());
            uint32_t within = static_cast<uint32_t>(at % p.ClusterBytes());
            uint32_t lba = volume_->ClusterSector(chain_[index]) + within / 512;
            uint32_t offset = within % 512;
            uint32_t n = std::min<uint32_t>(512 - offset, count - done);
            if (in) {
                if (offset == 0 && n == 512) {
                    if (DosError e = volume_->ReadSectors(lba, 1, in + done))
                        return e;
                } else {
                    if (DosError e = volume_->ReadSectors(lba, 1, sector))
                        return e;
                    std::memcpy(in + done, sector + offset, n);
                }
            } else {
                if (offset == 0 && n == 512) {
                    if (DosError e = volume_->WriteSectors(lba, 1, out + done))
                        return e;
                } else {
                    // Bytes of the sector beyond the file's end are of no one; before it, ours.
                    if (at - offset < size_) {
                        if (DosError e = volume_->ReadSectors(lba, 1, sector))
                            return e;
                    } else {
                        std::memset(sector, 0, sizeof sector);
                    }
                    std::memcpy(sector + offset, out + done, n);
                    if (DosError e = volume_->WriteSectors(lba, 1, sector))
                        return e;
                }
            }
            done += n;
            at += n;
        }
        return DosOk;
    }

    DosResult<uint32_t> WriteAt(const uint8_t* data, uint32_t count) {
        // DOS files end below 4 GB.
        uint64_t end = std::min<uint64_t>(pos_ + count, 0xFFFFFFFFu);
        uint32_t cb = ClusterBytes();
        std::size_t need = static_cast<std::size_t>((end + cb - 1) / cb);
        if (need > chain_.size()) {
            auto fresh = volume_->FindFree(need - chain_.size());
            // A full disk takes what fits: a short count without error.
            if (fresh.size() < need - chain_.size())
                end = std::min<uint64_t>(end, (chain_.size() + fresh.size()) * uint64_t{cb});
            for (std::size_t i = 0; i < fresh.size(); ++i) {
                volume_->SetNext(fresh[i], i + 1 < fresh.size() ? fresh[i + 1] : FatEnd);
            }
            // Only the clusters not yet joined to the file link up at once.
            if (!fresh.empty() && chain_.size() > committed_)
                volume_->SetNext(chain_.back(), fresh[0]);
            chain_.insert(chain_.end(), fresh.begin(), fresh.end());
        }
        uint32_t n = end > pos_ ? static_cast<uint32_t>(end - pos_) : 0;
        if (n > 0) {
            written_ = true;
            if (DosError e = Transfer(nullptr, data, n)) {
                volume_->FlushFat();
                return {0, e};
            }
        }
        // The data are on the disk; now the chain that holds them.
        if (DosError e = volume_->FlushFat())
            return {0, e};
        pos_ += n;
        if (pos_ > size_)
            size_ = static_cast<uint32_t>(pos_);
        return {n, DosOk};
    }

    DosError WriteEntry() {
        auto dir = volume_->ReadDirectory(dir_);
        if (!dir.ok())
            return dir.error;
        if (entryOffset_ + 32 > dir.value.bytes.size())
            return DosGeneralFailure;
        uint8_t* raw = &dir.value.bytes[entryOffset_];
        if (written_) {
            attributes_ |= AttrArchive;
            if (!timeSet_) {
                DosDateTime now = ToDosDateTime(::time(nullptr));
                date_ = now.date;
                time_ = now.time;
            }
        }
        raw[11] = attributes_;
        uint16_t first = chain_.empty() ? 0 : chain_[0];
        raw[18] = static_cast<uint8_t>(date_);  // last access
        raw[19] = static_cast<uint8_t>(date_ >> 8);
        raw[22] = static_cast<uint8_t>(time_);
        raw[23] = static_cast<uint8_t>(time_ >> 8);
        raw[24] = static_cast<uint8_t>(date_);
        raw[25] = static_cast<uint8_t>(date_ >> 8);
        raw[26] = static_cast<uint8_t>(first);
        raw[27] = static_cast<uint8_t>(first >> 8);
        for (int i = 0; i < 4; ++i) raw[28 + i] = static_cast<uint8_t>(size_ >> (8 * i));
        return volume_->WriteDirectory(dir.value, entryOffset_, entryOffset_ + 32);
    }

    // Joins the clusters written since the last commit to the file, then updates its entry.
    DosError Commit() {
        if (chain_.size() > committed_ && committed_ > 0) {
            volume_->SetNext(chain_[committed_ - 1], chain_[committed_]);
            if (DosError e = volume_->FlushFat())
                return e;
        }
        // Clusters beyond the size (a short write on a full disk) go back first.
        uint32_t cb = ClusterBytes();
        std::size_t keep = static_cast<std::size_t>((uint64_t{size_} + cb - 1) / cb);
        if (keep < chain_.size() && keep >= committed_) {
            for (std::size_t i = keep; i < chain_.size(); ++i) volume_->SetNext(chain_[i], FatFree);
            if (keep > 0)
                volume_->SetNext(chain_[keep - 1], FatEnd);
            chain_.resize(keep);
            if (DosError e = volume_->FlushFat())
                return e;
        }
        if (DosError e = WriteEntry())
            return e;
        committed_ = chain_.size();
        return DosOk;
    }

    std::shared_ptr<FatVolume> volume_;
    FatDirRef dir_;
    std::size_t entryOffset_;
    uint8_t attributes_;
    uint32_t size_;
    uint16_t date_, time_;
    OpenAccess access_;
    uint64_t generation_;
    std::vector<uint16_t> chain_;
    std::size_t committed_ = 0;  // clusters of chain_ the entry on disk already reaches
    uint64_t pos_ = 0;
    bool written_ = false;
    bool timeSet_ = false;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<DriveFile> MakeFatFile(std::shared_ptr<FatVolume> volume, FatDirRef dir,
                                       const FatEntry& entry, OpenAccess access) {
    return std::make_unique<FatFile>(std::move(volume), dir, entry, access);
}

}  // namespace kx
