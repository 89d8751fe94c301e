// File and directory operations, done through the DOS of the virtual PC as DOS programs did.
#include "tools/file_ops.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/text/text.h"

namespace kx {

// Carries out file and directory work through DOS calls alone, so that paths, attributes and
// errors follow DOS rules. Many steps depend on the current drive and directory, which the calls
// share as state of the Dos object. Creating a path and deleting a tree walk by changing
// directory, and a DirectoryKeeper puts the starting point back on every return. The lookups build
// on FileExists, and a move between drives is a copy followed by a deletion.
bool FileExists(Dos& dos, std::string_view path) {
    if (path.empty()) return false;
    auto attributes = dos.GetAttributes(path);
    return attributes.ok() && !(attributes.value & (AttrDirectory | AttrVolume));
}

bool DirectoryExists(Dos& dos, std::string_view path) {
    if (path.empty()) return false;
    char drive = path.size() >= 2 && path[1] == ':'
                     ? static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(path[0])))
                     : dos.CurrentDrive();
    auto before = dos.CurrentDirectoryPath(drive);
    // Without the old directory there would be no way back after the trial change, so the answer
    // is no before anything moves.
    if (!before.ok()) return false;
    if (dos.ChangeDirectory(path) != DosOk) return false;
    dos.ChangeDirectory(before.value);
    return true;
}

std::string SearchAlongPath(Dos& dos, std::string_view searchPath, std::string_view name) {
    for (const std::string& dir : SplitPathList(searchPath)) {
        std::string candidate = JoinPath(dir, name);
        if (FileExists(dos, candidate)) {
            auto full = dos.FullPath(candidate);
            // The joined name stands in when DOS cannot give the full one, so an empty result
            // still means not found.
            return full.ok() ? full.value : candidate;
        }
    }
    return {};
}

std::string FindHereOrAlongPath(Dos& dos, std::string_view programDir, std::string_view searchPath,
                                std::string_view name) {
    if (FileExists(dos, name)) {
        auto full = dos.FullPath(name);
        return full.ok() ? full.value : std::string(name);
    }
    std::string inProgramDir = JoinPath(programDir, name);
    // Returned as joined, so it is a full name only if programDir is one.
    if (FileExists(dos, inProgramDir)) return inProgramDir;
    return SearchAlongPath(dos, searchPath, name);
}

namespace {

char DriveOf(Dos& dos, std::string_view path) {
    if (path.size() >= 2 && path[1] == ':')
        return static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(path[0])));
    return dos.CurrentDrive();
}

// Remembers the current drive and the current directory of a second drive, and puts both
// back when it goes.
class DirectoryKeeper {
public:
    DirectoryKeeper(Dos& dos, char otherDrive) : dos_(dos), drive_(dos.CurrentDrive()) {
        if (auto cwd = dos.CurrentDirectoryPath(); cwd.ok()) cwd_ = cwd.value;
        // Equal drives need no second entry, as cwd_ already covers that directory.
        if (otherDrive != drive_) {
            if (auto other = dos.CurrentDirectoryPath(otherDrive); other.ok())
                otherCwd_ = other.value;
        }
    }
    ~DirectoryKeeper() {
        // An empty string marks a directory that could not be read at the start; it is left alone.
        if (!otherCwd_.empty()) dos_.ChangeDirectory(otherCwd_);
        dos_.SetCurrentDrive(drive_);
        if (!cwd_.empty()) dos_.ChangeDirectory(cwd_);
    }
    // A copy would put the directories back a second time, at the end of its own life.
    DirectoryKeeper(const DirectoryKeeper&) = delete;
    DirectoryKeeper& operator=(const DirectoryKeeper&) = delete;

private:
    Dos& dos_;
    char drive_;
    std::string cwd_;
    std::string otherCwd_;
};

}  // namespace

DosError MakeDirectoryPath(Dos& dos, std::string_view rawPath) {
    std::string path = UpperCaseGerman(rawPath);
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.empty()) return DosPathNotFound;
    DirectoryKeeper keep(dos, DriveOf(dos, path));
    // A view into path, which must stay unchanged while the loop cuts levels off the front.
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (DosError e = dos.SetCurrentDrive(rest[0])) return e;
        rest.remove_prefix(2);
    }
    if (!rest.empty() && rest.front() == '\\') {
        if (DosError e = dos.ChangeDirectory("\\")) return e;
        rest.remove_prefix(1);
    }
    // Each level is entered by its bare name and created only if entering fails. "C:\A\\B" selects
    // C, goes to the root, enters or makes A, skips the empty part and does the same with B.
    // Levels made before an error stay.
    while (!rest.empty()) {
        auto slash = rest.find('\\');
        std::string part(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) continue;
        if (dos.ChangeDirectory(part) == DosOk) continue;
        if (DosError e = dos.MakeDirectory(part)) return e;
        if (DosError e = dos.ChangeDirectory(part)) return e;
    }
    return DosOk;
}

DosError CopyFile(Dos& dos, std::string_view source, std::string_view target,
                  uint32_t largestHeapBlock) {
    if (largestHeapBlock == 0) return DosInsufficientMemory;
    auto in = dos.Open(source, OpenAccess::Read);
    if (!in.ok()) return in.error;
    auto size = dos.Seek(in.value, 0, SeekOrigin::End);
    // Finding the size left the position at the end of the file, where the first read would get
    // nothing.
    dos.Seek(in.value, 0, SeekOrigin::Start);
    auto attributes = dos.GetAttributes(source);
    auto stamp = dos.GetFileDateTime(in.value);
    // A 100000-byte source is read as 65521 and then 34479 bytes, and the short second read ends
    // the loop. A 300-byte source gets a 300-byte buffer, so its first read is full and a second
    // one returning 0 ends it.
    uint32_t bufferBytes = std::min<uint32_t>({size.ok() ? size.value : 65521u, 65521u,
                                               largestHeapBlock});
    // An empty source would give a size of 0; one byte keeps the read a real request that can
    // report the end of the file.
    bufferBytes = std::max<uint32_t>(bufferBytes, 1);
    // Created only once the source is open, so a missing source leaves an existing target
    // untouched.
    auto out = dos.Create(target, 0);
    if (!out.ok()) {
        dos.Close(in.value);
        return out.error;
    }
    std::vector<char> buffer(bufferBytes);
    DosError error = DosOk;
    for (;;) {
        auto got = dos.Read(in.value, buffer.data(), bufferBytes);
        if (!got.ok()) {
            error = got.error;
            break;
        }
        if (got.value == 0) break;
        auto put = dos.Write(out.value, buffer.data(), got.value);
        // DOS reports a full disk as a write that takes fewer bytes than asked and not as an
        // error, so one is supplied here.
        if (!put.ok() || put.value < got.value) {
            error = put.ok() ? DosWriteFault : put.error;
            break;
        }
        if (got.value < bufferBytes) break;
    }
    // Set after the last write, which would otherwise stamp the file with the current time.
    if (stamp.ok()) dos.SetFileDateTime(out.value, stamp.value);
    dos.Close(out.value);
    dos.Close(in.value);
    if (error == DosOk && attributes.ok()) dos.SetAttributes(target, attributes.value);
    return error;
}

DosError MoveFile(Dos& dos, std::string_view source, std::string_view target) {
    // A name without a drive counts as on the current one, so with C current "A.TXT" and
    // "C:\B.TXT" are a rename.
    if (DriveOf(dos, source) == DriveOf(dos, target)) {
        dos.Delete(target);
        return dos.Rename(source, target);
    }
    // The source is deleted only after a copy without error.
    if (DosError e = CopyFile(dos, source, target)) return e;
    return DeleteFile(dos, source);
}

DosError RenameFile(Dos& dos, std::string_view oldName, std::string_view newName) {
    return dos.Rename(oldName, newName);
}

DosError DeleteFile(Dos& dos, std::string_view name) { return dos.Delete(name); }

void DeleteMatching(Dos& dos, std::string_view mask) {
    std::string dir = DirectoryOf(mask);
    FindData found;
    std::vector<std::string> names;
    constexpr uint8_t AnyFile = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
    // The names are gathered before the first deletion, so the search does not run over a
    // directory that is changing under it.
    for (DosError e = dos.FindFirst(mask, AnyFile, found); e == DosOk; e = dos.FindNext(found)) {
        if (found.attributes & (AttrDirectory | AttrVolume)) continue;
        names.push_back(dir.empty() ? found.name : JoinPath(dir, found.name));
    }
    for (const std::string& name : names) {
        // DOS refuses to delete a read-only file, so the attributes are cleared first.
        dos.SetAttributes(name, 0);
        dos.Delete(name);
    }
}

void DeleteTree(Dos& dos, std::string_view path) {
    DirectoryKeeper keep(dos, DriveOf(dos, path));
    auto full = dos.FullPath(path);
    if (!full.ok()) return;
    if (full.value.size() >= 2 && full.value[1] == ':') dos.SetCurrentDrive(full.value[0]);
    if (dos.ChangeDirectory(full.value) != DosOk) return;
    // A directory that could not be removed (it holds a hidden or system subdirectory) is not
    // entered again; walking back into it would never end.
    std::set<std::string> kept;
    // The stack of directories from the start down to the current one. For T with A\B inside it
    // grows to T, T\A, T\A\B. B is emptied and removed first, then the search goes on from A.
    std::vector<std::string> names{full.value};
    constexpr uint8_t Every = AttrReadOnly | AttrHidden | AttrSystem | AttrDirectory |
                              AttrArchive;
    for (;;) {
        // Down along the first plain subdirectory to the deepest one.
        for (bool descended = true; descended;) {
            descended = false;
            FindData found;
            for (DosError e = dos.FindFirst("*.*", AttrDirectory, found); e == DosOk;
                 e = dos.FindNext(found)) {
                if (found.name.empty() || found.name[0] == '.') continue;
                // A DOS search with the directory attribute returns ordinary files as well, so the
                // exact comparison is needed.
                if (found.attributes != AttrDirectory) continue;
                auto sub = dos.FullPath(found.name);
                if (!sub.ok() || kept.count(sub.value)) continue;
                if (dos.ChangeDirectory(found.name) != DosOk) continue;
                names.push_back(sub.value);
                descended = true;
                break;
            }
        }
        std::vector<std::string> files;
        FindData found;
        for (DosError e = dos.FindFirst("*.*", Every, found); e == DosOk;
             e = dos.FindNext(found)) {
            // A hidden or system directory is no file: it stays as it is.
            if (!(found.attributes & AttrDirectory)) files.push_back(found.name);
        }
        for (const std::string& f : files) {
            dos.SetAttributes(f, 0);
            dos.Delete(f);
        }
        std::string leaving = names.back();
        names.pop_back();
        // DOS does not remove the current directory, so the walk steps up first and removes it by
        // its full name.
        dos.ChangeDirectory("..");
        // A kept directory makes the removal of its parent fail too, so the parents join the set
        // one by one until the stack is empty.
        if (dos.RemoveDirectory(leaving) != DosOk) kept.insert(leaving);
        if (names.empty()) break;
    }
}

}  // namespace kx
