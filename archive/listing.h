// The entry-list operation KOLLIX and ALV walk archives with: the archive's directory read
// natively, or the list output of ARJ.EXE or RAR.EXE read back from a temporary file.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_kind.h"
#include "archive/archive_reader.h"
#include "archive/dos_archive_file.h"
#include "platform/dos/dos.h"
#include "platform/text/text.h"

namespace kx {

// Runs one command line as typed at the DOS prompt, its output redirection included, and
// gives the child's status. The archive library cannot start programs itself: each program
// fills this with its own launcher.
using ListCommandRunner = std::function<int(std::string_view commandLine)>;

// KOLLIX and ALV put RAR's list switches in different orders.
enum class ListingCaller { Kollix, Alv };

struct ListingSetup {
    // The DOS the list file and the outside programs are found on; without it, archives that
    // need ARJ.EXE or RAR.EXE cannot be listed.
    Dos* DosApi = nullptr;
    // The program's own directory: ARJ.EXE and RAR.EXE are looked for here first, and the list
    // file goes here when no temporary directory is set.
    DosPath ProgramDir;
    // The program's DOS environment (TMPARC, TEMP, TMP, TEMP4DOS and PATH are read).
    std::function<std::optional<std::string>(std::string_view name)> Variable;
    ListCommandRunner Run;
    // Called after ARJ.EXE ran, which leaves the cursor visible.
    std::function<void()> AfterArjRun;
    ListingCaller Caller = ListingCaller::Kollix;
    RecognitionVariant Variant = RecognitionVariant::Full;
};

inline constexpr std::string_view ListFileName = "KXLST.$$$";

// One program's listing state; one archive at a time.
struct Listing {
    Listing(ArchiveReader& reader, ListingSetup setup) : Reader(reader), Setup(std::move(setup)) {}
    // Whatever is still open is closed, the list file deleted.
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    ArchiveReader& Reader;
    ListingSetup Setup;

    bool IsOpen = false;
    bool ListViaArj = false;
    bool ListViaRar = false;
    // Worked out afresh at every opening through ARJ or RAR.
    DosPath ListTempDir;
    DosPath ListTempFile;
    std::unique_ptr<DosTextReader> ListText;
    // Why the last opening through ARJ or RAR failed when the list file could not be made or
    // read (0 otherwise): an archive is then reported as unlistable, never as empty.
    DosError ListFileError = DosOk;
};

// True when the archive can be listed; Reader.Kind then holds its format (15 for RAR). False
// also when the list file of ARJ.EXE or RAR.EXE could not be made (ListFileError says why).
bool OpenListing(Listing& listing, std::string_view archiveName);
// Fills the next entry; false at the end of the listing.
bool NextListingEntry(Listing& listing, ArchiveEntry& entry);
// Closes the archive and, after a listing through ARJ or RAR, deletes the list file.
void CloseListing(Listing& listing);

// The first of TMPARC, TEMP, TMP and TEMP4DOS that names an existing directory (without a
// trailing backslash), else the program's directory.
DosPath FindListTempDir(Dos& dos, const ListingSetup& setup);
// The full name of an outside program: in the program's directory when it is there, else the
// first directory along PATH that holds it; empty when neither does.
DosPath FindListProgram(Dos& dos, const ListingSetup& setup, std::string_view fileName);

std::string ArjListCommand(std::string_view arjExe, std::string_view archive,
                           std::string_view listFile);
std::string RarListCommand(ListingCaller caller, std::string_view rarExe, std::string_view archive,
                           std::string_view listFile);

}  // namespace kx
