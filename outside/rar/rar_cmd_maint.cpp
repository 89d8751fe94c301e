// d, k, c, cf, cw and r: deleting entries, locking, comments, and the rebuild by scanning.
#include <algorithm>
#include <functional>

#include "outside/rar/rar_program.h"
#include "outside/rar/rar_repack.h"
#include "outside/rar/rar_repair.h"
#include "outside/rar/rar_scan.h"
#include "outside/rar/rar_writer.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx::rar {
namespace {

// Comments longer than this are refused: the format's own tools stop near 64 KiB.
constexpr std::size_t MaxCommentLength = 0xFFFF;
// A relative name, so the rebuilt archive is created in the current directory, wherever the
// damaged one lies.
constexpr const char* RecoverName = "$RECOVER.RAR";
constexpr const char* CommentEnd = "end it with a line holding only \".\" or Ctrl-Z";

std::string Utf8Of(const DosPath& path) {
    return Cp437ToUtf8(path, Cp437Mode::FileName);
}

// What RewriteArchive does with an entry: Keep copies it as it stands, Drop writes nothing for it,
// and Recomment copies it without its old comment and then adds the new one.
enum class ItemAction { Keep, Drop, Recomment };

// One per entry, at the same index as in ArchiveInfo::items. The default is Keep, so a Decide
// function touches only the entries it wants changed.
struct ItemEdit {
    ItemAction action = ItemAction::Keep;
    Bytes comment;  // Recomment: the new comment (empty removes it)
};

// Decides the new main header and what happens to each entry; false: nothing to change
// (the function has said why).
using Decide = std::function<bool(const ArchiveInfo& old, ArchiveOptions& options,
                                  std::vector<ItemEdit>& edits)>;

// Compares the raw bytes, case included. The lengths are compared first because std::equal takes
// its bound from name alone and would otherwise read past a shorter rawName.
bool IsNamed(const FileHeader& header, std::string_view name) {
    return header.rawName.size() == name.size() &&
           std::equal(name.begin(), name.end(), header.rawName.begin());
}

// An entry's header and data, and the service blocks after it other than its comment.
RarStatus CopyWithoutComment(ArchiveWriter& writer, ByteSource& source, const ArchiveItem& item) {
    // The header and its packed data go over in one piece, unchanged; only the blocks behind them
    // are looked at one by one.
    RarStatus status = writer.CopyBlocks(source, item.block.offset, item.block.End());
    uint64_t pos = item.block.End();
    while (status == RarStatus::Ok && pos < item.groupEnd) {
        Block block;
        Bytes header;
        FileHeader service;
        // Without a readable header the end of the block is unknown, so the walk cannot go on. The
        // rest of the group is copied byte for byte rather than lost.
        if (ReadBlockAt(source, pos, block, header) != RarStatus::Ok ||
            DecodeFileHeader(header, service) != RarStatus::Ok) {
            return writer.CopyBlocks(source, pos, item.groupEnd);
        }
        if (!IsNamed(service, "CMT"))
            status = writer.CopyBlocks(source, pos, block.End());
        // Moves on for a skipped comment block too, so the blocks after it are still copied.
        pos = block.End();
    }
    return status;
}

// The whole archive rewritten through a temporary file: the old one stays unless every
// byte of the new one was written.
int RewriteArchive(RarRun& run, const Decide& decide) {
    std::filesystem::path host;
    std::unique_ptr<ArchiveUpdate> update = StartUpdate(run, host);
    if (!update)
        return run.exitCode;
    ArchiveReader* old = update->Old();
    // There is no old archive to rewrite. None of the commands here creates one, so this is an
    // error.
    if (!old) {
        run.Fail(RarExitOpen, "Cannot open " + Utf8Of(run.plan.archive) + ": no such file");
        return run.exitCode;
    }
    const ArchiveInfo& info = old->Info();
    ArchiveOptions options;
    // Only these two bits are carried over from the old main header. A Decide function may add to
    // them, as RunLock does.
    options.mainFlags = info.main.flags & (MainFlag::Lock | MainFlag::Solid);
    options.comment = info.comment;
    options.hostOs = HostDos;
    // Sized before decide runs, because the Decide functions index it by entry and do not grow it.
    std::vector<ItemEdit> edits(info.items.size());
    // Runs before the writer exists, so a false return ends the command with nothing written to
    // the new archive and the exit code decide left behind.
    if (!decide(info, options, edits))
        return run.exitCode;
    std::vector<bool> dropped(edits.size());
    for (std::size_t i = 0; i < edits.size(); ++i)
        dropped[i] = edits[i].action == ItemAction::Drop;
    // The volume check applies only when an entry is dropped; locking and comment changes do not
    // reach it.
    if (std::find(dropped.begin(), dropped.end(), true) != dropped.end() &&
        RefuseVolumeChange(run, info)) {
        return run.exitCode;
    }
    options.methodLevel = run.plan.switches.method;
    options.dictionaryKb = run.plan.switches.dictionaryKb;
    // In a solid archive an entry is unpacked with the data of those before it. Dropping one
    // therefore affects its successors, and the plan marks which entries must be fed through the
    // decoder and which must be packed again.
    const SolidChanges changes = PlanSolidChanges(info, dropped);
    if (!PrepareSolidChange(run, *old, changes, options))
        return run.exitCode;
    // Read while the old archive is still in place, since CommitUpdate puts the new one there and
    // needs this time.
    const uint32_t keepTime = FileDosTime(run.dos, run.plan.archive);
    ArchiveWriter writer(update->Sink(), options);
    // Set only when the plan has changes. The loop below uses it without a check, relying on Any()
    // being true whenever a feed or recode mark is set.
    std::optional<SolidRepacker> repacker;
    if (changes.Any()) {
        repacker.emplace(*old, writer, update->Sink());
        repacker->StopWhen(BreakRequested);
    }
    RarStatus status = writer.BeginFrom(old->Source(), info);
    for (std::size_t i = 0; i < info.items.size() && status == RarStatus::Ok; ++i) {
        const ArchiveItem& item = info.items[i];
        // A fed entry only passes through the repacker and then still reaches the switch, where
        // Drop leaves it out or Keep copies it. A recoded entry has been written by Repack, so it
        // must skip the switch or it would be stored twice. Its ItemEdit is not consulted then,
        // which fits because no Decide function here mixes Drop with Recomment.
        if (changes.feed[i] || changes.recode[i]) {
            status = changes.recode[i] ? repacker->Repack(item) : repacker->Feed(item);
            if (status != RarStatus::Ok) {
                // Returns without CommitUpdate, so the new archive does not take the place of the
                // old one.
                ReportRepackFailure(run, item, status, repacker->Detail());
                return run.exitCode;
            }
            if (changes.recode[i]) {
                run.con.Message("Repacking   " + Shown(item));
                continue;
            }
        }
        switch (edits[i].action) {
            case ItemAction::Keep:
                status = writer.CopyEntry(old->Source(), item);
                break;
            case ItemAction::Drop:
                break;
            case ItemAction::Recomment:
                status = CopyWithoutComment(writer, old->Source(), item);
                if (status == RarStatus::Ok && !edits[i].comment.empty())
                    status = writer.AddComment(edits[i].comment);
                break;
        }
    }
    // Order matters from here: the archive is finished first, then Verify reads the temporary file
    // back, and only then may CommitUpdate replace the old archive.
    if (status == RarStatus::Ok)
        status = writer.FinishFrom(old->Source(), info);
    if (status == RarStatus::Ok && repacker)
        status = repacker->Verify(update->TempPath());
    if (status != RarStatus::Ok) {
        // A plain write failure gets its own exit code; the other states are mapped by
        // ExitCodeFor.
        run.Fail(status == RarStatus::IoError ? RarExitWrite : ExitCodeFor(status),
                 "Cannot write the new archive (" + std::string(StatusText(status)) +
                     "); the old archive is unchanged");
        return run.exitCode;
    }
    // The exit code is checked as well, so "Done" does not appear after a warning or an error
    // raised earlier in the run.
    if (CommitUpdate(run, *update, keepTime, 0) && run.exitCode == RarExitOk)
        run.con.Message("Done");
    return run.exitCode;
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The comment file of c: the bytes as they stand; nothing on failure.
std::optional<Bytes> ReadCommentFile(RarRun& run, const DosPath& name) {
    auto opened = run.dos.Open(name, OpenAccess::Read);
    if (!opened.ok()) {
        run.Fail(RarExitOpen, "Cannot open the comment file " + Utf8Of(name));
        return std::nullopt;
    }
    DosHandle handle(run.dos, opened.value);
    Bytes text;
    uint8_t buffer[4096];
    for (;;) {
        // Reads in pieces of up to 4096 bytes; a read of zero bytes is the end of the file.
        auto got = run.dos.Read(handle.Get(), buffer, sizeof buffer);
        if (!got.ok()) {
            run.Fail(RarExitOpen, "Cannot read the comment file " + Utf8Of(name));
            return std::nullopt;
        }
        if (got.value == 0)
            break;
        text.insert(text.end(), buffer, buffer + got.value);
        // Checked after each piece, so at most 65535 + 4096 bytes are ever held however large the
        // file is. Trailing end marks count towards the limit because they are removed only after
        // the loop.
        if (text.size() > MaxCommentLength) {
            run.Fail(RarExitFatal, "The comment file " + Utf8Of(name) + " is longer than " +
                                       std::to_string(MaxCommentLength) + " bytes");
            return std::nullopt;
        }
    }
    // A DOS editor's end-of-file mark is no part of the text.
    while (!text.empty() && text.back() == 0x1A) text.pop_back();
    return text;
}

}  // namespace

int RunDelete(RarRun& run) {
    // Without names the command stops before the archive is touched; deleting everything has to be
    // asked for with *.*.
    if (run.names.empty()) {
        run.Fail(RarExitUserError, "Name the files to delete (*.* for all of them)");
        return run.exitCode;
    }
    return RewriteArchive(
        run, [&](const ArchiveInfo& old, ArchiveOptions&, std::vector<ItemEdit>& edits) {
            unsigned deleted = 0;
            // Built once from the whole listing, so dosNames[i] belongs to old.items[i].
            const std::vector<DosPath> dosNames = ListedDosNames(old);
            for (std::size_t i = 0; i < old.items.size(); ++i) {
                if (!Selects(run, old.items[i], dosNames[i]))
                    continue;
                edits[i].action = ItemAction::Drop;
                run.con.Message("Deleting    " + Shown(old.items[i]));
                ++deleted;
            }
            // Returning false keeps RewriteArchive from writing an identical copy; the user gets a
            // warning exit code instead.
            if (deleted == 0) {
                run.Fail(RarExitWarning, "No files to delete");
                return false;
            }
            return true;
        });
}

// Sets one bit in the new main header. The edits all stay at Keep, so each entry is copied and the
// archive is still written anew in full.
int RunLock(RarRun& run) {
    return RewriteArchive(run,
                          [&](const ArchiveInfo&, ArchiveOptions& options, std::vector<ItemEdit>&) {
                              options.mainFlags |= MainFlag::Lock;
                              run.con.Message("Locking " + Utf8Of(run.plan.archive));
                              return true;
                          });
}

// Gets the new comment completely before the rewrite starts, so a file that cannot be read or a
// comment that is too long leaves the archive alone.
int RunComment(RarRun& run) {
    Bytes comment;
    const std::optional<DosPath>& file = run.plan.commentFile;
    // NUL is the DOS null device; naming it as the comment file leaves comment empty, which
    // removes the old one. Upper-casing lets "nul" work too.
    if (file && UpperCaseGerman(*file) == "NUL") {
        run.con.Message("Removing the archive comment");
    } else if (file) {
        std::optional<Bytes> text = ReadCommentFile(run, *file);
        if (!text)
            return run.exitCode;
        comment = std::move(*text);
    } else {
        std::string typed =
            run.con.ReadText("Type the archive comment; " + std::string(CommentEnd));
        // Typing nothing means no change, unlike an empty comment file, which goes on to the
        // rewrite with an empty comment.
        if (typed.empty()) {
            run.con.Message("No comment typed; the archive comment is unchanged");
            return run.exitCode;
        }
        if (typed.size() > MaxCommentLength) {
            run.Fail(RarExitFatal, "The comment is too long");
            return run.exitCode;
        }
        comment = ToBytes(typed);
    }
    return RewriteArchive(run,
                          [&](const ArchiveInfo&, ArchiveOptions& options, std::vector<ItemEdit>&) {
                              // Overwrites the old comment that RewriteArchive had put into the
                              // options.
                              options.comment = comment;
                              options.replaceComment = true;
                              return true;
                          });
}

// Asks for the comments inside the Decide function, because the entry names are known only once
// the archive is open. All answers are gathered before the first byte is copied.
int RunFileComments(RarRun& run) {
    return RewriteArchive(
        run, [&](const ArchiveInfo& old, ArchiveOptions&, std::vector<ItemEdit>& edits) {
            unsigned changed = 0;
            const std::vector<DosPath> dosNames = ListedDosNames(old);
            for (std::size_t i = 0; i < old.items.size(); ++i) {
                if (!Selects(run, old.items[i], dosNames[i]))
                    continue;
                std::string typed = run.con.ReadText("Comment for " + Shown(old.items[i]) + "; " +
                                                     CommentEnd + " (nothing keeps the old one)");
                // The entry stays at Keep, so its old comment goes over with it. As an empty
                // answer never gets past here, this command replaces comments but does not remove
                // them.
                if (typed.empty() || typed.size() > MaxCommentLength)
                    continue;
                edits[i].action = ItemAction::Recomment;
                edits[i].comment = ToBytes(typed);
                ++changed;
            }
            // Unlike a delete that matches nothing, this is not a failure: the exit code stays as
            // it was.
            if (changed == 0) {
                run.con.Message("No file comment changed");
                return false;
            }
            return true;
        });
}

// Opens the archive before creating the output, so an archive that cannot be read leaves an
// existing output file untouched.
int RunWriteComment(RarRun& run) {
    std::unique_ptr<OpenedArchive> archive = OpenArchiveForReading(run);
    if (!archive)
        return run.exitCode;
    // A reference into the opened archive, which must therefore live until the write is done.
    const Bytes& comment = archive->Info().comment;
    auto created = run.dos.Create(run.plan.outputFile);
    if (!created.ok()) {
        run.Fail(RarExitWrite, "Cannot create " + Utf8Of(run.plan.outputFile) + " (DOS error " +
                                   std::to_string(created.error) + ")");
        return run.exitCode;
    }
    DosHandle handle(run.dos, created.value);
    DosFileSink sink(run.dos, handle.Get());
    // The close counts as part of the write, as data may fail to reach the disk only then. It is
    // tried here only if the write succeeded.
    if (!sink.Write(comment.data(), comment.size()) || handle.Close() != DosOk) {
        run.Fail(RarExitWrite, "Cannot write " + Utf8Of(run.plan.outputFile));
        return run.exitCode;
    }
    run.con.Message(comment.empty() ? "The archive has no comment"
                                    : "Archive comment written to " + Utf8Of(run.plan.outputFile));
    return run.exitCode;
}

// Reads the damaged archive and writes what can be saved to a second file; the input is opened for
// reading only and is not replaced.
int RunRepair(RarRun& run) {
    auto opened = run.dos.Open(run.plan.archive, OpenAccess::Read);
    if (!opened.ok()) {
        run.Fail(RarExitOpen, "Cannot open " + Utf8Of(run.plan.archive));
        return run.exitCode;
    }
    DosHandle input(run.dos, opened.value);
    FindData archiveEntry, recoverEntry;
    const bool exists =
        run.dos.FindFirst(RecoverName, AttrHidden | AttrSystem, recoverEntry) == DosOk;
    // The same file can be reached by another path or spelling, so identity is decided by inode
    // and device, not by name. This has to come before Create, which would empty the very archive
    // to be repaired.
    if (exists &&
        run.dos.FindFirst(run.plan.archive, AttrHidden | AttrSystem, archiveEntry) == DosOk &&
        archiveEntry.inode == recoverEntry.inode && archiveEntry.device == recoverEntry.device) {
        run.Fail(RarExitUserError, "The archive is " + std::string(RecoverName) +
                                       " itself; rename it before repairing it");
        return run.exitCode;
    }
    // Any answer but J stops here, before Create can cut the existing file to nothing.
    if (exists && run.con.Ask(std::string(RecoverName) + " exists. Overwrite? [J/N]") != 'J') {
        run.con.Message("Nothing written");
        return run.exitCode;
    }
    auto created = run.dos.Create(RecoverName);
    if (!created.ok()) {
        run.Fail(RarExitWrite, "Cannot create " + std::string(RecoverName));
        return run.exitCode;
    }
    DosFileSource source(run.dos, input.Get());
    RepairReport report;
    DosError closed;
    {
        DosHandle output(run.dos, created.value);
        DosFileSink sink(run.dos, output.Get());
        run.con.Message("Repairing " + Utf8Of(run.plan.archive));
        report = RepairArchive(source, sink);
        // Closed by hand rather than left to the end of the scope, so that the result can be
        // tested below and the file is no longer open when it is deleted.
        closed = output.Close();
    }
    // A partly written result is removed, whether the rebuild or the close failed.
    if (report.status != RarStatus::Ok || closed != DosOk) {
        run.dos.Delete(RecoverName);
        if (report.status == RarStatus::NotArchive) {
            run.Fail(RarExitFatal, Utf8Of(run.plan.archive) + " holds no RAR archive to rebuild");
        } else {
            run.Fail(BreakRequested() ? RarExitUserBreak : RarExitWrite,
                     "Cannot write " + std::string(RecoverName));
        }
        return run.exitCode;
    }
    // Damaged entries are kept in the new archive but each is reported, so the run ends with an
    // error code although the file was written.
    for (const std::string& name : report.damagedItems)
        run.Fail(RarExitCrc, name + ": copied, but its data is damaged");
    run.con.Message(std::to_string(report.itemsCopied) + " entries copied to " + RecoverName +
                    (report.bytesSkipped
                         ? ", " + std::to_string(report.bytesSkipped) + " damaged bytes left out"
                         : std::string()));
    return run.exitCode;
}

}  // namespace kx::rar
