// Volume names, the volume output and the reading of files continued across volumes.
#include "outside/rar/rar_volume.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/text/cp437.h"

namespace kx::rar {
namespace {

// Writes an archive as a chain of volumes through DOS, and reads a file split over such a chain as
// one stream. VolumeOutput checks writes against the current volume's limit; its NextVolume closes
// that volume, asks for a disk where needed and creates the following one, with names_ holding the
// names in order. JoinedData::Gather walks a chain by name, opens the volumes and records where
// each part lies, and ReadAt serves reads from those records. Both directions share NextVolumePath
// and AskForVolume.
std::string Utf8Of(const DosPath& path) {
    return Cp437ToUtf8(path, Cp437Mode::FileName);
}

// "b:X.RAR" gives 'B'; a name without a drive belongs to the current one.
char DriveOf(Dos& dos, const DosPath& name) {
    if (name.size() >= 2 && name[1] == ':')
        return static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return dos.CurrentDrive();
}

// The volume after `current` by its real name, where that is long.
std::optional<LongPlace> NextLongVolume(Dos& dos, const DosPath& current, bool newNumbering) {
    auto place = LongPlaceOf(dos, current);
    if (place)
        place->name = NextVolumeName(place->name, newNumbering);
    return place;
}

}  // namespace

// Counts on the long name first, since an 8.3 alias does not carry the volume number reliably,
// then looks up the alias of the result. Without a long name, or while that file has no alias, it
// counts on the DOS name itself. A directory of "." is dropped, so a bare name stays bare.
DosPath NextVolumePath(Dos& dos, const DosPath& current, bool newNumbering) {
    auto next = NextLongVolume(dos, current, newNumbering);
    if (!next)
        return NextVolumeName(current, newNumbering);
    auto shortName = dos.ShortNameOf(next->dir, next->name);
    if (!shortName.ok())
        return NextVolumeName(current, newNumbering);
    return (next->dir == "." ? DosPath() : next->dir) + shortName.value;
}

VolumeOutput::VolumeOutput(RarRun& run, DosPath first, uint64_t limitBytes, bool pause)
    : run_(run), limit_(limitBytes), pause_(pause) {
    names_.push_back(std::move(first));
}

VolumeOutput::~VolumeOutput() = default;

bool VolumeOutput::Create(const DosPath& name, const DosPath& longDir,
                          const std::string& longName) {
    auto created =
        longName.empty() ? run_.dos.Create(name) : run_.dos.CreateLong(longDir, longName);
    if (!created.ok()) {
        run_.Fail(RarExitWrite, "Cannot create " + Utf8Of(name) + " (DOS error " +
                                    std::to_string(created.error) + ")");
        return false;
    }
    handle_ = DosHandle(run_.dos, created.value);
    // The sink works on the handle's number while handle_ keeps the ownership, so each volume
    // needs a new sink and the old one is dropped when its volume ends.
    sink_ = std::make_unique<DosFileSink>(run_.dos, handle_.Get());
    currentLimit_ = limit_;
    if (currentLimit_ == 0) {
        // -va: what the disk in the drive still holds.
        auto space = run_.dos.FreeSpace(DriveOf(run_.dos, name));
        // If the free space cannot be read the limit is 0, and Write then refuses any data.
        currentLimit_ = space.ok() ? space.value.freeBytes : 0;
    }
    return true;
}

bool VolumeOutput::Open() {
    return Create(names_.front());
}

// A block that does not fit is refused whole, before a byte is written: with a limit of 100000 and
// the position at 99990, 20 bytes fail. The caller splits its data by SpaceLeft and calls
// NextVolume.
bool VolumeOutput::Write(const uint8_t* data, std::size_t count) {
    return sink_ && count <= SpaceLeft() && sink_->Write(data, count);
}

bool VolumeOutput::PatchAt(uint64_t offset, const uint8_t* data, std::size_t count) {
    return sink_ && sink_->PatchAt(offset, data, count);
}

uint64_t VolumeOutput::SpaceLeft() const {
    const uint64_t pos = Position();
    // The comparison keeps the unsigned subtraction from wrapping when the position is at or past
    // the limit.
    return currentLimit_ > pos ? currentLimit_ - pos : 0;
}

bool VolumeOutput::NextVolume() {
    // The volume is closed before the prompt, because the user may take its disk out there.
    if (handle_.Close() != DosOk) {
        run_.Fail(RarExitWrite, "Cannot write " + Utf8Of(names_.back()));
        return false;
    }
    sink_.reset();
    const DosPath next = NextVolumePath(run_.dos, names_.back(), false);
    // With a fixed size only `pause` asks; with the size taken from the disk, a drive that
    // AsksForVolumes accepts asks too.
    if ((pause_ || (limit_ == 0 && AsksForVolumes(run_, next))) &&
        !AskForVolume(run_, next, false)) {
        run_.Raise(RarExitUserBreak);
        return false;
    }
    // The name is recorded before the file is created, so the volume just closed is now the last
    // but one, which the long-name lookup below relies on.
    names_.push_back(next);
    // A set whose first volume has a long name goes on under long names, the ones a reader
    // of the set (ours, unrar, 7-Zip) looks for.
    if (auto longNext = NextLongVolume(run_.dos, names_[names_.size() - 2], false))
        return Create(next, longNext->dir, longNext->name);
    return Create(next);
}

bool VolumeOutput::Close() {
    sink_.reset();
    if (handle_.Close() != DosOk) {
        run_.Fail(RarExitWrite, "Cannot write " + Utf8Of(names_.back()));
        return false;
    }
    return true;
}

// The current volume is closed before the deletes. Errors are ignored, as this already runs on the
// way out of a failure.
void VolumeOutput::Discard() {
    sink_.reset();
    handle_.Close();
    for (const DosPath& name : names_) run_.dos.Delete(name);
}

bool AsksForVolumes(const RarRun& run, const DosPath& name) {
    if (run.plan.switches.volumePause)
        return true;
    const char drive = DriveOf(run.dos, name);
    // The range check keeps the index into the drive table valid: 'A' is entry 0, 'Z' entry 25.
    if (drive < 'A' || drive > 'Z')
        return false;
    return run.dos.Profile().drives[static_cast<std::size_t>(drive - 'A')].kind ==
           DriveSpec::Kind::Image;
}

bool AskForVolume(RarRun& run, const DosPath& name, bool next) {
    run.con.Error(std::string(next ? "Insert the disk with " : "Insert a new disk for ") +
                  Utf8Of(name) + " and press Enter (Q quits)");
    std::optional<std::string> answer = run.con.ReadLine();
    // With the input at its end no one can insert the disk: a reader would look for the volume
    // and ask again forever. A writer goes on as with Enter, as it always has.
    if (!answer)
        return !next;
    // Only the first character counts: "quit" quits, any other text goes on as Enter does.
    return answer->empty() || (answer->front() != 'Q' && answer->front() != 'q');
}

std::unique_ptr<OpenedVolume> OpenVolume(Dos& dos, const DosPath& name) {
    auto opened = dos.Open(name, OpenAccess::Read);
    if (!opened.ok())
        return nullptr;
    auto volume = std::make_unique<OpenedVolume>();
    volume->handle = DosHandle(dos, opened.value);
    // A name that maps to a readable host file is read directly from the host; otherwise the reads
    // go through the DOS handle. The handle stays in the OpenedVolume in both cases, since the DOS
    // source uses its number.
    if (auto host = dos.DosToHost(name); host.ok()) {
        auto source = std::make_unique<HostFileSource>(OpenHostRead(host.value));
        if (source->IsOpen())
            volume->source = std::move(source);
    }
    if (!volume->source)
        volume->source = std::make_unique<DosFileSource>(dos, opened.value);
    return volume;
}

RarStatus JoinedData::Gather(RarRun& run, ByteSource& first, const ArchiveItem& item,
                             const DosPath& volume, bool newNumbering, DosPath& missing) {
    header_ = item.header;
    parts_ = {{&first, item.block.DataOffset(), item.header.packSize, 0}};
    size_ = item.header.packSize;
    FileHeader last = item.header;
    DosPath name = volume;
    last_ = volume;
    // Each part's own header tells whether another follows, so the chain ends at the first part
    // without SplitAfter.
    while (last.flags & FileFlag::SplitAfter) {
        name = NextVolumePath(run.dos, name, newNumbering);
        std::unique_ptr<OpenedVolume> next = OpenVolume(run.dos, name);
        // Asks again after every failed open until the volume is there or the user quits. On a
        // drive that does not ask, a missing volume ends the walk at once.
        while (!next && AsksForVolumes(run, name) && AskForVolume(run, name, true))
            next = OpenVolume(run.dos, name);
        if (!next) {
            missing = name;
            return RarStatus::Truncated;
        }
        // The volume's first entry continues the file.
        ArchiveReader reader(*next->source);
        std::optional<ArchiveItem> part;
        // Returning false stops the walk after the first entry; the callback is set before Open,
        // which delivers the items.
        reader.StreamItems([&part](const ArchiveItem& i) {
            part = i;
            return false;
        });
        // A first entry that continues nothing, or has another name, shows a volume of a different
        // set.
        if (reader.Open() != RarStatus::Ok || !part ||
            !(part->header.flags & FileFlag::SplitBefore) ||
            part->header.rawName != item.header.rawName) {
            missing = name;
            return RarStatus::BadHeader;
        }
        // The raw source pointer stays valid when `next` moves into volumes_, as only the
        // ownership moves. Parts of 1000, 1000 and 300 bytes start at 0, 1000 and 2000 and make
        // size_ 2300.
        parts_.push_back(
            {next->source.get(), part->block.DataOffset(), part->header.packSize, size_});
        size_ += part->header.packSize;
        last = part->header;
        volumes_.push_back(std::move(next));
        last_ = name;
    }
    header_.flags &= static_cast<uint16_t>(~(FileFlag::SplitBefore | FileFlag::SplitAfter));
    header_.packSize = size_;
    // The CRC of the whole file is taken from the header of the last part.
    header_.fileCrc = last.fileCrc;
    return RarStatus::Ok;
}

bool JoinedData::ReadAt(uint64_t offset, uint8_t* out, std::size_t count) {
    // Written as a subtraction so that a huge count cannot overflow offset + count.
    if (offset > size_ || count > size_ - offset)
        return false;
    // With parts of 1000, 1000 and 300 bytes, 200 bytes at 1900 skip the first part, take 100 from
    // the second at 900 and 100 from the third at 0.
    for (const Part& p : parts_) {
        if (count == 0)
            break;
        if (offset >= p.start + p.size)
            continue;
        const uint64_t within = offset - p.start;
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(count, p.size - within));
        if (!p.source->ReadAt(p.offset + within, out, n))
            return false;
        out += n;
        offset += n;
        count -= n;
    }
    return count == 0;
}

}  // namespace kx::rar
