// OpenListing, NextListingEntry and CloseListing: native directories, and the list output of
// ARJ.EXE and RAR.EXE parsed into the same entries.
#include "archive/listing.h"

#include "archive/list_lines.h"

namespace kx {
namespace {

constexpr std::size_t ArchiveNameMax = 79;
constexpr std::size_t ListLineMax = 255;
// The main header of an ARJ archive, read as an entry.
constexpr uint8_t ArjMainHeaderMethod = 169;

bool IsDirectory(Dos& dos, std::string_view path) {
    auto attributes = dos.GetAttributes(path);
    return attributes.ok() && (attributes.value & AttrDirectory) != 0;
}

bool IsPlainFile(Dos& dos, std::string_view path) {
    auto attributes = dos.GetAttributes(path);
    return attributes.ok() && (attributes.value & (AttrDirectory | AttrVolume)) == 0;
}

std::optional<std::string> VariableOf(const ListingSetup& setup, std::string_view name) {
    return setup.Variable ? setup.Variable(name) : std::nullopt;
}

// Runs ARJ.EXE or RAR.EXE into the list file and stands the file behind the column heading.
// False when the program is not there.
bool ListThroughProgram(Listing& l, std::string_view archive) {
    Dos* dos = l.Setup.DosApi;
    if (!dos)
        return false;
    DosPath exe = FindListProgram(*dos, l.Setup, l.ListViaArj ? "ARJ.EXE" : "RAR.EXE");
    if (exe.empty())
        return false;
    l.ListTempDir = FindListTempDir(*dos, l.Setup);
    l.ListTempFile = JoinPath(l.ListTempDir, ListFileName);
    // The child's output redirection would write through a link planted at the name (the
    // temporary directory may be shared); the file is made here first, as a plain file only
    // its owner can read, and the redirection then writes into it.
    auto made = dos->CreatePrivate(l.ListTempFile);
    if (!made.ok()) {
        l.ListFileError = made.error;
        return false;
    }
    dos->Close(made.value);
    std::string line = l.ListViaArj ? ArjListCommand(exe, archive, l.ListTempFile)
                                    : RarListCommand(l.Setup.Caller, exe, archive, l.ListTempFile);
    // A program that failed leaves a list without heading, which yields no entries.
    if (l.Setup.Run)
        l.Setup.Run(line);
    if (l.ListViaArj && l.Setup.AfterArjRun)
        l.Setup.AfterArjRun();

    ArchiveReader& r = l.Reader;
    r.TotalOrig = 0;
    r.TotalPacked = 0;
    r.EntryEncrypted = false;
    auto opened = dos->Open(l.ListTempFile, OpenAccess::Read);
    if (!opened.ok()) {
        l.ListFileError = opened.error;
        return false;
    }
    l.ListText = std::make_unique<DosTextReader>(*dos, opened.value);
    std::string text;
    while (l.ListText->ReadLine(text, ListLineMax)) {
        if (l.ListViaArj ? IsArjListHeading(text) : IsRarListHeading(text)) {
            l.ListText->ReadLine(text, ListLineMax);  // the separator under the heading
            break;
        }
    }
    return true;
}

}  // namespace

Listing::~Listing() {
    if (IsOpen)
        CloseListing(*this);
}

DosPath FindListTempDir(Dos& dos, const ListingSetup& setup) {
    for (std::string_view name : {"TMPARC", "TEMP", "TMP", "TEMP4DOS"}) {
        auto value = VariableOf(setup, name);
        if (!value || value->empty())
            continue;
        DosPath dir = StripTrailingBackslash(*value);
        if (IsDirectory(dos, dir))
            return dir;
    }
    return StripTrailingBackslash(setup.ProgramDir);
}

DosPath FindListProgram(Dos& dos, const ListingSetup& setup, std::string_view fileName) {
    if (!setup.ProgramDir.empty()) {
        DosPath own = JoinPath(setup.ProgramDir, fileName);
        if (IsPlainFile(dos, own))
            return own;
    }
    std::string path = VariableOf(setup, "PATH").value_or("");
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find(';', start);
        if (end == std::string::npos)
            end = path.size();
        std::string_view dir = std::string_view(path).substr(start, end - start);
        start = end + 1;
        if (dir.empty())
            continue;
        DosPath candidate = JoinPath(dir, fileName);
        if (!IsPlainFile(dos, candidate))
            continue;
        auto full = dos.FullPath(candidate);
        return full.ok() ? full.value : candidate;
    }
    return {};
}

std::string ArjListCommand(std::string_view arjExe, std::string_view archive,
                           std::string_view listFile) {
    return std::string(arjExe) + " l -i -jyyr -ja1 -hs " + std::string(archive) + " >" +
           std::string(listFile);
}

std::string RarListCommand(ListingCaller caller, std::string_view rarExe, std::string_view archive,
                           std::string_view listFile) {
    std::string_view switches = caller == ListingCaller::Alv ? " l -std -c- " : " l -c- -std ";
    return std::string(rarExe) + std::string(switches) + std::string(archive) + " >" +
           std::string(listFile);
}

bool OpenListing(Listing& l, std::string_view archiveName) {
    if (l.IsOpen)
        CloseListing(l);
    l.ListFileError = DosOk;
    Text<ArchiveNameMax> name(archiveName);
    ArchiveReader& r = l.Reader;
    l.ListViaArj = false;
    l.ListViaRar = RecogniseArchiveKind(*r.FileSystem, name, l.Setup.Variant) == ArchiveKind::Rar;
    // The native scan is always tried: it sets up the totals and, for ARJ, reads the main
    // header that decides whether ARJ.EXE must list the archive.
    bool opened = OpenArchive(r, name);
    if (!opened && !l.ListViaRar)
        return false;
    if (l.ListViaRar) {
        r.Kind = ReaderKind::Rar;
    } else if (r.Kind == ReaderKind::Arj) {
        // Later ARJ versions keep other data than the two sizes at offsets 16 and 20 of the
        // main header; only ARJ.EXE itself knows how to walk those archives.
        ArchiveEntry mainHeader;
        if (ReadEntry(r, mainHeader) && mainHeader.Method == ArjMainHeaderMethod &&
            mainHeader.OrigSize != mainHeader.PackedSize) {
            l.ListViaArj = true;
        }
    }
    if (!l.ListViaArj && !l.ListViaRar) {
        l.IsOpen = true;
        return true;
    }
    if (!ListThroughProgram(l, name)) {
        CloseArchive(r);
        l.ListViaArj = l.ListViaRar = false;
        return false;
    }
    l.IsOpen = true;
    return true;
}

bool NextListingEntry(Listing& l, ArchiveEntry& entry) {
    if (!l.IsOpen)
        return false;
    ArchiveReader& r = l.Reader;
    if (!l.ListViaArj && !l.ListViaRar)
        return ReadEntry(r, entry);
    entry = ArchiveEntry{};
    r.EntryEncrypted = false;
    std::string line;
    if (!l.ListText || !l.ListText->ReadLine(line, ListLineMax) || IsListEndLine(line))
        return false;
    ListLine parsed = l.ListViaArj ? ParseArjListLine(line) : ParseRarListLine(line);
    entry = parsed.Entry;
    r.EntryEncrypted = parsed.Encrypted;
    AddToTotals(r, entry);
    return true;
}

void CloseListing(Listing& l) {
    CloseArchive(l.Reader);
    if (l.ListViaArj || l.ListViaRar) {
        l.ListText.reset();
        if (l.Setup.DosApi && !l.ListTempFile.empty())
            l.Setup.DosApi->Delete(l.ListTempFile);
    }
    l.IsOpen = false;
    l.ListViaArj = false;
    l.ListViaRar = false;
}

}  // namespace kx
