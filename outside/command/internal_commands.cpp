// The internal commands: DIR, TYPE, ECHO, CD/CHDIR, MD/MKDIR, RD/RMDIR, DEL/ERASE, COPY,
// REN/RENAME, SET, VER, CLS, REM, EXIT, MORE.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "launch/dos_errors.h"
#include "outside/command/dir_listing.h"
#include "outside/command/interpreter.h"
#include "outside/command/more_command.h"
#include "platform/dos/short_name.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {
namespace {

using Handler = int (*)(Interpreter&, std::string_view, const CommandIo&);

// Carries out the commands built into the command processor. A table ties each name to a handler;
// one lookup finds which command a typed word means, and another runs the handler and passes on
// its exit code. File handlers usually split their arguments, resolve a name to a pattern, collect
// the matching files and then act on them through the Dos object. Text goes out through the
// interpreter with the caller's CommandIo, so redirection applies. Echo state, the exit request
// and the environment belong to the interpreter and its context, not to the handlers.
std::string Trim(std::string_view s) {
    std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    std::size_t last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// Each list keeps the typed order, but how switches and names were mixed is lost.
struct Words {
    std::vector<std::string> plain;
    std::vector<std::string> switches;  // upper-cased, without the '/'
};

// Blanks, tabs, commas and semicolons separate words, and a '/' starts a new word even without a
// blank: "a.txt/b,c" gives the plain words "a.txt" and "c" and the switch "B".
Words SplitWords(std::string_view args) {
    Words w;
    std::string s(args);
    for (std::size_t i = 0; i < s.size();) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',' || s[i] == ';')) ++i;
        if (i >= s.size())
            break;
        std::size_t start = i;
        // The first character is taken without a test, so a leading '/' does not end its own word
        // and the loop always moves on.
        ++i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '/' && s[i] != ',' &&
               s[i] != ';')
            ++i;
        std::string word = s.substr(start, i - start);
        if (word[0] == '/') {
            w.switches.push_back(UpperCaseGerman(word.substr(1)));
        } else {
            w.plain.push_back(word);
        }
    }
    return w;
}

bool HasSwitch(const Words& w, std::string_view name) {
    return std::find(w.switches.begin(), w.switches.end(), name) != w.switches.end();
}

std::string Line(std::string_view utf8) {
    return Cp(utf8) + "\r\n";
}

// A write that took fewer bytes than it was given: the disk is full (DOS's extended error
// 27h, "insufficient disk space").
constexpr DosError DiskFull = 39;

// Errors that only mean nothing by that name was found. DosNoMoreFiles belongs here because it is
// how a search ends.
bool IsNameError(DosError e) {
    return e == DosFileNotFound || e == DosPathNotFound || e == DosNoMoreFiles;
}

// DOS's words for an error a command has no message of its own for, with the name it met:
// a disk that cannot be read is no missing directory.
std::string FaultLine(DosError e, std::string_view name) {
    if (e == DiskFull)
        return Line("Nicht genug Platz auf Ziellaufwerk!");
    return DosErrorTexts(e) + " - " + std::string(name) + "\r\n";
}

// Why a drive cannot be read at all (not ready, unformatted, unreadable), or DosOk; a letter
// without a drive is the command's own "invalid drive".
DosError DriveFault(Dos& dos, std::string_view name) {
    // Without a "X:" prefix the name lies on the current drive.
    char letter = name.size() >= 2 && name[1] == ':'
                      ? static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(name[0])))
                      : dos.CurrentDrive();
    Drive* drive = dos.GetDrive(letter);
    // DosOk for a missing drive lets the caller fall through to its own message.
    return drive ? drive->CheckReady() : DosOk;
}

// The message for a name that did not resolve: the drive's fault, else `own`.
std::string ResolveErrorLine(Dos& dos, std::string_view name, const ResolvedFileName& r,
                             std::string_view own) {
    if (DosError fault = DriveFault(dos, name))
        return FaultLine(fault, name);
    // Flags -4 and -1 are reported as a bad drive letter; other values get the command's own text.
    return Line(r.Flags == -4 || r.Flags == -1 ? "Ungültige Laufwerksangabe" : own);
}

// The directory part of a pattern ("C:\DIR\*.TXT" -> "C:\DIR\"), from its analysis.
std::string DirOf(const ResolvedFileName& r) {
    return r.Drive + r.Dir;
}

// A pattern for the files a name means: a directory stands for all its files, a name without
// extension for every extension (as DIR takes it) when `anyExtension` is set.
std::optional<std::string> PatternFor(Dos& dos, std::string_view given, bool anyExtension,
                                      ResolvedFileName& r) {
    // An empty name stands for every file in the current directory. The analysis goes into `r`
    // even on failure, since callers need its flags for the message and its directory part for
    // full names.
    r = ResolveFileName(dos, given.empty() ? std::string_view("*.*") : given, false);
    if (r.Flags < 0)
        return std::nullopt;
    if (r.Name.empty())
        return DirOf(r) + "*.*";
    // The dot is looked for in the typed text after the last separator, so one in a directory name
    // does not count. With `anyExtension`, "README" becomes "README.*", while "README." does not
    // get the added extension.
    std::string last(given.substr(given.find_last_of("\\/:") + 1));
    bool typedDot = last.find('.') != std::string::npos;
    std::string ext = r.Ext;
    if (ext.empty() && anyExtension && !typedDot)
        ext = ".*";
    return DirOf(r) + r.Name + ext;
}

// NEW.* style renaming: '?' keeps the character of the old name, '*' the rest of the part.
std::string ApplyWildcard(std::string_view oldName, std::string_view pattern) {
    // Both names are spread over eleven places, eight for the name and three for the extension, so
    // that places can be compared one to one. "LETTER.TXT" with "*.BAK" gives "LETTER.BAK".
    std::string fcbOld = ToFcbName(oldName);
    std::string fcbPattern = ToFcbPattern(pattern);
    std::string out(11, ' ');
    for (int i = 0; i < 11; ++i) {
        char p = fcbPattern[static_cast<std::size_t>(i)];
        out[static_cast<std::size_t>(i)] = p == '?' ? fcbOld[static_cast<std::size_t>(i)] : p;
    }
    // The blanks that pad the fixed places are cut off again, and the dot is added only when an
    // extension remains.
    std::string base = Trim(out.substr(0, 8));
    std::string ext = Trim(out.substr(8));
    return ext.empty() ? base : base + "." + ext;
}

// The files a pattern matches; `fault` gets an error other than "nothing there".
std::vector<FindData> FindFiles(Dos& dos, const std::string& pattern, uint8_t attributes,
                                DosError* fault = nullptr) {
    // The whole list is collected before a caller acts on it, so deleting, renaming or creating
    // files does not disturb a running search.
    std::vector<FindData> found;
    FindData data;
    DosError e = dos.FindFirst(pattern, attributes, data);
    for (; e == DosOk; e = dos.FindNext(data)) found.push_back(data);
    // The loop ends only on an error, and the ordinary end of the search is one too; it is turned
    // into DosOk here. Files found before a real fault are still returned.
    if (fault)
        *fault = IsNameError(e) ? DosOk : e;
    return found;
}

int Dir(Interpreter& in, std::string_view args, const CommandIo& io) {
    Dos& dos = in.Context().DosApi();
    Words w = SplitWords(args);
    ResolvedFileName r;
    // Only the first name is listed; further plain words are ignored.
    const std::string given = w.plain.empty() ? "" : w.plain[0];
    auto pattern = PatternFor(dos, given, true, r);
    if (!pattern) {
        in.WriteError(io, ResolveErrorLine(dos, given, r, "Ungültiges Verzeichnis"));
        return 1;
    }
    DirListing listing;
    listing.drive = r.Drive[0];
    listing.directory = StripTrailingBackslash(DirOf(r));
    auto label = dos.VolumeLabel(listing.drive);
    // Without a label the field stays empty, which the layout shows as a volume without a name.
    if (label.ok())
        listing.label = label.value;
    DosError fault = DosOk;
    // The attribute asks for directories in addition to the ordinary files.
    for (const FindData& f : FindFiles(dos, *pattern, AttrDirectory, &fault)) {
        listing.entries.push_back({f.name, f.attributes, f.sizeBytes, f.date, f.time});
    }
    // A fault in the middle of the search drops the entries found so far, so no partial listing
    // passes for a full one.
    if (fault) {
        in.WriteError(io, FaultLine(fault, *pattern));
        return 1;
    }
    auto space = dos.FreeSpace(listing.drive);
    if (space.ok())
        listing.freeBytes = space.value.freeBytes;
    in.Write(io, HasSwitch(w, "B") ? FormatBareListing(listing) : FormatDirListing(listing));
    // Finding nothing is written as a normal listing but still sets exit code 1.
    return listing.entries.empty() ? 1 : 0;
}

int Type(Interpreter& in, std::string_view args, const CommandIo& io) {
    Dos& dos = in.Context().DosApi();
    Words w = SplitWords(args);
    if (w.plain.empty()) {
        in.WriteError(io, Line("Erforderlicher Parameter fehlt"));
        return 1;
    }
    const std::string& name = w.plain[0];
    DosError error = DosOk;
    // Text is written piece by piece, so part of the file may already be out when an error is
    // reported.
    if (!ReadDosFile(dos, name, [&](std::string_view piece) { in.Write(io, piece); }, &error)) {
        in.WriteError(io, IsNameError(error) ? Cp("Datei nicht gefunden - ") + name + "\r\n"
                                             : FaultLine(error, name));
        return 1;
    }
    return 0;
}

int Echo(Interpreter& in, std::string_view args, const CommandIo& io) {
    // One delimiter after ECHO is part of the command; "ECHO." prints an empty line.
    char delimiter = args.empty() ? ' ' : args[0];
    std::string_view text = args.empty() ? args : args.substr(1);
    // A first character outside this set is no delimiter but part of the text, so nothing is
    // stripped.
    if (delimiter != '.' && delimiter != ' ' && delimiter != '\t' && delimiter != '/' &&
        delimiter != ',' && delimiter != ';' && delimiter != '=' && delimiter != '+') {
        text = args;
    }
    std::string word = UpperCaseGerman(Trim(text));
    // The dot form skips the state query and both switches: "ECHO.ON" prints "ON" and leaves the
    // echo state alone.
    if (delimiter != '.' && word.empty()) {
        in.Write(io, Line(in.EchoOn() ? "ECHO ist eingeschaltet" : "ECHO ist ausgeschaltet"));
    } else if (delimiter != '.' && word == "ON") {
        in.SetEcho(true);
    } else if (delimiter != '.' && word == "OFF") {
        in.SetEcho(false);
    } else {
        // The text is printed as typed; trimming and upper-casing served only the comparisons
        // above.
        in.Write(io, std::string(text) + "\r\n");
    }
    return 0;
}

int ChangeDir(Interpreter& in, std::string_view args, const CommandIo& io) {
    Dos& dos = in.Context().DosApi();
    std::string dir = Trim(args);
    // Nothing, or a bare "D:", only shows a current directory; it changes neither drive nor
    // directory.
    if (dir.empty() || (dir.size() == 2 && dir[1] == ':')) {
        auto cwd = dos.CurrentDirectoryPath(dir.empty() ? 0 : dir[0]);
        if (!cwd.ok()) {
            in.WriteError(io, Line("Ungültige Laufwerksangabe"));
            return 1;
        }
        in.Write(io, cwd.value + "\r\n");
        return 0;
    }
    // The trimmed arguments are taken as one name and not split into words, so commas and inner
    // blanks stay in it.
    if (DosError e = dos.ChangeDirectory(dir)) {
        in.WriteError(io, IsNameError(e)         ? Line("Ungültiges Verzeichnis")
                          : e == DosInvalidDrive ? Line("Ungültige Laufwerksangabe")
                                                 : FaultLine(e, dir));
        return 1;
    }
    return 0;
}

int MakeDir(Interpreter& in, std::string_view args, const CommandIo& io) {
    std::string dir = Trim(args);
    // A missing name is treated as a path that was not found, which gives the command's own
    // message without asking DOS.
    DosError e = dir.empty() ? DosPathNotFound : in.Context().DosApi().MakeDirectory(dir);
    if (e) {
        // There already, no way to it, no right to it: the processor's own words.
        bool own =
            IsNameError(e) || e == DosAccessDenied || e == DosFileExists || e == DosInvalidDrive;
        in.WriteError(io, own ? Line("Verzeichnis kann nicht erstellt werden") : FaultLine(e, dir));
        return 1;
    }
    return 0;
}

int RemoveDir(Interpreter& in, std::string_view args, const CommandIo& io) {
    std::string dir = Trim(args);
    // As in MakeDir, an empty name takes the path error and DOS is not called.
    DosError e = dir.empty() ? DosPathNotFound : in.Context().DosApi().RemoveDirectory(dir);
    if (e) {
        // These errors share one message, which covers a wrong name as well as a directory that is
        // in use or not empty.
        bool own = IsNameError(e) || e == DosAccessDenied || e == DosCurrentDirectory ||
                   e == DosInvalidDrive;
        in.WriteError(io, own ? Line("Ungültiges Verzeichnis, oder Verzeichnis ist nicht leer")
                              : FaultLine(e, dir));
        return 1;
    }
    return 0;
}

int Delete(Interpreter& in, std::string_view args, const CommandIo& io) {
    Dos& dos = in.Context().DosApi();
    Words w = SplitWords(args);
    if (w.plain.empty()) {
        in.WriteError(io, Line("Erforderlicher Parameter fehlt"));
        return 1;
    }
    ResolvedFileName r;
    // Unlike in DIR, a name without an extension is not widened: "DEL README" leaves README.TXT
    // alone.
    auto pattern = PatternFor(dos, w.plain[0], false, r);
    if (!pattern) {
        in.WriteError(io, ResolveErrorLine(dos, w.plain[0], r, "Ungültiges Verzeichnis"));
        return 1;
    }
    std::string fcb = ToFcbPattern(pattern->substr(pattern->find_last_of('\\') + 1));
    if (fcb == std::string(11, '?')) {
        in.Write(io, Line("Alle Dateien im Verzeichnis werden gelöscht!") +
                         Cp("Sind Sie sicher (J/N)?"));
        auto answer = in.ReadLine(io);
        in.Write(io, "\r\n");
        std::string a = UpperCaseGerman(Trim(answer.value_or("")));
        // Only an answer starting with J goes on. An empty line or the end of the input counts as
        // no, and declining is no error.
        if (a.empty() || a[0] != 'J')
            return 0;
    }
    DosError fault = DosOk;
    // Attribute 0 keeps directories out of the search.
    auto files = FindFiles(dos, *pattern, 0, &fault);
    if (files.empty()) {
        in.WriteError(io, fault ? FaultLine(fault, *pattern) : Line("Datei nicht gefunden"));
        return 1;
    }
    int code = 0;
    for (const FindData& f : files) {
        // The search yields bare names, so the directory of the pattern is put in front again. A
        // file that fails sets the exit code but does not stop the rest.
        if (DosError e = dos.Delete(DirOf(r) + f.name)) {
            in.WriteError(io, e == DosAccessDenied ? Cp("Zugriff verweigert - ") + f.name + "\r\n"
                                                   : FaultLine(e, f.name));
            code = 1;
        }
    }
    return code;
}

// One source into `to` (onto its end with `append`). A copy that fails leaves nothing of
// itself: a target it made is deleted, one it appended to is cut back to its old length.
DosError CopyOne(Dos& dos, const std::string& from, const std::string& to, bool append) {
    // The source is opened before the target, so a source that cannot be opened does not cost an
    // existing target its contents.
    auto src = dos.Open(from, OpenAccess::Read);
    if (!src.ok())
        return src.error;
    DosResult<uint16_t> dst = append ? dos.Open(to, OpenAccess::ReadWrite) : dos.Create(to);
    if (!dst.ok()) {
        dos.Close(src.value);
        return dst.error;
    }
    uint32_t oldEnd = 0;
    // The seek does two jobs: it places the writes after the old contents and gives the length to
    // cut back to on failure.
    if (append)
        oldEnd = dos.Seek(dst.value, 0, SeekOrigin::End).value;
    DosError error = DosOk;
    char buffer[16384];
    for (;;) {
        auto n = dos.Read(src.value, buffer, sizeof buffer);
        if (!n.ok()) {
            error = n.error;
            break;
        }
        if (n.value == 0)
            break;
        auto written = dos.Write(dst.value, buffer, n.value);
        // DOS can report success and still take fewer bytes than given, so the count is compared
        // as well as the error.
        if (!written.ok() || written.value != n.value) {
            error = written.ok() ? DiskFull : written.error;
            break;
        }
    }
    if (error != DosOk) {
        dos.Close(src.value);
        if (append) {
            // The position must be set before the empty write, because that write cuts the file at
            // the current position.
            dos.Seek(dst.value, static_cast<int32_t>(oldEnd), SeekOrigin::Start);
            dos.Write(dst.value, "", 0);  // a write of nothing cuts the file here
            dos.Close(dst.value);
        } else {
            // The handle is closed first, so that the file is no longer open here when it is
            // deleted.
            dos.Close(dst.value);
            dos.Delete(to);
        }
        return error;
    }
    // A plain copy takes over the date and time of its source; a joined file does not. Both
    // handles must still be open for this.
    if (!append) {
        auto stamp = dos.GetFileDateTime(src.value);
        if (stamp.ok())
            dos.SetFileDateTime(dst.value, stamp.value);
    }
    dos.Close(src.value);
    dos.Close(dst.value);
    return error;
}

// COPY A+B[+...] [TARGET]: the sources one after the other into one file (without a target,
// onto the end of the first one). Bytes are copied as they are: a Ctrl-Z inside a file does
// not end it here, so nothing of a binary file is lost.
int Concatenate(Interpreter& in, const std::vector<std::string>& parts, const std::string& target,
                const CommandIo& io) {
    Dos& dos = in.Context().DosApi();
    std::vector<std::string> sources;
    // The patterns of all parts are resolved before anything is written, so a newly made target
    // cannot turn up as one of its own sources.
    for (const std::string& part : parts) {
        ResolvedFileName r;
        auto pattern = PatternFor(dos, part, false, r);
        auto found = pattern ? FindFiles(dos, *pattern, 0) : std::vector<FindData>{};
        if (found.empty()) {
            in.WriteError(io, Cp("Datei nicht gefunden - ") + part + "\r\n");
            // A part without a match is reported and the remaining parts are still joined.
            continue;
        }
        for (const FindData& f : found) sources.push_back(DirOf(r) + f.name);
    }
    if (sources.empty()) {
        in.Write(io, Line("        0 Datei(en) kopiert"));
        return 1;
    }
    std::string into = target.empty() ? sources.front() : target;
    // Full paths are compared because the same file can be typed in several ways, for example with
    // and without its directory.
    auto intoFull = dos.FullPath(into);
    auto firstFull = dos.FullPath(sources.front());
    // False when the target is the first source: that file held data before the command and must
    // not be deleted after a failure.
    const bool madeTarget = !(intoFull.ok() && firstFull.ok() && intoFull.value == firstFull.value);
    bool first = true;
    int code = 0;
    for (const std::string& source : sources) {
        auto sourceFull = dos.FullPath(source);
        bool same = intoFull.ok() && sourceFull.ok() && intoFull.value == sourceFull.value;
        // By now the target holds the earlier sources, so its old contents are gone. In "COPY A+B
        // B" the copy of A replaces B, and B is then skipped with this message.
        if (same && !first) {
            in.WriteError(io, Line("Inhalt der Zieldatei wurde vor dem Kopieren zerstört"));
            code = 1;
            continue;
        }
        in.Write(io, source.substr(source.find_last_of("\\:") + 1) + "\r\n");
        // The first source is the start of the target, unless it is the target itself.
        if (!(same && first)) {
            // The first source creates the target, later ones are appended to it.
            if (DosError e = CopyOne(dos, source, into, !first)) {
                // A target this command made goes; the first source it extended keeps what
                // it had.
                if (!first && madeTarget)
                    dos.Delete(into);
                in.WriteError(io, FaultLine(e, source));
                return 1;
            }
        }
        // This is also cleared when the first source was itself the target and nothing was copied,
        // so the next source is appended and does not replace it.
        first = false;
    }
    // However many sources were joined, one file results.
    in.Write(io, Line("        1 Datei(en) kopiert"));
    return code;
}

int Copy(Interpreter& in, std::string_view args, const CommandIo& io) {
    Dos& dos = in.Context().DosApi();
    Words w = SplitWords(args);
    // "A+B", "A + B", "A+ B": the sources run up to the first word not joined by a '+'.
    std::string joined;
    std::size_t next = 0;
    for (; next < w.plain.size(); ++next) {
        // A '+' at the end of the text so far or at the start of the next word joins the two. "A
        // +B C" gives "A+B" and leaves C as the target.
        bool glue = !joined.empty() && (joined.back() == '+' || w.plain[next][0] == '+');
        if (!joined.empty() && !glue)
            break;
        joined += w.plain[next];
    }
    if (joined.find('+') != std::string::npos) {
        std::vector<std::string> parts;
        // The bound includes the end of the text, so a trailing '+' makes one more round that adds
        // nothing; after the last piece `start` lies past the end and the loop stops.
        for (std::size_t start = 0; start <= joined.size();) {
            std::size_t plus = joined.find('+', start);
            if (plus == std::string::npos)
                plus = joined.size();
            // Empty pieces are dropped, so "A++B" gives the same parts as "A+B".
            if (plus > start)
                parts.push_back(joined.substr(start, plus - start));
            start = plus + 1;
        }
        return Concatenate(in, parts, next < w.plain.size() ? w.plain[next] : "", io);
    }
    if (w.plain.empty()) {
        in.WriteError(io, Line("Erforderlicher Parameter fehlt"));
        return 1;
    }
    ResolvedFileName from;
    auto pattern = PatternFor(dos, w.plain[0], false, from);
    // An unresolved name is checked for a drive fault here; a resolved one gets its fault from the
    // search on the next line.
    DosError fault = pattern ? DosOk : DriveFault(dos, w.plain[0]);
    auto sources = pattern ? FindFiles(dos, *pattern, 0, &fault) : std::vector<FindData>{};
    if (sources.empty()) {
        in.WriteError(io, fault ? FaultLine(fault, w.plain[0])
                                : Cp("Datei nicht gefunden - ") + w.plain[0] + "\r\n");
        in.Write(io, Line("        0 Datei(en) kopiert"));
        return 1;
    }
    // Without a target the files go to the current directory under their own names.
    const std::string targetName = w.plain.size() > 1 ? w.plain[1] : ".";
    ResolvedFileName to = ResolveFileName(dos, targetName, false);
    if (to.Flags < 0) {
        in.WriteError(io, ResolveErrorLine(dos, targetName, to, "Ungültiges Verzeichnis"));
        return 1;
    }
    // An empty name part means that the target was resolved to a directory.
    bool intoDirectory = to.Name.empty();
    int copied = 0;
    int code = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::string source = DirOf(from) + sources[i].name;
        // The pattern is applied to each source separately: "*.BAK" turns NOTE.TXT into NOTE.BAK.
        std::string target =
            DirOf(to) +
            (intoDirectory ? sources[i].name : ApplyWildcard(sources[i].name, to.Name + to.Ext));
        // Several sources with one plain target name are joined: in "COPY *.TXT ALL.DOC" the first
        // creates ALL.DOC and the later ones are appended.
        bool concatenate = !intoDirectory && !(to.Flags & name_flag::Wildcard) && i > 0;
        auto a = dos.FullPath(source), b = dos.FullPath(target);
        // Creating the target would empty the source if both were the same file. The entry is
        // skipped and the others are still copied.
        if (a.ok() && b.ok() && a.value == b.value) {
            in.WriteError(io, Line("Datei kann nicht auf sich selbst kopiert werden"));
            code = 1;
            continue;
        }
        // With a single source the name is not echoed.
        if (sources.size() > 1)
            in.Write(io, sources[i].name + "\r\n");
        if (DosError e = CopyOne(dos, source, target, concatenate)) {
            in.WriteError(io, FaultLine(e, sources[i].name));
            code = 1;
            continue;
        }
        // The count is of files made, not files read, so three sources joined into one target
        // count as 1.
        if (!concatenate)
            ++copied;
    }
    std::string count = std::to_string(copied);
    // The number is right-aligned in nine places. The minimum keeps the unsigned subtraction from
    // wrapping if the number were longer.
    in.Write(io, std::string(9 - std::min<std::size_t>(count.size(), 9), ' ') + count +
                     " Datei(en) kopiert\r\n");
    return code;
}

int Rename(Interpreter& in, std::string_view args, const CommandIo& io) {
    Dos& dos = in.Context().DosApi();
    Words w = SplitWords(args);
    // The new name may carry no drive or directory, since each file stays in the directory it was
    // found in.
    if (w.plain.size() < 2 || w.plain[1].find_first_of("\\:") != std::string::npos) {
        in.WriteError(io, Line("Ungültige Anzahl von Parametern"));
        return 1;
    }
    ResolvedFileName from;
    auto pattern = PatternFor(dos, w.plain[0], false, from);
    auto files = pattern ? FindFiles(dos, *pattern, 0) : std::vector<FindData>{};
    // No match at all already counts as a failure.
    int code = files.empty() ? 1 : 0;
    for (const FindData& f : files) {
        std::string target = DirOf(from) + ApplyWildcard(f.name, w.plain[1]);
        if (dos.Rename(DirOf(from) + f.name, target) != DosOk)
            code = 1;
    }
    // One message covers an unresolved name, no match and any failed rename; files renamed before
    // a failure keep their new names.
    if (code)
        in.WriteError(io, Line("Doppelter Dateiname oder Datei nicht gefunden"));
    return code;
}

int Set(Interpreter& in, std::string_view args, const CommandIo& io) {
    // This refers to the context's own environment, so a change is visible to later commands.
    EnvironmentBlock& env = in.Context().Environment;
    std::string text = Trim(args);
    if (text.empty()) {
        for (const std::string& entry : env.Entries()) in.Write(io, entry + "\r\n");
        return 0;
    }
    std::size_t eq = text.find('=');
    // A line without '=' or with nothing before it names no variable.
    if (eq == 0 || eq == std::string::npos) {
        in.WriteError(io, Line("Syntaxfehler"));
        return 1;
    }
    // Blanks around the name are dropped, but those after the '=' belong to the value: "SET A = B"
    // sets A to " B".
    std::string name = Trim(text.substr(0, eq));
    std::string value = text.substr(eq + 1);
    if (!env.Set(name, value)) {
        in.WriteError(io, Line("Kein Platz mehr im Umgebungsbereich"));
        return 1;
    }
    return 0;
}

int Ver(Interpreter& in, std::string_view, const CommandIo& io) {
    DosVersionNumber v = in.Context().DosApi().DosVersion();
    char text[48];
    // The minor number takes two digits, so version 5.0 prints as 5.00.
    std::snprintf(text, sizeof text, "\r\nDOS-Version %u.%02u\r\n\r\n", v.major, v.minor);
    in.Write(io, text);
    return 0;
}

// The two escape sequences move the cursor to the top left corner and clear the screen.
int Cls(Interpreter& in, std::string_view, const CommandIo& io) {
    // The screen belongs to the terminal the processor runs on; a file gets nothing.
    if (io.out < 0 && ::isatty(STDOUT_FILENO))
        in.Write(io, "\x1b[H\x1b[2J");
    return 0;
}

// The arguments are ignored, and the exit code is 0 whatever they hold.
int Rem(Interpreter&, std::string_view, const CommandIo&) {
    return 0;
}

int Exit(Interpreter& in, std::string_view, const CommandIo&) {
    // This only records the request; loops such as the one that reads piped lines must test it.
    // Returning the last exit code keeps the result of the previous command.
    in.RequestExit();
    return in.LastExitCode();
}

struct Command {
    // Upper case is required here, because the lookups compare without folding case.
    std::string_view name;
    Handler handler;
    bool glued;  // may be followed by '.' or '\' without a blank ("CD\", "ECHO.")
};

// Both lookups read this table, so a new command needs only a row here and its handler. Aliases
// such as CD and CHDIR share one handler.
constexpr Command Commands[] = {
    {"DIR", Dir, true},       {"TYPE", Type, false},      {"ECHO", Echo, true},
    {"CD", ChangeDir, true},  {"CHDIR", ChangeDir, true}, {"MD", MakeDir, true},
    {"MKDIR", MakeDir, true}, {"RD", RemoveDir, true},    {"RMDIR", RemoveDir, true},
    {"DEL", Delete, false},   {"ERASE", Delete, false},   {"COPY", Copy, false},
    {"REN", Rename, false},   {"RENAME", Rename, false},  {"SET", Set, false},
    {"VER", Ver, false},      {"CLS", Cls, false},        {"REM", Rem, false},
    {"EXIT", Exit, false},    {"MORE", More, false},
};

}  // namespace

// Exact names are tried first, then names with text glued on: "CD\DOS" and "CD.." give CD, "CDROM"
// gives nothing because an R follows, and "DEL.X" gives nothing because DEL may not be glued. An
// empty result means the word is no internal command.
std::string InternalCommandOf(std::string_view upperWord) {
    for (const Command& c : Commands) {
        if (upperWord == c.name)
            return std::string(c.name);
    }
    for (const Command& c : Commands) {
        if (c.glued && upperWord.size() > c.name.size() &&
            upperWord.compare(0, c.name.size(), c.name) == 0 &&
            (upperWord[c.name.size()] == '.' || upperWord[c.name.size()] == '\\')) {
            return std::string(c.name);
        }
    }
    return {};
}

// This expects the plain table name, as InternalCommandOf returns it; a glued form such as "CD.."
// is not recognised here. When the name is unknown, `exitCode` is left as it was.
bool RunInternalCommand(Interpreter& in, std::string_view upperName, std::string_view args,
                        const CommandIo& io, int& exitCode) {
    for (const Command& c : Commands) {
        if (c.name == upperName) {
            exitCode = c.handler(in, args, io);
            return true;
        }
    }
    return false;
}

}  // namespace kx
