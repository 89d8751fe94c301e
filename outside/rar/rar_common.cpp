// What RAR.EXE's commands share: opening the archive, selecting entries, reporting, and the
// rewrite of an archive through a temporary file.
#include <algorithm>
#include <map>
#include <set>

#include "outside/rar/rar_list.h"
#include "outside/rar/rar_program.h"
#include "outside/rar/rar_repack.h"
#include "outside/rar/rar_select.h"
#include "outside/rar/rar_volume.h"
#include "platform/dos/short_name.h"
#include "platform/text/cp437.h"

namespace kx::rar {
namespace {

// DOS paths are held in code page 437 while the message texts here are UTF-8, so a path is
// converted before it is joined into one.
std::string Utf8Of(const DosPath& path) {
    return Cp437ToUtf8(path, Cp437Mode::FileName);
}

}  // namespace

// Brings an entry's long name into the form of a DOS path, so that Selects can match it with the
// same SelectsEntry call as the assigned name: dir/file.txt becomes dir\file.txt.
std::string LongNameCp437(const std::string& utf8Path) {
    std::string path = Utf8ToCp437(utf8Path, Cp437Mode::FileName, '_');
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string Shown(const ArchiveItem& item) {
    std::string name = Printable(item.name);
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

namespace {

// The separator keeps the split between the parts significant: without it, ("AB", "C") and ("A",
// "BC") would both hash as ABC, and a name in one directory could be taken for one in another.
uint64_t NameHash(std::string_view a, std::string_view b) {
    // FNV-1a over both parts with a separator no name holds.
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](std::string_view s) {
        for (char c : s) {
            h ^= static_cast<uint8_t>(c);
            h *= 1099511628211ull;
        }
    };
    mix(a);
    mix(std::string_view("\x01", 1));
    mix(b);
    return h;
}

}  // namespace

// Builds the DOS path component by component and remembers what it gave out. The result depends on
// the entries seen before, so one assigner must be fed an archive's entries in their order;
// leaving some out can change the names of later ones. An empty stored name gives an empty path.
DosPath DosNameAssigner::Next(const ArchiveItem& item) {
    DosPath parent;
    std::size_t start = 0;
    const std::string& stored = item.dosName;
    // The bound includes size() so that the last component is handled like the others. For A\B the
    // first pass ends at 1 and sets start to 2, the second ends at 3 and sets start to 4, which
    // stops the loop.
    while (start <= stored.size()) {
        std::size_t end = stored.find('\\', start);
        if (end == std::string::npos)
            end = stored.size();
        const std::string component = stored.substr(start, end - start);
        start = end + 1;
        // Leading, trailing and doubled backslashes leave empty components, which are dropped:
        // \A\\B comes out as two components.
        if (component.empty())
            continue;
        // The parent here is the path already assigned, not the stored one, while the component
        // keeps its stored spelling. The pair identifies the component in both maps.
        const uint64_t self = NameHash(parent, component);
        std::string name;
        // Finds components that needed an alias earlier. Those that kept their plain name are not
        // in this map; they are recognised below by their owner in taken_.
        if (auto it = aliases_.find(self); it != aliases_.end()) {
            name = it->second;
        } else {
            const std::string utf8 = Cp437ToUtf8(component, Cp437Mode::FileName);
            std::optional<std::string> plain = PlainShortName(utf8);
            // A plain name is this component's when no other one took it before.
            auto owner = plain ? taken_.find(NameHash(parent, *plain)) : taken_.end();
            // A directory comes up again with each entry inside it. For DIR\A and then DIR\B, the
            // second DIR finds itself as the owner and keeps its name, and emplace leaves the
            // existing record alone.
            if (plain && (owner == taken_.end() || owner->second == self)) {
                name = *plain;
                taken_.emplace(NameHash(parent, name), self);
            } else {
                // Each round asks for another alias until one is free under this parent. The
                // choice is then stored twice: in taken_ so that a different component does not
                // get it, and in aliases_ so that this component gets it again.
                for (int round = 0; round < 1000000; ++round) {
                    name = AliasName(utf8, round);
                    if (!taken_.count(NameHash(parent, name)))
                        break;
                }
                taken_.emplace(NameHash(parent, name), self);
                aliases_.emplace(self, name);
            }
        }
        parent += (parent.empty() ? "" : "\\") + name;
    }
    return parent;
}

// The result runs parallel to info.items: names[i] belongs to items[i]. A fresh assigner starts
// each listing, so the same archive gets the same names again.
std::vector<DosPath> ListedDosNames(const ArchiveInfo& info) {
    DosNameAssigner assigner;
    std::vector<DosPath> names;
    names.reserve(info.items.size());
    for (const ArchiveItem& item : info.items) names.push_back(assigner.Next(item));
    return names;
}

// An entry is chosen if either of its names matches, so the user may give the assigned DOS name or
// the long one. dosName has to come from an assigner that has also seen the entries before this
// one.
bool Selects(const RarRun& run, const ArchiveItem& item, const DosPath& dosName) {
    return SelectsEntry(run.names, dosName) || SelectsEntry(run.names, LongNameCp437(item.name));
}

std::unique_ptr<OpenedArchive> OpenArchiveForReading(RarRun& run,
                                                     const EntryHandler& handler) {
    return OpenArchiveForReading(run, run.plan.archive, handler);
}

// An empty result covers three cases: the set is finished, the user broke off, or a volume is
// missing. Just the last one is recorded through run.Fail, so a caller that must tell them apart
// has to look at the run.
std::optional<DosPath> NextVolumeToWalk(RarRun& run, const DosPath& volume,
                                        const ArchiveInfo& info) {
    if (!(info.main.flags & MainFlag::Volume) || BreakRequested())
        return std::nullopt;
    // The end header's flag decides when there is one. Without an end header, a last entry that
    // continues is the sign that another volume follows.
    const bool more =
        info.hasEnd ? (info.end.flags & EndFlag::NextVolume) != 0 : info.lastContinues;
    if (!more)
        return std::nullopt;
    const DosPath next =
        NextVolumePath(run.dos, volume, (info.main.flags & MainFlag::NewNumbering) != 0);
    FindData found;
    // After a positive answer the search runs again, so a wrong disk leads to another question
    // instead of an open error later. Hidden and system files are included because FindFirst is
    // given those attributes.
    while (run.dos.FindFirst(next, AttrHidden | AttrSystem, found) != DosOk) {
        if (!AsksForVolumes(run, next) || !AskForVolume(run, next, true)) {
            run.Fail(RarExitOpen, "Volume " + Utf8Of(next) + " is missing: the set ends early");
            return std::nullopt;
        }
    }
    return next;
}

// Sets the reader up in a fixed order: source, password, entry callback, then Open, which needs
// the first three. Each null return comes after run.Fail has recorded the reason, so callers need
// not report again.
std::unique_ptr<OpenedArchive> OpenArchiveForReading(RarRun& run, const DosPath& name,
                                                     const EntryHandler& handler) {
    auto opened = run.dos.Open(name, OpenAccess::Read);
    if (!opened.ok()) {
        run.Fail(RarExitOpen,
                 "Cannot open " + Utf8Of(name) +
                     (opened.error == DosFileNotFound || opened.error == DosPathNotFound
                          ? ": no such file"
                          : " (DOS error " + std::to_string(opened.error) + ")"));
        return nullptr;
    }
    auto archive = std::make_unique<OpenedArchive>();
    archive->handle = DosHandle(run.dos, opened.value);
    // DOS file pointers end at 4 GiB; the host file behind a host folder's name has none.
    if (auto host = run.dos.DosToHost(name); host.ok()) {
        // If the host file cannot be opened, source stays empty and the reading falls back to the
        // DOS handle opened above.
        auto source = std::make_unique<HostFileSource>(OpenHostRead(host.value));
        if (source->IsOpen())
            archive->source = std::move(source);
    }
    if (!archive->source) {
        FindData found;
        // This matters just for the DOS fallback, whose file pointer has 32 bits: a file of
        // 4294967295 bytes passes, one byte more is refused before any header is read.
        if (run.dos.FindFirst(name, AttrHidden | AttrSystem, found) == DosOk &&
            found.sizeBytes > 0xFFFFFFFFu) {
            run.Fail(RarExitNotSupported, Utf8Of(name) + " is larger than DOS can read (4 GiB)");
            return nullptr;
        }
        archive->source = std::make_unique<DosFileSource>(run.dos, opened.value);
    }
    archive->reader = std::make_unique<ArchiveReader>(*archive->source);
    // Has to precede Open, since the headers themselves may be encrypted.
    archive->reader->SetPassword(run.password);
    if (handler) {
        // The archive's own fields (comment, flags) are all known before its first entry is.
        auto assigner = std::make_shared<DosNameAssigner>();
        // The callback holds a plain pointer to the reader and a reference to the caller's
        // handler, so both must be alive whenever it runs. The assigner is shared into it to keep
        // its state from entry to entry. Next is called for each streamed entry, even one the
        // handler then passes over, because later names depend on it.
        ArchiveReader* reader = archive->reader.get();
        archive->reader->StreamItems([assigner, reader, &handler](const ArchiveItem& item) {
            return handler(*reader, item, assigner->Next(item));
        });
    }
    RarStatus status = archive->reader->Open();
    // With a handler the names were handed out one by one and dosNames stays empty; without one
    // they are worked out here from the complete list.
    if (!handler)
        archive->dosNames = ListedDosNames(archive->reader->Info());
    if (status == RarStatus::NotArchive) {
        // The newer format also fails as NotArchive, so its signature is looked for to give a more
        // useful message and a different exit code.
        if (IsRar5Archive(*archive->source))
            run.Fail(RarExitNotSupported,
                     Utf8Of(name) + " is a RAR 5.0 archive: this version reads RAR 1.5 to 4.x");
        else
            run.Fail(RarExitFatal, Utf8Of(name) + " is not a RAR archive");
        return nullptr;
    }
    if (status == RarStatus::Encrypted) {
        run.Fail(RarExitCrc, Utf8Of(name) + ": the headers are encrypted; give the password with -p");
        return nullptr;
    }
    if (status != RarStatus::Ok) {
        run.Fail(ExitCodeFor(status), Utf8Of(name) + ": " + std::string(StatusText(status)));
        return nullptr;
    }
    return archive;
}

// The text is first brought to end in exactly one added or existing CR LF. Data output sends it in
// that form as raw CP437 bytes; Message appends its own line end, so there the last two characters
// are cut off again. A comment "Hi" becomes "Hi\r\n" and is passed to Message as "Hi".
void ShowArchiveComment(RarRun& run, const ArchiveInfo& info, bool asData) {
    if (!run.plan.switches.showComments || info.comment.empty())
        return;
    std::string text(info.comment.begin(), info.comment.end());
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        text += "\r\n";
    if (asData) {
        run.con.Data(text);
    } else {
        run.con.Message(Cp437ToUtf8(text.substr(0, text.size() - 2), Cp437Mode::Text));
    }
}

// The password is blamed just when the headers are encrypted and the damage lies exactly at
// headerAreaEnd. Damage elsewhere, even in such an archive, is reported with its offset.
void ReportDamage(RarRun& run, const ArchiveInfo& info) {
    if (info.damage == RarStatus::Ok)
        return;
    // Encrypted headers that do not decrypt to sound ones: the key is wrong.
    if ((info.main.flags & MainFlag::EncryptedHeaders) && info.damageOffset == info.headerAreaEnd) {
        run.Fail(RarExitCrc, "The headers cannot be decrypted: wrong password?");
        return;
    }
    run.Fail(RarExitCrc, "The archive is damaged at offset " + std::to_string(info.damageOffset) +
                             " (" + std::string(StatusText(info.damage)) +
                             "): entries behind it are missing; 'r' rebuilds what is left");
}

// Turns a status into one message and one exit code. An encrypted entry gets different wording for
// bad data and for a CRC error, since a wrong password looks the same as damage there.
void ReportEntryFailure(RarRun& run, const ArchiveItem& item, RarStatus status,
                        const std::string& detail) {
    const std::string name = Shown(item);
    switch (status) {
        case RarStatus::Encrypted:
            run.Fail(RarExitCrc, name + ": encrypted; give the password with -p");
            break;
        case RarStatus::OldEncryption:
            run.Fail(RarExitNotSupported,
                     name + ": unsupported encryption (older than RAR 3.0); nothing written");
            break;
        case RarStatus::Unsupported:
            // The split test comes before detail: an entry continued from another volume is
            // explained as such, even if a packing detail was also given.
            run.Fail(RarExitNotSupported,
                     name + (item.header.IsSplit()
                                 ? ": continued from another volume; start with the first volume of the set"
                             : detail.empty() ? ": packing method not supported by this version"
                                              : ": unsupported " + detail));
            break;
        case RarStatus::BadData:
        case RarStatus::Truncated:
            // Without a check value, a wrong password shows as data no encoder wrote.
            run.Fail(RarExitCrc,
                     name + (item.header.IsEncrypted()
                                 ? ": the encrypted data cannot be unpacked: wrong password?"
                                 : ": " + std::string(StatusText(status)) + ", the data is damaged"));
            break;
        case RarStatus::BadDataCrc:
            run.Fail(RarExitCrc, item.header.IsEncrypted()
                                     ? name + ": CRC error in the encrypted file: wrong password?"
                                     : name + ": CRC error, the data is damaged");
            break;
        case RarStatus::IoError:
            // A break can surface as a failed write, so the break flag is asked first to pick the
            // exit code.
            run.Fail(BreakRequested() ? RarExitUserBreak : RarExitWrite, name + ": write error");
            break;
        default:
            run.Fail(ExitCodeFor(status), name + ": " + std::string(StatusText(status)));
            break;
    }
}

// True means the change may go on, including when nothing has to be packed anew. On that path
// options is adjusted in place, so call this before the options are used for packing. False comes
// after the refusal was reported.
bool PrepareSolidChange(RarRun& run, ArchiveReader& old, const SolidChanges& plan,
                        ArchiveOptions& options) {
    if (!plan.Any())
        return true;
    const RepackRefusal refusal = CheckRepack(old.Info(), plan, run.password != nullptr);
    if (refusal.status != RarStatus::Ok) {
        run.Fail(refusal.status == RarStatus::Encrypted ? RarExitCrc : RarExitNotSupported,
                 refusal.why + "; the archive is unchanged");
        return false;
    }
    old.SetPassword(run.password);
    const ArchivePacking packing = PackingOf(old.Info());
    // Entries packed anew should match the rest of the archive, so its level and dictionary are
    // taken over unless the user gave a switch. The two are decided separately: giving just a
    // method still takes over the dictionary size.
    if (!run.plan.switches.methodGiven)
        options.methodLevel = packing.level;
    if (!run.plan.switches.dictionaryGiven)
        options.dictionaryKb = packing.dictionaryKb;
    return true;
}

// The result has the opposite sense to PrepareSolidChange: true means refused and already
// reported, so the caller must stop.
bool RefuseVolumeChange(RarRun& run, const ArchiveInfo& info) {
    if (!(info.main.flags & MainFlag::Volume))
        return false;
    run.Fail(RarExitNotSupported,
             Utf8Of(run.plan.archive) +
                 " is one volume of a set: a set is made anew with -v, not changed; the archive "
                 "is unchanged");
    return true;
}

// The break is tested first because it may have caused the status, which would then be reported as
// a fault of the entry.
void ReportRepackFailure(RarRun& run, const ArchiveItem& item, RarStatus status,
                         const std::string& detail) {
    if (BreakRequested()) {
        run.Fail(RarExitUserBreak,
                 "Stopped while packing " + Shown(item) + " anew; the archive is unchanged");
        return;
    }
    ReportEntryFailure(run, item, status, detail);
    run.con.Error("It could not be packed anew after the change; the archive is unchanged");
}

// Zero stands for "not known", and CommitUpdate takes a keepTime of zero as no date to set. For
// keeping the old date, read it before the commit puts the new file in place.
uint32_t FileDosTime(Dos& dos, const DosPath& path) {
    auto opened = dos.Open(path, OpenAccess::Read);
    if (!opened.ok())
        return 0;
    DosHandle handle(dos, opened.value);
    auto time = dos.GetFileDateTime(handle.Get());
    return time.ok() ? time.value : 0;
}

// hostArchive is an output, set as soon as a host file is known, even if the update then fails to
// start. A null result has already been reported.
std::unique_ptr<ArchiveUpdate> StartUpdate(RarRun& run, std::filesystem::path& hostArchive) {
    const DosPath& name = run.plan.archive;
    // The archive itself is replaced by a rename over it, which DOS cannot do: the container
    // library does it on the host file the DOS name stands for.
    auto host = run.dos.DosToHost(name);
    // Staging is tried for this one error; others are reported straight away. On success the
    // staged file takes the place of the archive's host file from here on, and CommitUpdate has to
    // bring it back with UnstageArchive.
    if (!host.ok() && host.error == DosInvalidFunction && StageArchive(run))
        host = {run.staged->file, DosOk};
    if (!host.ok()) {
        run.Fail(RarExitOpen, "Cannot reach " + Utf8Of(name) + " (DOS error " +
                                  std::to_string(host.error) + ")");
        return nullptr;
    }
    hostArchive = host.value;
    std::filesystem::path work;
    if (!run.plan.switches.workDir.empty()) {
        auto dir = run.dos.DosToHost(run.plan.switches.workDir);
        auto attr = run.dos.GetAttributes(run.plan.switches.workDir);
        // An unusable work directory does not stop the command: work stays empty and the message
        // says where the new archive is built instead.
        if (dir.ok() && attr.ok() && (attr.value & AttrDirectory)) {
            work = dir.value;
        } else {
            run.con.Error("Work directory " + Utf8Of(run.plan.switches.workDir) +
                          " not found; the new archive is built beside the old one");
        }
    }
    std::unique_ptr<ArchiveUpdate> update;
    RarStatus status = ArchiveUpdate::Start(hostArchive, work, update);
    switch (status) {
        case RarStatus::Ok:
            return update;
        case RarStatus::Locked:
            run.Fail(RarExitLocked, Utf8Of(name) + " is locked: it cannot be changed");
            break;
        case RarStatus::NotArchive:
            run.Fail(RarExitFatal, Utf8Of(name) + " is not a RAR archive; it is left as it is");
            break;
        case RarStatus::IoError:
            run.Fail(RarExitWrite, "Cannot create the temporary archive for " + Utf8Of(name));
            break;
        case RarStatus::Encrypted:
            run.Fail(RarExitNotSupported,
                     Utf8Of(name) + ": an archive with encrypted headers is not changed here");
            break;
        // Statuses without a case of their own are treated as damage and refuse the change.
        default:
            run.Fail(RarExitCrc, Utf8Of(name) + " is damaged (" + std::string(StatusText(status)) +
                                     "); repair it with 'r' before changing it");
            break;
    }
    return nullptr;
}

// The order matters: a staged archive is brought back after Commit has succeeded, and the date is
// set after both, on the finished file. A date that cannot be set is a warning, and the result is
// still true.
bool CommitUpdate(RarRun& run, ArchiveUpdate& update, uint32_t keepTime, uint32_t newestEntry) {
    if (update.Commit() != RarStatus::Ok || (run.staged && !UnstageArchive(run))) {
        run.Fail(RarExitWrite,
                 "Cannot write " + Utf8Of(run.plan.archive) + "; the old archive is unchanged");
        return false;
    }
    uint32_t time = 0;
    // The newest entry's time has precedence. If it is zero, the kept time is used, provided its
    // own switch is on; if neither applies, time stays zero and the date is left alone.
    if (run.plan.switches.archiveTimeLatest && newestEntry != 0) {
        time = newestEntry;
    } else if (run.plan.switches.keepArchiveTime && keepTime != 0) {
        time = keepTime;
    }
    if (time != 0) {
        auto opened = run.dos.Open(run.plan.archive, OpenAccess::Read);
        // Starts with the error of Open, so a failed open and a failed date change end in the same
        // warning below.
        DosError error = opened.error;
        if (opened.ok()) {
            DosHandle handle(run.dos, opened.value);
            error = run.dos.SetFileDateTime(handle.Get(), time);
        }
        if (error != DosOk)
            run.Fail(RarExitWarning, "Cannot set the date of " + Utf8Of(run.plan.archive));
    }
    return true;
}

}  // namespace kx::rar
