// Floppy drives on image files: disk changes, faults, sector access and the INT 13h services.
#include "platform/bios/floppy_unit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/bios/floppy_blank.h"

namespace kx {
namespace {

// Simulates floppy drives whose disks are host image files, with sector lba at byte lba * 512. A
// BIOS transfer goes through ChsToLba, which picks up a disk change made by another program, opens
// the image and computes the logical sector; CheckSectors then applies format, write protection
// and bad sectors before data moves. FormatTrack takes its own path because it may resize the
// image. The open file and the formatting flags belong to the disk now in the drive: PutIn drops
// them on a change, and the next OpenImage sets them up for the new disk.
constexpr FloppyGeometry Geometries[] = {
    {360, 40, 2, 9, 2, 112, 2, 0xFD},   {720, 80, 2, 9, 2, 112, 3, 0xF9},
    {1200, 80, 2, 15, 1, 224, 7, 0xF9}, {1440, 80, 2, 18, 1, 224, 9, 0xF0},
    {2880, 80, 2, 36, 2, 240, 9, 0xF0},
};

// The whole transfer or false; pread and pwrite may do less than asked.
template <class Buffer, class Call>
bool Whole(Buffer* buffer, std::size_t count, off_t at, Call call) {
    auto* p =
        reinterpret_cast<std::conditional_t<std::is_const_v<Buffer>, const char, char>*>(buffer);
    while (count > 0) {
        ssize_t n = call(p, count, at);
        // A signal that interrupts the call before any byte has moved is no failure, so the same
        // piece is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too: pread gives it at the end of the file, and looping on would
        // never finish.
        if (n <= 0)
            return false;
        p += n;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FullRead(int fd, void* buffer, std::size_t count, off_t at) {
    return Whole(buffer, count, at,
                 [fd](char* p, std::size_t n, off_t o) { return pread(fd, p, n, o); });
}

bool FullWrite(int fd, const void* buffer, std::size_t count, off_t at) {
    return Whole(buffer, count, at,
                 [fd](const char* p, std::size_t n, off_t o) { return pwrite(fd, p, n, o); });
}

}  // namespace

// The result points into the constant table, so it stays valid after the disk is changed and must
// not be freed.
const FloppyGeometry* GeometryForKb(int kb) {
    for (const FloppyGeometry& g : Geometries) {
        if (g.kb == kb)
            return &g;
    }
    return nullptr;
}

// The remainder test keeps the division from rounding an odd size to a known format: 1474560 bytes
// is exactly 1440 KB, while 1474561 is refused.
const FloppyGeometry* GeometryForBytes(uint64_t bytes) {
    return bytes % 1024 == 0 ? GeometryForKb(static_cast<int>(bytes / 1024)) : nullptr;
}

bool DriveTakesDisk(int driveKb, int diskKb) {
    switch (driveKb) {
        case 360:
        case 720:
            return diskKb == driveKb;
        case 1200:
            return diskKb == 360 || diskKb == 1200;
        case 1440:
            return diskKb == 720 || diskKb == 1440;
        case 2880:
            return diskKb == 720 || diskKb == 1440 || diskKb == 2880;
        default:
            return false;
    }
}

FloppyUnit::FloppyUnit(char letter, int driveKb, HostPath image, int imageKb,
                       FloppySettings settings, HostPath stateDir)
    : letter_(letter),
      driveKb_(driveKb),
      firstDiskKb_(DriveTakesDisk(driveKb, imageKb) ? imageKb : driveKb),
      settings_(std::move(settings)),
      stateDir_(std::move(stateDir)),
      parameters_(std::make_shared<std::array<uint8_t, 11>>(DefaultDisketteParameters)) {
    images_.push_back(std::move(image));
    for (const HostPath& p : settings_.moreImages) images_.push_back(p);
    // This must come before SyncWithState: if the state file names another disk, PutIn clears the
    // flag again, as the fault applies to the first disk only.
    unformatted_ = settings_.unformatted;
    SyncWithState();
}

HostPath FloppyUnit::StateFile() const {
    if (stateDir_.empty())
        return {};
    return stateDir_ / (std::string("disk-") + static_cast<char>(letter_ - 'A' + 'a'));
}

namespace {

// Identifies one version of a file by inode, modification time and size. A file replaced by rename
// normally shows up through its new inode even when time and size agree. A missing file gives an
// empty stamp, which equals the initial stateStamp_.
std::string Stamp(const HostPath& file) {
    struct stat st {};
    if (file.empty() || stat(file.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_size);
}

}  // namespace

void FloppyUnit::SaveState() {
    HostPath file = StateFile();
    if (file.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(stateDir_, ec);
    HostPath temp = file;
    temp += ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // The file holds the disk number counted from 1, so index 1 is written as 2; SyncWithState
    // takes the 1 off again.
    std::string text = std::to_string(current_ + 1) + "\n";
    bool ok = FullWrite(fd, text.data(), text.size(), 0);
    ok = close(fd) == 0 && ok;
    // The rename puts the finished file in place in one step, so another program reads either the
    // old number or the new one. Taking the stamp right after it keeps the next SyncWithState from
    // treating this write as someone else's change.
    if (ok && rename(temp.c_str(), file.c_str()) == 0)
        stateStamp_ = Stamp(file);
    else
        unlink(temp.c_str());
}

void FloppyUnit::SyncWithState() {
    HostPath file = StateFile();
    std::string stamp = Stamp(file);
    if (stamp == stateStamp_)
        return;
    // Stored before the file is read: if it is replaced in between, the next call sees a different
    // stamp and reads again. It also means that a file with unusable content is not read again
    // until it changes.
    stateStamp_ = stamp;
    int fd = file.empty() ? -1 : open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char text[16] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    long disk = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    // Text that is no number comes out of strtol as 0 and is ignored here. When the disk is
    // already in the drive nothing is done, which keeps the image open and the record of formatted
    // tracks.
    if (disk < 1 || disk > 99 || static_cast<std::size_t>(disk - 1) == current_)
        return;
    // Disks made on demand in another run are found again under their names.
    while (images_.size() < static_cast<std::size_t>(disk)) {
        if (!PutIn(images_.size()))
            return;
    }
    // Needed even after the loop above has run, since the disk wanted may have been in the list
    // all along and the loop then did nothing.
    PutIn(static_cast<std::size_t>(disk - 1));
}

FloppyUnit::~FloppyUnit() {
    CloseImage();
}

void FloppyUnit::CloseImage() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool FloppyUnit::DiskPresent() const {
    return driveKb_ != 0 && !settings_.noDisk;
}

bool FloppyUnit::OpenImage() {
    if (fd_ >= 0)
        return true;
    if (!DiskPresent())
        return false;
    const HostPath& path = images_[current_];
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // Disks come formatted and empty out of the box. The built-in A: lies in the state
        // directory, which a new user does not have yet.
        if (!stateDir_.empty() && path.parent_path() == stateDir_)
            std::filesystem::create_directories(stateDir_, ec);
        // Only the first disk has a size of its own, for instance a 360 KB disk in a 1.2 MB drive;
        // later ones are made in the drive's full capacity.
        const FloppyGeometry* g = GeometryForKb(current_ == 0 ? firstDiskKb_ : driveKb_);
        if (!g || !WriteBlankImage(path, *g))
            return false;
    }
    readOnlyImage_ = false;
    fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
    // An image that the host will not let us write is opened for reading instead. readOnlyImage_
    // then makes WriteProtected true, so the guest sees a write-protected disk and not a missing
    // one.
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        readOnlyImage_ = fd_ >= 0;
    }
    if (fd_ < 0)
        return false;
    struct stat st {};
    fstat(fd_, &st);
    imageBytes_ = static_cast<uint64_t>(st.st_size);
    // An empty image file is a disk that was never formatted.
    if (imageBytes_ == 0)
        unformatted_ = true;
    // One flag for each track side, 160 for 80 tracks with two heads. The flags are filled only
    // when empty, so reopening does not forget tracks already formatted.
    if (unformatted_ && formatted_.empty())
        formatted_.assign(static_cast<std::size_t>(80 * 2), false);
    return true;
}

// Catches up with the state file first, so that disks added by another run are in images_ before n
// is compared with its size. The choice is saved only after PutIn succeeds.
bool FloppyUnit::ChangeDisk(std::size_t n) {
    SyncWithState();
    if (!PutIn(n))
        return false;
    SaveState();
    return true;
}

bool FloppyUnit::PutIn(std::size_t n) {
    if (n > images_.size())
        return false;
    // An index just past the end adds a disk named by drive letter and number: for A: with one
    // image, n = 1 gives a-2.img. A file already there is taken as it is, which is how disks from
    // earlier runs come back.
    if (n == images_.size()) {
        HostPath fresh = stateDir_ / (std::string(1, static_cast<char>(letter_ - 'A' + 'a')) + "-" +
                                      std::to_string(n + 1) + ".img");
        std::error_code ec;
        std::filesystem::create_directories(stateDir_, ec);
        const FloppyGeometry* g = GeometryForKb(driveKb_);
        if (!std::filesystem::exists(fresh, ec) && (!g || !WriteBlankImage(fresh, *g)))
            return false;
        images_.push_back(fresh);
    }
    // The old file must be closed before current_ moves, because OpenImage returns at once while
    // fd_ is open and would go on serving the previous disk.
    CloseImage();
    current_ = n;
    // A fresh disk: the formatting a profile fault took away belongs to the first disk only.
    unformatted_ = false;
    formatted_.clear();
    formatGeometry_.reset();
    ++generation_;
    return true;
}

const FloppyGeometry* FloppyUnit::DiskGeometry() {
    SyncWithState();
    if (!OpenImage())
        return nullptr;
    const FloppyGeometry* g = GeometryForBytes(imageBytes_);
    if (!g || !DriveTakesDisk(driveKb_, g->kb))
        return nullptr;
    return g;
}

// Returns the first obstacle found, so the order of the checks decides which status a caller sees.
// Opening comes first because the image size and the read-only flag are known only after it.
// Nothing is transferred if a single sector of the range fails.
uint8_t FloppyUnit::CheckSectors(uint32_t lba, uint32_t count, bool writing) {
    if (!OpenImage())
        return BiosNotReady;
    const FloppyGeometry* g = GeometryForBytes(imageBytes_);
    if (!g || !DriveTakesDisk(driveKb_, g->kb))
        return BiosAddressMark;
    if (lba + count > g->TotalSectors())
        return BiosSectorNotFound;
    if (unformatted_) {
        uint32_t perTrack = static_cast<uint32_t>(g->sectorsPerTrack);
        for (uint32_t s = lba; s < lba + count; ++s) {
            // Two heads per track make this track * 2 + head: on a 1.44 MB disk sector 40 gives 40
            // / 18 = 2, which is track 1, head 0.
            std::size_t side = s / perTrack;
            if (side >= formatted_.size() || !formatted_[side])
                return BiosAddressMark;
        }
    }
    if (writing && WriteProtected())
        return BiosWriteProtected;
    const auto& bad = settings_.badSectors;
    // Finds the first bad sector at or after lba, which needs badSectors in ascending order. With
    // 100 and 200 bad, reading 10 sectors from 95 finds 100, below 105, and fails; from 101 it
    // finds 200 and passes.
    auto it = std::lower_bound(bad.begin(), bad.end(), lba);
    if (it != bad.end() && *it < lba + count)
        return writing ? BiosSectorNotFound : BiosCrcError;
    return BiosOk;
}

// Does not look for a changed disk itself; ChsToLba and DiskGeometry do that beforehand, so the
// number computed and the transfer refer to the same disk.
uint8_t FloppyUnit::ReadSectors(uint32_t lba, uint32_t count, void* buffer) {
    if (uint8_t status = CheckSectors(lba, count, false))
        return status;
    return FullRead(fd_, buffer, count * 512u, static_cast<off_t>(lba) * 512) ? BiosOk
                                                                              : BiosCrcError;
}

uint8_t FloppyUnit::WriteSectors(uint32_t lba, uint32_t count, const void* buffer) {
    if (uint8_t status = CheckSectors(lba, count, true))
        return status;
    return FullWrite(fd_, buffer, count * 512u, static_cast<off_t>(lba) * 512) ? BiosOk
                                                                               : BiosSectorNotFound;
}

uint8_t FloppyUnit::ChsToLba(int track, int head, int sector, int count, uint32_t& lba) {
    SyncWithState();
    if (!OpenImage())
        return BiosNotReady;
    const FloppyGeometry* g = GeometryForBytes(imageBytes_);
    if (!g)
        return BiosAddressMark;
    // A transfer stays on its track side, as the controller does without multi-track mode.
    if (track < 0 || track >= g->tracks || head < 0 || head > 1 || sector < 1 || count < 1 ||
        sector + count - 1 > g->sectorsPerTrack) {
        return BiosSectorNotFound;
    }
    // Sectors count from 1 and logical numbers from 0. Track 1, head 0, sector 5 with 18 sectors
    // per track gives (2 + 0) * 18 + 5 - 1 = 40. lba is set only on success.
    lba = static_cast<uint32_t>((track * 2 + head) * g->sectorsPerTrack + sector - 1);
    return BiosOk;
}

uint8_t FloppyUnit::Reset() {
    if (driveKb_ == 0)
        return BiosBadCommand;
    return BiosOk;
}

uint8_t FloppyUnit::Read(int track, int head, int sector, int count, void* buffer) {
    uint32_t lba = 0;
    if (uint8_t status = ChsToLba(track, head, sector, count, lba))
        return status;
    return ReadSectors(lba, static_cast<uint32_t>(count), buffer);
}

uint8_t FloppyUnit::Write(int track, int head, int sector, int count, const void* buffer) {
    uint32_t lba = 0;
    if (uint8_t status = ChsToLba(track, head, sector, count, lba))
        return status;
    // Raised before the transfer, so a write that fails halfway still makes cached data count as
    // stale. WriteSectors called directly does not raise it.
    ++generation_;
    return WriteSectors(lba, static_cast<uint32_t>(count), buffer);
}

// Runs the same checks as a read but transfers no data, so it reports the simulated faults without
// touching the sectors' contents.
uint8_t FloppyUnit::Verify(int track, int head, int sector, int count) {
    uint32_t lba = 0;
    if (uint8_t status = ChsToLba(track, head, sector, count, lba))
        return status;
    return CheckSectors(lba, static_cast<uint32_t>(count), false);
}

uint8_t FloppyUnit::FormatTrack(int track, int head, int count, const uint8_t* addressFields) {
    SyncWithState();
    if (!OpenImage())
        return BiosNotReady;
    if (WriteProtected())
        return BiosWriteProtected;
    // The format is the one 17h/18h chose, else the drive's own with the sector count asked.
    FloppyGeometry target = formatGeometry_ ? *formatGeometry_ : *GeometryForKb(driveKb_);
    // With no format chosen, the sector count picks one: 9 in a 1.44 MB drive selects 720 KB. In a
    // 1.2 MB drive 9 selects nothing, since the 360 KB format has 40 tracks instead of 80, so the
    // check below refuses it until 17h or 18h has chosen that format.
    if (!formatGeometry_) {
        for (const FloppyGeometry& g : Geometries) {
            if (g.sectorsPerTrack == count && DriveTakesDisk(driveKb_, g.kb) &&
                (g.tracks == target.tracks || g.kb == driveKb_)) {
                target = g;
                break;
            }
        }
    }
    if (count != target.sectorsPerTrack || track < 0 || track >= target.tracks || head < 0 ||
        head > 1) {
        return BiosSectorNotFound;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* field = addressFields + 4 * i;
        // Track and head must match the request, and size code 2 means 512 bytes. The sector
        // number in field[2] is not compared, and the sectors are filled in ascending order
        // whatever order the fields give.
        if (field[0] != track || field[1] != head || field[3] != 2)
            return BiosAddressMark;
    }
    ++generation_;
    uint64_t wanted = static_cast<uint64_t>(target.TotalSectors()) * 512;
    // Cutting the file to zero before extending it discards the old contents, and the new length
    // reads as zeros. All track flags start out false, so CheckSectors refuses each side until it
    // has been formatted.
    if (imageBytes_ != wanted) {
        // A disk formatted to another capacity: what was on it is gone, the tracks not yet
        // formatted anew cannot be read.
        if (ftruncate(fd_, 0) != 0 || ftruncate(fd_, static_cast<off_t>(wanted)) != 0)
            return BiosSectorNotFound;
        imageBytes_ = wanted;
        unformatted_ = true;
        formatted_.assign(static_cast<std::size_t>(target.tracks * 2), false);
    }
    // A fresh format leaves the fill byte of the parameter table in every data field.
    std::vector<uint8_t> fill(static_cast<std::size_t>(count) * 512, (*parameters_)[8]);
    // count equals the format's sectors per track by now, so this agrees with ChsToLba: track 1,
    // head 1 with 9 sectors starts at 27.
    uint32_t lba = static_cast<uint32_t>((track * 2 + head) * count);
    for (int i = 0; i < count; ++i) {
        uint32_t sector = lba + static_cast<uint32_t>(i);
        if (std::binary_search(settings_.badSectors.begin(), settings_.badSectors.end(), sector))
            continue;  // a flaw in the surface keeps its garbage
        if (!FullWrite(fd_, fill.data(), 512, static_cast<off_t>(sector) * 512))
            return BiosSectorNotFound;
    }
    if (unformatted_) {
        std::size_t side = static_cast<std::size_t>(track * 2 + head);
        if (side >= formatted_.size())
            formatted_.resize(side + 1, false);
        formatted_[side] = true;
        // Only the sides of the target format count: OpenImage sets up 160 flags, but a 40-track
        // disk fills just the first 80. Once those are all true the disk is an ordinary formatted
        // one and the flags are dropped.
        if (std::all_of(
                formatted_.begin(),
                formatted_.begin() + std::min<std::size_t>(formatted_.size(), target.tracks * 2u),
                [](bool f) { return f; })) {
            unformatted_ = false;
            formatted_.clear();
        }
    }
    return BiosOk;
}

uint8_t FloppyUnit::DiskTypeCode() const {
    if (driveKb_ == 0)
        return 0;
    return driveKb_ == 360 ? 1 : 2;
}

// Translates the type into a capacity, where 0 marks a combination the drive cannot do. The choice
// only sets formatGeometry_ for later FormatTrack calls and lasts until another choice or a disk
// change.
uint8_t FloppyUnit::SetDasdType(uint8_t type) {
    if (driveKb_ == 0)
        return BiosBadCommand;
    int diskKb = 0;
    switch (type) {
        case 1:
            diskKb = driveKb_ == 360 ? 360 : 0;
            break;
        case 2:
            diskKb = driveKb_ == 1200 ? 360 : 0;
            break;
        case 3:
            diskKb = driveKb_ == 1200 ? 1200 : 0;
            break;
        case 4:
            // 720 KB in its own drive; 3.5-inch drives take it for their own format too.
            diskKb = driveKb_ == 720 ? 720 : driveKb_ >= 1440 ? driveKb_ : 0;
            break;
        default:
            return BiosBadCommand;
    }
    if (!diskKb)
        return BiosBadCommand;
    if (!DiskPresent())
        return BiosNotReady;
    formatGeometry_ = *GeometryForKb(diskKb);
    return BiosOk;
}

uint8_t FloppyUnit::SetMediaType(int lastTrack, int sectorsPerTrack) {
    if (driveKb_ == 0)
        return BiosBadCommand;
    if (!DiskPresent())
        return BiosNotReady;
    for (const FloppyGeometry& g : Geometries) {
        // The caller passes the highest track number, so 79 means 80 tracks. In a 1.44 MB drive 79
        // with 9 sectors selects 720 KB. If nothing matches, an earlier choice stays in force.
        if (g.tracks == lastTrack + 1 && g.sectorsPerTrack == sectorsPerTrack &&
            DriveTakesDisk(driveKb_, g.kb)) {
            formatGeometry_ = g;
            return BiosOk;
        }
    }
    return BiosMediaUnsupported;
}

FloppyUnit* FloppyUnits::ForLetter(char letter) const {
    if (letter == 'A' || letter == 'a')
        return a.get();
    if (letter == 'B' || letter == 'b')
        return b.get();
    return nullptr;
}

FloppyUnit* FloppyUnits::ForBiosDrive(int drive) const {
    return drive == 0 ? a.get() : drive == 1 ? b.get() : nullptr;
}

FloppyUnits MakeFloppyUnits(const MachineProfile& profile) {
    FloppyUnits units;
    auto make = [&](char letter) -> std::shared_ptr<FloppyUnit> {
        const DriveSpec& spec = profile.Drive(letter);
        std::size_t i = static_cast<std::size_t>(letter - 'A');
        if (spec.kind != DriveSpec::Kind::Image)
            return nullptr;
        int driveKb = profile.floppyTypesKb[i];
        return std::make_shared<FloppyUnit>(letter, driveKb, spec.imagePath, spec.imageKb,
                                            profile.floppy[i], profile.stateDir);
    };
    units.a = make('A');
    units.b = make('B');
    // One drive answering to both letters, as DOS does on a machine with a single drive.
    if (!units.b && profile.Drive('B').kind == DriveSpec::Kind::SameAs &&
        profile.Drive('B').sameAs == 'A') {
        units.b = units.a;
    }
    if (!units.a && profile.Drive('A').kind == DriveSpec::Kind::SameAs &&
        profile.Drive('A').sameAs == 'B') {
        units.a = units.b;
    }
    // A unit shared by both letters already has one table. For two units this pointer shares
    // ownership of A:'s unit, which keeps that unit alive as long as B: uses its table.
    if (units.a && units.b && units.a != units.b)
        units.b->ShareParameterTable(
            std::shared_ptr<std::array<uint8_t, 11>>(units.a, &units.a->ParameterTable()));
    return units;
}

}  // namespace kx
