// Name analysis and the program search: ResolveFileName, FindExecutable, FindCommandProcessor.
#include <sys/stat.h>
#include <unistd.h>

#include "launch/launcher.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// Tested twice in ResolveFileName: on the directory part as typed, without the drive, and on the
// full path with drive and colon, which may have grown by the current directory.
constexpr std::size_t MaxDirectoryLength = 66;
// Any of these ends the file name in COMSPEC. The slash is among them, so C:\COMMAND.COM/P is cut
// before /P even without a blank.
constexpr const char* ProcessorArgChars = ";,=+/\"[]|<> \t";

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Only Flags is set. Its sign has to be tested before any bit, since a negative code has flag bits
// set too: -4 would pass a test for name_flag::Name.
ResolvedFileName Bad(int code) {
    ResolvedFileName r;
    r.Flags = code;
    return r;
}

// A plain host program without extension (/usr/bin/arj) stands for NAME.COM and NAME.EXE.
bool IsHostProgram(Dos& dos, const std::string& dosName) {
    auto host = dos.DosToHost(dosName);
    if (!host.ok())
        return false;
    struct stat st;
    return ::stat(host.value.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(host.value.c_str(), X_OK) == 0;
}

bool IsRegularFile(const ResolvedFileName& r) {
    return r.Flags >= 0 && (r.Flags & name_flag::Exists) && !(r.Flags & name_flag::IsDirectory);
}

// Steps 3 and 4 of the search for one place: the kind found there, the name completed.
int TestCandidate(Dos& dos, std::string& full) {
    ResolvedFileName r = ResolveFileName(dos, full, true);
    if (r.Flags < 0 || !(r.Flags & name_flag::Name))
        return 0;
    if (!r.Ext.empty()) {
        std::string ext = UpperCaseGerman(r.Ext);
        int kind = ext == ".BAT" || ext == ".BTM" ? 2 : 1;
        if (IsRegularFile(r)) {
            full = r.Full();
            return kind;
        }
        if (kind == 1 && (ext == ".COM" || ext == ".EXE")) {
            std::string bare = r.Drive + r.Dir + r.Name;
            ResolvedFileName b = ResolveFileName(dos, bare, true);
            if (IsRegularFile(b) && IsHostProgram(dos, b.Full())) {
                full = b.Full();
                return 1;
            }
        }
        return 0;
    }
    // The order decides when several exist in one directory: NAME.COM hides NAME.EXE, and both
    // hide NAME.BAT. A host program without extension comes last.
    static constexpr std::pair<const char*, int> Tried[] = {
        {".COM", 1}, {".EXE", 1}, {".BAT", 2}, {".BTM", 2}};
    for (const auto& [ext, kind] : Tried) {
        ResolvedFileName t = ResolveFileName(dos, r.Full() + ext, true);
        if (IsRegularFile(t)) {
            full = t.Full();
            return kind;
        }
    }
    if (IsRegularFile(r) && IsHostProgram(dos, r.Full())) {
        full = r.Full();
        return 1;
    }
    return 0;
}

std::string PathEntryFor(std::string entry) {
    if (!entry.empty() && !IsSeparator(entry.back()))
        entry += '\\';
    return entry;
}

}  // namespace

// Splits the text into drive, directory and last part, lets DOS resolve the directory, then looks
// the last part up there. A missing drive or directory gives a negative code, but a missing file
// does not: the parts are filled in and Exists stays clear, which TestCandidate relies on when it
// tries extensions.
ResolvedFileName ResolveFileName(Dos& dos, std::string_view name, bool fileOnly) {
    std::size_t start = name.find_first_not_of(" \t");
    std::string_view s = start == std::string_view::npos ? std::string_view() : name.substr(start);
    ResolvedFileName r;
    char drive = dos.CurrentDrive();
    if (s.size() >= 2 && s[1] == ':') {
        char c = static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(s[0])));
        if (c < 'A' || c > 'Z')
            return Bad(-4);
        drive = c;
        r.Flags |= name_flag::Drive;
        s.remove_prefix(2);
    }
    std::size_t cut = s.find_last_of("\\/");
    std::string dirText(cut == std::string_view::npos ? std::string_view() : s.substr(0, cut + 1));
    std::string last(cut == std::string_view::npos ? s : s.substr(cut + 1));
    if (!dirText.empty())
        r.Flags |= name_flag::Directory;
    if (dirText.size() > MaxDirectoryLength)
        return Bad(-5);

    // ".", ".." and longer runs of dots climb: n dots are n - 1 steps up.
    if (!last.empty() && last[0] == '.') {
        // A single dot before other characters passes, so .BAT gives an empty Name and the
        // extension .BAT, while ..BAT is refused.
        std::size_t dots = last.find_first_not_of('.');
        if (dots == std::string::npos) {
            for (std::size_t i = 1; i < last.size(); ++i) dirText += "..\\";
            if (last.size() == 1)
                dirText += ".\\";
            last.clear();
            r.Flags |= name_flag::Directory;
        } else if (dots > 1) {
            return Bad(-3);
        }
    }

    Drive* d = dos.GetDrive(drive);
    if (!d)
        return Bad(-1);
    // A drive that is not ready raises the critical error that the trap records.
    if (d->CheckReady())
        return Bad(-6);
    std::string dirPath = std::string{drive, ':'} + dirText;
    auto full = dos.FullPath(dirPath);
    if (!full.ok())
        return Bad(-2);
    bool root = full.value.size() <= 3;
    if (!root) {
        auto attr = dos.GetAttributes(full.value);
        if (!attr.ok() || !(attr.value & AttrDirectory))
            return Bad(-2);
    }
    if (full.value.size() > MaxDirectoryLength)
        return Bad(-5);
    r.Drive = full.value.substr(0, 2);
    r.Dir = full.value.substr(2);
    if (r.Dir.empty() || r.Dir.back() != '\\')
        r.Dir += '\\';

    if (last.empty()) {
        // The directory itself was named; a bare drive root counts as a directory.
        r.Flags |= name_flag::IsDirectory;
        if (!root) {
            auto attr = dos.GetAttributes(full.value);
            if (attr.ok())
                r.Flags |= name_flag::Exists | ((attr.value & 0x7F) << 8);
        }
        return r;
    }
    if (last.find_first_of("*?") != std::string::npos)
        r.Flags |= name_flag::Wildcard;
    std::string upper = UpperCaseGerman(last);
    std::size_t dot = upper.find('.');
    // LONGFILENAME.TEXT gives LONGFILE and .TEX; a name ending in its only dot gets no extension.
    r.Name = upper.substr(0, std::min<std::size_t>(dot, 8));
    if (dot != std::string::npos && dot + 1 < upper.size()) {
        r.Ext = "." + upper.substr(dot + 1, 3);
        r.Flags |= name_flag::Extension;
    }
    if (!r.Name.empty())
        r.Flags |= name_flag::Name;

    FindData found;
    const uint8_t all = AttrReadOnly | AttrHidden | AttrSystem | AttrDirectory | AttrArchive;
    // Searches with the last part as typed, not with the shortened Name and Ext.
    if (dos.FindFirst(r.Drive + r.Dir + last, all, found) == DosOk) {
        // The DOS attribute byte moves up eight bits: read-only 01h becomes 0x0100 and directory
        // 10h becomes 0x1000, the values of name_flag.
        r.Flags |= name_flag::Exists | ((found.attributes & 0x7F) << 8);
        if (!fileOnly && (found.attributes & AttrDirectory) && !(r.Flags & name_flag::Wildcard)) {
            r.Dir += found.name + "\\";
            r.Name.clear();
            r.Ext.clear();
            r.Flags &= ~(name_flag::Name | name_flag::Extension);
            r.Flags |= name_flag::Directory;
        }
    }
    return r;
}

int FindExecutable(LaunchContext& ctx, std::string& name) {
    Dos& dos = ctx.DosApi();
    // ctx.Processor must have been determined before, as SpawnProgram does by calling
    // FindCommandProcessor first. Without one, -7 turns into 0x0200 | 7 there, which is
    // launch::NoProcessor.
    if (name.find_first_not_of(" \t") == std::string::npos)
        return ctx.Processor ? 3 : -7;
    ResolvedFileName r = ResolveFileName(dos, name, true);
    if (r.Flags < 0)
        return r.Flags;
    if ((r.Flags & name_flag::Wildcard) || !(r.Flags & name_flag::Name))
        return -3;
    std::string full = r.Full();
    int kind = TestCandidate(dos, full);
    if (kind == 0 && !(r.Flags & (name_flag::Drive | name_flag::Directory))) {
        for (const std::string& entry : SplitPathList(ctx.Environment.Get("PATH").value_or(""))) {
            full = PathEntryFor(entry) + r.Name + r.Ext;
            kind = TestCandidate(dos, full);
            if (kind != 0)
                break;
        }
    }
    // On failure the caller's name stays as it was.
    if (kind > 0)
        name = full;
    return kind;
}

void FindCommandProcessor(LaunchContext& ctx) {
    if (ctx.ProcessorSearched)
        return;
    // Set before the search, so a failed one is remembered too and a later change of COMSPEC has
    // no effect on this context.
    ctx.ProcessorSearched = true;
    std::string comspec = ctx.Environment.Get("COMSPEC").value_or("");
    std::size_t start = comspec.find_first_not_of(" \t");
    comspec = start == std::string::npos ? std::string() : comspec.substr(start);
    std::string args;
    std::size_t stop = comspec.find_first_of(ProcessorArgChars);
    if (stop != std::string::npos) {
        std::string rest = comspec.substr(stop);
        std::size_t from = rest.find_first_not_of(" \t");
        // COMSPEC C:\COMMAND.COM /E:512 /P yields the arguments /E:512 /P with one blank added, so
        // that /C and a command can be put right behind them.
        args = from == std::string::npos ? std::string() : rest.substr(from) + " ";
        comspec.resize(stop);
    }
    if (!comspec.empty()) {
        std::string name = comspec;
        if (FindExecutable(ctx, name) > 0) {
            ctx.Processor = CommandProcessor{name, args};
            return;
        }
    }
    // Reached when COMSPEC is empty or its file is not found. The arguments from COMSPEC are
    // dropped, and if this search fails as well Processor stays empty.
    std::string fallback = "COMMAND.COM";
    if (FindExecutable(ctx, fallback) > 0)
        ctx.Processor = CommandProcessor{fallback, ""};
}

}  // namespace kx
