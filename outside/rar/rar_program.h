// RAR.EXE's commands and what they share: the run, the archive opened for reading, the
// names a command works on and the archive rewritten through a temporary file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "outside/rar/rar_cli.h"
#include "outside/rar/rar_console.h"
#include "outside/rar/rar_dosio.h"
#include "outside/rar/rar_exit.h"
#include "outside/rar/rar_reader.h"
#include "outside/rar/rar_update.h"
#include "outside/rar/rar_writer.h"
#include "platform/dos/dos.h"

namespace kx::rar {

// A host copy of an archive that lies on a drive without host files (a floppy disk): the
// update is built on it and copied back through DOS; the folder goes when the run ends.
struct StagedArchive {
    std::filesystem::path dir;
    std::filesystem::path file;
    ~StagedArchive();
};

struct RarRun {
    Dos& dos;
    const RarPlan& plan;
    RarConsole& con;
    std::vector<DosPath> names;  // the command line's names and those of its list files
    Password* password = nullptr;  // -p: for encrypted entries and headers, and for new ones
    int exitCode = RarExitOk;
    std::unique_ptr<StagedArchive> staged;

    // Keeps the first failure; a warning gives way to anything worse.
    void Raise(int code) {
        if (code != RarExitOk && (exitCode == RarExitOk || exitCode == RarExitWarning))
            exitCode = code;
    }
    // Reports `what` on standard error and raises the code.
    void Fail(int code, const std::string& what) {
        con.Error(what);
        Raise(code);
    }
};

// The archive opened for reading through DOS.
struct OpenedArchive {
    DosHandle handle;
    std::unique_ptr<ByteSource> source;
    std::unique_ptr<ArchiveReader> reader;
    std::vector<DosPath> dosNames;  // ListedDosNames of the archive
    const ArchiveInfo& Info() const { return reader->Info(); }
};

// One entry of an archive walked as a stream, with its DOS name; false ends the walk.
using EntryHandler =
    std::function<bool(ArchiveReader& reader, const ArchiveItem& item, const DosPath& dosName)>;

// Opens the plan's archive; on failure reports it, raises the exit code and returns null.
// With a handler the entries go to it one by one while the archive is opened (memory for one
// entry, whatever the archive's size) and the result holds none of them.
std::unique_ptr<OpenedArchive> OpenArchiveForReading(RarRun& run,
                                                     const EntryHandler& handler = {});
// The same for one volume of a set, by its name.
std::unique_ptr<OpenedArchive> OpenArchiveForReading(RarRun& run, const DosPath& name,
                                                     const EntryHandler& handler);
// The volume that follows the one just walked, or nothing at the end of the set; a missing
// one is reported (after asking for its disk where that is done) and raises the exit code.
std::optional<DosPath> NextVolumeToWalk(RarRun& run, const DosPath& volume,
                                        const ArchiveInfo& info);
// Shows the archive comment unless -c- (into the data for listings, else as a message).
void ShowArchiveComment(RarRun& run, const ArchiveInfo& info, bool asData);
// Reports damage found while walking the archive.
void ReportDamage(RarRun& run, const ArchiveInfo& info);
// Exit code and text for an entry that could not be unpacked or tested.
// `detail` says what an unsupported coding or damaged data was about, when known.
void ReportEntryFailure(RarRun& run, const ArchiveItem& item, RarStatus status,
                        const std::string& detail = {});

// The DOS name of every entry, in order: the 8.3 names stored beside the real ones, and for
// entries of other archivers, whose OEM names may be long, the aliases DOS would give them.
std::vector<DosPath> ListedDosNames(const ArchiveInfo& info);

// The same, entry by entry; it remembers a hash per name given, not the names.
class DosNameAssigner {
  public:
    DosPath Next(const ArchiveItem& item);

  private:
    std::unordered_map<uint64_t, uint64_t> taken_;      // (directory, DOS name) -> its owner
    std::unordered_map<uint64_t, std::string> aliases_;  // (directory, stored name) -> alias
};
// Whether the run's names select an entry, by its DOS name or its real name.
bool Selects(const RarRun& run, const ArchiveItem& item, const DosPath& dosName);
// The real name with '\' in CP437 (characters without a CP437 form become '_').
std::string LongNameCp437(const std::string& utf8Path);
// The name shown in messages: the real one.
std::string Shown(const ArchiveItem& item);

// Before a change of a solid archive that packs `plan`'s entries anew: refuses (reported)
// when they cannot be unpacked, and otherwise gives the old archive the password and takes
// the archive's own level and dictionary for what -m and -md leave open.
bool PrepareSolidChange(RarRun& run, ArchiveReader& old, const SolidChanges& plan,
                        ArchiveOptions& options);
// Refuses (reported) to add or delete entries in one volume of a set: the files that go on
// in the next volume, and the solid state they carry, no longer fit it.
bool RefuseVolumeChange(RarRun& run, const ArchiveInfo& info);
// An entry of the old archive that could not be unpacked and packed anew: the change stops.
void ReportRepackFailure(RarRun& run, const ArchiveItem& item, RarStatus status,
                         const std::string& detail);

// Starts rewriting the plan's archive (a temporary file in -w or beside the archive);
// reports a locked, damaged or foreign file.
std::unique_ptr<ArchiveUpdate> StartUpdate(RarRun& run, std::filesystem::path& hostArchive);
// Replaces the archive with the new one; -tk keeps the time it had, `newestEntry` (not 0)
// re-dates it to that entry's time (-tl).
bool CommitUpdate(RarRun& run, ArchiveUpdate& update, uint32_t keepTime, uint32_t newestEntry);
// For an archive on a floppy: its host copy in a private folder (none when it is new); false
// when it cannot be read. UnstageArchive writes the new archive back under a temporary name
// and then puts it in the old one's place, so a full disk or a cut leaves the old archive.
bool StageArchive(RarRun& run);
bool UnstageArchive(RarRun& run);
// The DOS date and time of a file (0 when it cannot be read).
uint32_t FileDosTime(Dos& dos, const DosPath& path);

int RunAdd(RarRun& run);           // a u f m
int RunExtract(RarRun& run);       // x e t p
int RunList(RarRun& run);          // l v
int RunInfo(RarRun& run);          // en
int RunDelete(RarRun& run);        // d
int RunLock(RarRun& run);          // k
int RunComment(RarRun& run);       // c
int RunFileComments(RarRun& run);  // cf
int RunWriteComment(RarRun& run);  // cw
int RunRepair(RarRun& run);        // r

// The help pages, stopping after each screen when a person reads them.
void ShowHelp(RarConsole& con);

}  // namespace kx::rar
