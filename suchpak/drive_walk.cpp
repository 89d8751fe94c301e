// Argument rules, drive list and the directory descent of the two finders.
#include "suchpak/drive_walk.h"

#include <signal.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "platform/text/text.h"

namespace kx::finder {
namespace {

constexpr std::size_t OutputChunkBytes = 64 * 1024;

// Only a directory with no other attribute bit is entered: hidden, system, read-only or
// archived directories are left alone.
constexpr uint8_t PlainDirectory = AttrDirectory;

class Walk {
  public:
    Walk(Dos& dos, const DirectoryVisitor& visit) : dos_(dos), visit_(visit) {}

    // The folder the walk starts in counts as seen: a link deeper down leading back to the
    // drive's root would otherwise have the root's files found twice.
    void StartAt(const DirEntry& start) { Remember(start.device, start.inode); }

    void Search(const std::string& mask) {
        // "*.*" finds every file, so the directory search below already holds the files: one
        // search of the folder serves both (the usual case: SUCHE *.* /#/G for the forecast).
        bool everyFile = mask == "*.*";
        std::vector<FoundFile> files;
        FindData data;
        if (!everyFile) {
            for (DosError e = dos_.FindFirst(mask, AttrArchive, data); e == DosOk;
                 e = dos_.FindNext(data)) {
                files.push_back({data.name, data.sizeBytes});
            }
        }
        std::vector<DosPath> subdirs;
        for (DosError e = dos_.FindFirst("*.*", AttrDirectory, data); e == DosOk;
             e = dos_.FindNext(data)) {
            if (!(data.attributes & AttrDirectory)) {
                if (everyFile)
                    files.push_back({data.name, data.sizeBytes});
                continue;
            }
            if (data.attributes != PlainDirectory || data.name.front() == '.')
                continue;
            // A host link can lead back up the tree or into a folder seen already (/bin and
            // /usr/bin): each folder is searched once.
            if (!Remember(data.device, data.inode))
                continue;
            subdirs.push_back(data.name);
        }
        auto here = dos_.CurrentDirectoryPath();
        if (here.ok())
            visit_(here.value, files);
        for (const DosPath& name : subdirs) {
            if (dos_.ChangeDirectory(name) != DosOk)
                continue;
            Search(mask);
            dos_.ChangeDirectory("..");
        }
    }

  private:
    // False for a folder searched already. Drives that know no identities (inode 0) have no
    // links either.
    bool Remember(uint64_t device, uint64_t inode) {
        bool known = inode != 0 || device != 0;
        return !known || seen_.insert({device, inode}).second;
    }

    Dos& dos_;
    const DirectoryVisitor& visit_;
    std::set<std::pair<uint64_t, uint64_t>> seen_;
};

bool EnterRoot(Dos& dos, char letter) {
    return dos.SetCurrentDrive(letter) == DosOk && dos.ChangeDirectory("\\") == DosOk;
}

const char RestoreCursor[] = "\x1b[?25h";
const char HideCursor[] = "\x1b[?25l";

void ShowCursorAndEnd(int sig) {
    (void)!write(STDERR_FILENO, RestoreCursor, sizeof RestoreCursor - 1);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

std::string MaskOf(std::string_view parameter) {
    std::string mask(parameter.substr(0, MaskLength));
    std::size_t slash = mask.find('/');
    if (slash != std::string::npos)
        mask.erase(slash, 2);
    return mask;
}

std::string StartDriveList(const std::optional<std::string>& ff, char currentDrive) {
    if (ff && !ff->empty())
        return UpperCaseGerman(*ff);
    return std::string(1, currentDrive);
}

void SearchDrives(Dos& dos, const std::vector<std::string>& parameters, std::string driveList,
                  const DirectoryVisitor& visit) {
    char startDrive = dos.CurrentDrive();
    auto startDir = dos.CurrentDirectoryPath();
    for (const std::string& parameter : parameters) {
        std::string mask = MaskOf(parameter);
        if (mask.size() >= 2 && mask[1] == ':')
            driveList =
                std::string(1, static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(mask[0]))));
        // What is left of a switch written on its own ("/R", "/#/G" gives "/G") names no file.
        if (mask.empty() || mask.front() == '/')
            continue;
        for (char letter : driveList) {
            // A drive that cannot be made current (no such letter, no disk) is passed over.
            if (!EnterRoot(dos, letter))
                continue;
            Walk walk(dos, visit);
            if (Drive* drive = dos.GetDrive(letter)) {
                auto root = drive->StatKind({});
                if (root.ok())
                    walk.StartAt(root.value);
            }
            walk.Search(mask);
        }
    }
    dos.SetCurrentDrive(startDrive);
    if (startDir.ok())
        dos.ChangeDirectory(startDir.value);
}

HiddenCursor::HiddenCursor() {
    // Only a terminal has a cursor; a file or pipe on standard error gets no escape codes.
    if (isatty(STDERR_FILENO) != 1)
        return;
    // SIGPIPE too: "suchpak *.* | head" ends the program at its next line.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, ShowCursorAndEnd);
    (void)!write(STDERR_FILENO, HideCursor, sizeof HideCursor - 1);
}

HiddenCursor::~HiddenCursor() {
    if (isatty(STDERR_FILENO) == 1)
        (void)!write(STDERR_FILENO, RestoreCursor, sizeof RestoreCursor - 1);
}

void LineOutput::Line(std::string_view cp437) {
    pending_ += cp437;
    pending_ += "\r\n";
    if (pending_.size() >= OutputChunkBytes)
        Flush();
}

void LineOutput::Flush() {
    if (!pending_.empty())
        dos_.Write(1, pending_);
    pending_.clear();
}

}  // namespace kx::finder
