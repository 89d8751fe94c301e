// a, u, f and m: files into the archive, through a new archive that replaces the old one.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "outside/rar/rar_gather.h"
#include "outside/rar/rar_list.h"
#include "outside/rar/rar_program.h"
#include "outside/rar/rar_repack.h"
#include "outside/rar/rar_select.h"
#include "outside/rar/rar_sfx.h"
#include "outside/rar/rar_volume.h"
#include "outside/rar/rar_writer.h"
#include "platform/dos/dos_time.h"
#include "platform/text/cp437.h"

namespace kx::rar {
namespace {

// Packs gathered files by one of two routes, both inside Adder. Without volume switches, Run
// compares the files with the old archive's entries, writes old and new entries into a temporary
// archive, tests repacked data and only then commits it over the old one. With volume switches,
// AddToVolumes writes a new set directly and discards it on failure. Both send each file through
// AddSource, which collects the newest time and the list of files that a move may delete. Sources
// are deleted last, after the commit or the closing of the set. Results travel as bool, with the
// exit code kept in the run.
std::string Utf8Of(const DosPath& path) {
    return Cp437ToUtf8(path, Cp437Mode::FileName);
}

// The stored name uses '/' between directories; messages show it with '\', as DOS users type it.
std::string Shown(const SourceFile& f) {
    std::string name = Printable(f.storedLong);
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// The key both sides of an update compare: the real name, ASCII case folded.
std::string UpdateKey(const std::string& utf8Path) {
    // Both sides must be built by this function, since ChooseUpdates is handed only the keys to
    // match names by.
    std::string key;
    for (char c : utf8Path) {
        auto b = static_cast<uint8_t>(c);
        if (c == '/') {
            key += '\\';
        } else if (b >= 0x80 || c == '%') {
            // Kept out of reach of the DOS upper-casing, which knows CP437, not UTF-8.
            static const char hex[] = "0123456789ABCDEF";
            // A byte becomes '%' and two hex digits: "ä", C3 A4 in UTF-8, gives "%C3%A4". '%' is
            // escaped too, as "%25", so a name that really contains "%C3" cannot collide with an
            // escaped one.
            key += '%';
            key += hex[b >> 4];
            key += hex[b & 15];
        } else {
            key += c;
        }
    }
    return key;
}

// A host file read for the archive; a break request ends it as an error.
class BreakableReader : public HostFileReader {
  public:
    using HostFileReader::HostFileReader;
    // The break is tested before each block, so a long file stops between two reads. The -1 looks
    // like a read failure to the writer; Check asks for the break first and so reports it as one.
    long Read(uint8_t* out, std::size_t count) override {
        return BreakRequested() ? -1 : HostFileReader::Read(out, count);
    }
};

// The archive is identified by device and inode, so GatherSources can know it under any spelling
// of its name. Hidden and system archives are searched for as well. One that does not exist yet
// gives an empty list.
std::vector<HostIdentity> ArchiveIdentity(Dos& dos, const DosPath& archive) {
    FindData d;
    if (dos.FindFirst(archive, AttrHidden | AttrSystem, d) != DosOk)
        return {};
    return {{d.device, d.inode}};
}

// Serves one command: newest_ and moved_ only grow, so a second Run on the same object would start
// with the first one's results.
class Adder {
  public:
    explicit Adder(RarRun& run) : run_(run), dos_(run.dos) {}

    // Returns the run's exit code, which warnings raise without stopping the work. Leaving early,
    // before CommitUpdate, means the new archive is never put in the old one's place.
    int Run() {
        const RarSwitches& s = run_.plan.switches;
        GatherResult found =
            GatherSources(dos_, run_.names, s.recurse, ArchiveIdentity(dos_, run_.plan.archive));
        // A name without a match only warns; the others are still packed.
        for (const DosPath& name : found.unmatched)
            run_.Fail(RarExitWarning, "No files match " + Utf8Of(name));
        if (found.files.empty()) {
            run_.Fail(RarExitWarning, "No files to add");
            return run_.exitCode;
        }
        if (s.volumeSizeKb || s.volumeAuto)
            return AddToVolumes(found);
        std::filesystem::path host;
        std::unique_ptr<ArchiveUpdate> update = StartUpdate(run_, host);
        if (!update)
            return run_.exitCode;
        // Null when there is no archive yet; the code below tests `old` wherever it takes
        // something over.
        ArchiveReader* old = update->Old();
        if (old && RefuseVolumeChange(run_, old->Info()))
            return run_.exitCode;
        // Entries go in by item order and candidates by file order, because the choice made from
        // them is read back by the same indexes: replace[i] for items, add[c] for files.
        std::vector<StoredEntry> stored;
        if (old) {
            for (const ArchiveItem& item : old->Info().items) {
                const ExtMtime ext = DecodeExtMtime(item.header.extTime);
                // The last field counts 100 ns steps beyond the two-second DOS time: an extra
                // second and a half second give 15000000. At most it is 19999999, which fits 32
                // bits; -1 means that no finer time is known.
                stored.push_back({UpdateKey(item.name), item.header.dosTime,
                                  ext.present ? static_cast<int32_t>(ext.extraSecond * 10000000 +
                                                                     ext.hundredNs)
                                              : -1});
            }
        }
        std::vector<StoredEntry> candidates;
        for (const SourceFile& f : found.files) {
            // DOS times keep even seconds, so the odd one lies within the DOS time's two.
            const int32_t within =
                f.mtime.tv_sec != 0
                    ? static_cast<int32_t>((f.mtime.tv_sec & 1) * 10000000 + f.mtime.tv_nsec / 100)
                    : -1;
            candidates.push_back({UpdateKey(f.storedLong), f.dosTime, within});
        }
        UpdateChoice choice = ChooseUpdates(run_.plan.command, s, stored, candidates);
        // Nothing has been written yet, so leaving here abandons the update. An archive that is up
        // to date is no fault; having no archive and nothing to put into one raises a warning.
        if (std::none_of(choice.add.begin(), choice.add.end(), [](bool b) { return b; })) {
            run_.con.Message(old ? "The archive is up to date" : "No files to add");
            if (!old)
                run_.Raise(RarExitWarning);
            return run_.exitCode;
        }
        // Has to be read now, as the commit replaces the file that carries this time.
        uint32_t keepTime = old ? FileDosTime(dos_, run_.plan.archive) : 0;
        ArchiveOptions options;
        uint16_t oldFlags = old ? old->Info().main.flags : 0;
        // Three cases: an explicit -s or -s- decides, otherwise the old archive's flag is kept,
        // and a new archive is not solid.
        const bool solid = s.solid ? *s.solid : (oldFlags & MainFlag::Solid) != 0;
        options.mainFlags = solid ? MainFlag::Solid : 0;
        options.methodLevel = s.method;
        options.dictionaryKb = s.dictionaryKb;
        options.hostOs = HostDos;
        options.password = run_.password;
        SolidChanges changes;
        // In a solid archive entries are unpacked with the data of those before them, so replacing
        // one affects its successors. The plan marks which old entries must be fed to the decoder
        // and which must be packed again. This comes before the writer is made, because the writer
        // is given the finished options.
        if (old) {
            options.comment = old->Info().comment;
            changes = PlanSolidChanges(old->Info(), choice.replace);
            if (!PrepareSolidChange(run_, *old, changes, options))
                return run_.exitCode;
        }
        ArchiveWriter writer(update->Sink(), options);
        std::optional<SolidRepacker> repacker;
        // The repacker exists only when something must be repacked; the dereferences in the loop
        // rely on feed and recode being set only in that case.
        if (changes.Any()) {
            repacker.emplace(*old, writer, update->Sink());
            repacker->StopWhen(BreakRequested);
        }
        // An old archive whose marker is not at offset 0 already has something in front, so no
        // second module is put before it. The stub has to be written before the archive header.
        const bool newStub = s.sfx && (!old || old->Info().markerOffset == 0);
        if (newStub && !WriteStub(update->Sink()))
            return run_.exitCode;
        if (!Check(old ? writer.BeginFrom(old->Source(), old->Info()) : writer.Begin(),
                   "the archive header"))
            return run_.exitCode;
        // Marks files that took the place of an old entry, so the closing loop does not add them a
        // second time.
        std::vector<bool> written(found.files.size(), false);
        if (old) {
            const ArchiveInfo& info = old->Info();
            // Old entries keep their order, and a replacement is written at the place of the entry
            // it replaces.
            for (std::size_t i = 0; i < info.items.size(); ++i) {
                const ArchiveItem& item = info.items[i];
                // Feeding comes before the test for replacement: an entry that is about to go may
                // still hold data that later solid entries refer to.
                if (changes.feed[i] && !Repacked(repacker->Feed(item), *repacker, item))
                    return run_.exitCode;
                // replacedBy[i] is an index into found.files. The old entry's comment is handed
                // on, since a source file has none of its own.
                if (choice.replace[i]) {
                    const std::size_t c = choice.replacedBy[i];
                    if (!AddSource(writer, found.files[c], item.comment, true))
                        return run_.exitCode;
                    written[c] = true;
                    continue;
                }
                // Entries that are kept count towards the newest time too; replaced ones were left
                // above and count with their new file's time.
                if (!item.header.IsDirectory())
                    newest_ = std::max(newest_, item.header.dosTime);
                if (changes.recode[i]) {
                    if (!Repacked(repacker->Repack(item), *repacker, item))
                        return run_.exitCode;
                    run_.con.Message("Repacking " + Shown(item) + "  OK");
                } else if (!Check(writer.CopyEntry(old->Source(), item), Shown(item))) {
                    return run_.exitCode;
                }
            }
        }
        // What remains is new to the archive and goes behind all the old entries.
        for (std::size_t c = 0; c < found.files.size(); ++c) {
            if (choice.add[c] && !written[c] && !AddSource(writer, found.files[c], {}, false))
                return run_.exitCode;
        }
        // The order matters: the archive is finished first, then the repacked files are tested in
        // the temporary file, and only then is it committed. The || chain stops at the first
        // failure, so an archive that fails its test never replaces the old one.
        if (!Check(old ? writer.FinishFrom(old->Source(), old->Info()) : writer.Finish(),
                   "the end of the archive") ||
            (repacker &&
             !Check(repacker->Verify(update->TempPath()), "the test of the repacked files")) ||
            !CommitUpdate(run_, *update, keepTime, newest_)) {
            return run_.exitCode;
        }
        if (newStub)
            MakeExecutable(run_, run_.plan.archive);
        // Sources may go only after the commit; before that they could be the only copy.
        if (run_.plan.command == RarCommand::Move)
            DeleteMoved();
        // A warning, such as a skipped file, suppresses the "Done".
        if (run_.exitCode == RarExitOk)
            run_.con.Message("Done");
        return run_.exitCode;
    }

  private:
    // -sfx: the module in front of what the writer writes next.
    bool WriteStub(ArchiveSink& out) {
        std::optional<Bytes> module = LoadSfxModule(run_);
        return module && Check(WriteSfxStub(*module, out), "the sfx module");
    }

    // A new volume set: written volume after volume straight into its files (a floppy holds
    // one each), removed again when the command fails.
    int AddToVolumes(const GatherResult& found) {
        const RarSwitches& s = run_.plan.switches;
        if (run_.plan.command == RarCommand::Freshen || s.freshenOnly) {
            run_.Fail(RarExitWarning, "A new volume set has no files to freshen");
            return run_.exitCode;
        }
        // Tested before the output is opened, because a failure later on discards the volumes.
        // Hidden and system files count as existing too.
        FindData existing;
        if (dos_.FindFirst(run_.plan.archive, AttrHidden | AttrSystem, existing) == DosOk) {
            run_.Fail(RarExitFatal, Utf8Of(run_.plan.archive) +
                                        " exists; a volume set is always made anew, so remove "
                                        "the old set first");
            return run_.exitCode;
        }
        // Sizes count in thousands of bytes, so that 1457 fills a 1.44 MB disk.
        const uint64_t limit = s.volumeSizeKb ? *s.volumeSizeKb * 1000 : 0;
        // A limit of 0 stands for no given size, as with -va.
        VolumeOutput out(run_, run_.plan.archive, limit, s.volumePause);
        if (!out.Open())
            return run_.exitCode;
        ArchiveOptions options;
        options.mainFlags = s.solid && *s.solid ? MainFlag::Solid : 0;
        options.methodLevel = s.method;
        options.dictionaryKb = s.dictionaryKb;
        options.password = run_.password;
        // The same object is the writer's sink and its source of further volumes, so it must
        // outlive the writer; it is declared first for that.
        options.volumes = &out;
        ArchiveWriter writer(out, options);
        std::optional<Bytes> module;
        if (s.sfx) {
            module = LoadSfxModule(run_);
            if (!module) {
                out.Discard();
                return run_.exitCode;
            }
            // The first volume holds the module and at least the start of the archive.
            if (SfxStubSize(*module) + 1024 > out.SpaceLeft()) {
                out.Discard();
                run_.Fail(RarExitUserError, "The volume size is too small for the sfx module (" +
                                                std::to_string(SfxStubSize(*module)) + " bytes)");
                return run_.exitCode;
            }
        }
        // Each step runs only if the ones before it succeeded; `ok` also stops the file loop, and
        // Close is reached only after a complete Finish.
        bool ok = (!module || Check(WriteSfxStub(*module, out), "the sfx module")) &&
                  Check(writer.Begin(), "the archive header");
        for (std::size_t c = 0; ok && c < found.files.size(); ++c)
            ok = AddSource(writer, found.files[c], {}, false);
        ok = ok && Check(writer.Finish(), "the end of the archive") && out.Close();
        // A break can arrive after the last read, when every step has still succeeded, so it is
        // asked for again. If no step has recorded a code, one is raised here, so that a discarded
        // set cannot end as success.
        if (!ok || BreakRequested()) {
            out.Discard();
            if (run_.exitCode == RarExitOk)
                run_.Raise(RarExitFatal);
            return run_.exitCode;
        }
        // Only the first volume begins with the module.
        if (s.sfx)
            MakeExecutable(run_, out.Names().front());
        if (run_.plan.command == RarCommand::Move)
            DeleteMoved();
        run_.con.Message(std::to_string(out.Names().size()) + " volume(s) written, the last " +
                         Utf8Of(out.Names().back()));
        if (run_.exitCode == RarExitOk)
            run_.con.Message("Done");
        return run_.exitCode;
    }

    // A failure inside the new archive ends the command; the old archive stays.
    bool Check(RarStatus status, const std::string& what) {
        if (status == RarStatus::Ok)
            return true;
        // The break comes first because it reaches this point disguised as a read failure.
        if (BreakRequested()) {
            run_.Raise(RarExitUserBreak);
        } else if (status == RarStatus::IoError) {
            run_.Fail(RarExitWrite, "Write error at " + what + "; the old archive is unchanged");
        } else {
            // A failure whose status maps to the success code is turned into a fatal one, so the
            // command cannot report success.
            run_.Fail(
                ExitCodeFor(status) == RarExitOk ? RarExitFatal : ExitCodeFor(status),
                what + ": " + std::string(StatusText(status)) + "; the old archive is unchanged");
        }
        return false;
    }

    // An entry of the old archive unpacked again: its failure ends the command.
    bool Repacked(RarStatus status, const SolidRepacker& repacker, const ArchiveItem& item) {
        if (status == RarStatus::Ok)
            return true;
        ReportRepackFailure(run_, item, status, repacker.Detail());
        return false;
    }

    // False ends the command; a file that cannot be opened is skipped with a warning.
    bool AddSource(ArchiveWriter& writer, const SourceFile& f, const Bytes& comment,
                   bool replacing) {
        NewEntry entry;
        entry.name = f.storedLong;
        entry.dosName = f.storedDos;
        entry.dosTime = f.dosTime;
        // Other attribute bits are not carried into the archive.
        entry.attr = f.attributes & (DosAttr::ReadOnly | DosAttr::Hidden | DosAttr::System |
                                     DosAttr::Archive | DosAttr::Directory);
        entry.comment = comment;
        // A nonzero mode changes both fields together, since the host system tells a reader how
        // the attribute value is to be understood.
        if (f.unixMode) {
            // A host file keeps its mode (execute bits, links) as archives of Unix systems do.
            entry.hostOs = HostUnix;
            entry.attr = f.unixMode;
        }
        if (f.mtime.tv_sec != 0) {
            // DOS times keep even seconds: an odd one is the extra second of EXT_TIME.
            const time_t even = FromDosDateTime(static_cast<uint16_t>(f.dosTime >> 16),
                                                static_cast<uint16_t>(f.dosTime));
            // For a DOS time of 12:00:04 and a real time of 12:00:05.25 the difference is 1, so
            // the flag is set and 2500000 steps of 100 ns go with it. A time of 0 seconds counts
            // as unknown and gets no extended time.
            const bool extraSecond = f.mtime.tv_sec - even == 1;
            entry.extTime =
                EncodeExtMtime(extraSecond, static_cast<uint32_t>(f.mtime.tv_nsec / 100));
        }
        const std::string verb = replacing ? "Updating  " : "Adding    ";
        if (f.directory) {
            if (!Check(writer.AddDirectory(entry), Shown(f)))
                return false;
        } else if (f.IsLink()) {
            // The link itself: its target is the data, as Unix archivers store it.
            const Bytes target(f.linkTarget.begin(), f.linkTarget.end());
            MemoryReader reader(target);
            // The target text goes in uncompressed, and its length is the size of the entry.
            entry.stored = true;
            if (!Check(writer.AddFile(entry, reader, target.size()), Shown(f)))
                return false;
        } else if (!f.hostPath.empty()) {
            // Links were handled above. O_NOFOLLOW makes the open fail if the path has become a
            // link since it was gathered, instead of packing the file it points to.
            HostFile file(::open(f.hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (!file.IsOpen()) {
                run_.Fail(RarExitOpen,
                          "Cannot open " + Shown(f) + " (" + std::strerror(errno) + "); skipped");
                // True lets the command go on with the next file. Returning here also skips
                // moved_, so a move never deletes a file it could not read.
                return true;
            }
            BreakableReader reader(file.Fd());
            if (!Check(writer.AddFile(entry, reader, f.sizeBytes), Shown(f)))
                return false;
        } else {
            // Files without a host path are opened by their DOS path; a failure is treated as
            // above, with the DOS error number.
            auto opened = dos_.Open(f.dosPath, OpenAccess::Read);
            if (!opened.ok()) {
                run_.Fail(RarExitOpen, "Cannot open " + Shown(f) + " (DOS error " +
                                           std::to_string(opened.error) + "); skipped");
                return true;
            }
            DosHandle handle(dos_, opened.value);
            DosFileReader reader(dos_, handle.Get());
            if (!Check(writer.AddFile(entry, reader, f.sizeBytes), Shown(f)))
                return false;
        }
        // -tl: the newest file; directories carry the time they were made.
        if (!f.directory)
            newest_ = std::max(newest_, f.dosTime);
        // Reached only when the entry was written in full. The list is kept for every command, but
        // only a move uses it.
        moved_.push_back(&f);
        run_.con.Message(verb + Shown(f) + "  OK");
        return true;
    }

    // m: the sources go only now that the new archive is in place; directories last,
    // deepest first, and only when they are empty.
    void DeleteMoved() {
        std::vector<const SourceFile*> dirs;
        for (const SourceFile* f : moved_) {
            if (f->directory) {
                dirs.push_back(f);
                continue;
            }
            // The host path decides how a file is removed, as it decided how it was opened. For a
            // symbolic link unlink removes the link and not its target.
            if (!f->hostPath.empty()) {
                if (::unlink(f->hostPath.c_str()) != 0)
                    run_.Fail(RarExitWarning,
                              "Cannot delete " + Shown(*f) + " (" + std::strerror(errno) + ")");
                continue;
            }
            // DOS refuses to delete a read-only file, so that bit is cleared first.
            if (f->attributes & AttrReadOnly)
                dos_.SetAttributes(f->dosPath, f->attributes & ~AttrReadOnly);
            if (DosError e = dos_.Delete(f->dosPath))
                run_.Fail(RarExitWarning,
                          "Cannot delete " + Shown(*f) + " (DOS error " + std::to_string(e) + ")");
        }
        // A path is longer than that of any directory above it, so sorting by length puts "A/B/C"
        // before "A/B" and "A". The order of unrelated directories does not matter.
        std::sort(dirs.begin(), dirs.end(), [](const SourceFile* a, const SourceFile* b) {
            return a->storedLong.size() > b->storedLong.size();
        });
        // Removal works only on empty directories. The result is not looked at: one that still
        // holds files stays, without a warning.
        for (const SourceFile* d : dirs) {
            if (d->hostPath.empty()) {
                dos_.RemoveDirectory(d->dosPath);
            } else {
                ::rmdir(d->hostPath.c_str());
            }
        }
    }

    RarRun& run_;
    Dos& dos_;
    // The highest DOS time among the non-directories in the new archive. The date is in the upper
    // 16 bits, so a plain number comparison orders by time. It is complete only once all entries
    // are written.
    uint32_t newest_ = 0;
    // Points into the GatherResult held by Run, so the list is valid only while that object lives
    // and its file vector does not change.
    std::vector<const SourceFile*> moved_;
};

}  // namespace

int RunAdd(RarRun& run) {
    return Adder(run).Run();
}

}  // namespace kx::rar
