// The running program's own file and command tail.
#include "platform/pc/program_start.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "platform/dos/host_drive.h"
#include "platform/dos/short_name.h"
#include "platform/text/cp437.h"

namespace kx {

std::string CommandTailFromArgs(const std::vector<std::string>& args) {
    std::string tail;
    for (const std::string& a : args) {
        tail += ' ';
        tail += Utf8ToCp437(a, Cp437Mode::Text);
    }
    return tail;
}

namespace {

// A host name that a DOS tail cannot carry as it stands: no 8.3 name, and no device either
// (those keep their DOS meaning).
bool NeedsLongName(std::string_view hostName) {
    return !PlainShortName(hostName) &&
           !IsDeviceName(Utf8ToCp437(hostName, Cp437Mode::FileName, '_'));
}

// A word without a folder part that no DOS name can be (blanks, too long, characters beyond
// CP437, dots where 8.3 has none): only a new file in the current folder can be meant. Words
// of the programs' own syntax (list files "@LIST", "=COMMENT", redirection, quotes, control
// characters), a trailing dot (DOS's "no extension", "ECHO.") and devices stay theirs.
bool IsNewLongName(std::string_view word) {
    if (!IsSingleHostName(word) || word[0] == '@' || word[0] == '=' || word.back() == '.' ||
        !NeedsLongName(word))
        return false;
    return std::none_of(word.begin(), word.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '<' || c == '>' || c == '|' || c == '"';
    });
}

}  // namespace

std::optional<HostPath> HostPathOfArgument(const std::string& word, const HostPath& cwd,
                                           HostWords words) {
    if (word.empty() || word[0] == '-')
        return std::nullopt;
    // DOS names with a drive or backslashes and DOS wildcards are the program's business.
    if ((word.size() >= 2 && word[1] == ':') || word.find_first_of("\\*?") != std::string::npos)
        return std::nullopt;
    HostPath path = HostPath(word).is_absolute() ? HostPath(word) : cwd / word;
    path = path.lexically_normal();
    if (path.has_filename() == false && path != "/")
        path = path.parent_path();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return path;
    // A word without a folder part is a DOS name unless it cannot be one; one right under "/"
    // is a DOS switch ("/R") far more often than a new file in the host root.
    if (word.find('/') == std::string::npos) {
        if (words == HostWords::CommandLine || !IsNewLongName(word))
            return std::nullopt;
    } else if (path.parent_path() == "/") {
        return std::nullopt;
    }
    if (::stat(path.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return path;
    return std::nullopt;
}

namespace {

// A word typed relative stays relative on DOS, so the program sees the path the user meant
// (an archiver stores "SRC\A.TXT", not the whole way from the root). Only a path below the
// DOS current directory can be shortened; anything else keeps its drive and root.
std::string RelativeToCurrentDirectory(Dos& dos, const std::string& dosPath) {
    auto current = dos.CurrentDirectoryPath();
    if (!current.ok())
        return dosPath;
    std::string prefix = current.value;
    if (prefix.back() != '\\')
        prefix += '\\';
    if (dosPath.size() + 1 == prefix.size() && prefix.compare(0, dosPath.size(), dosPath) == 0)
        return ".";
    if (dosPath.size() > prefix.size() && dosPath.compare(0, prefix.size(), prefix) == 0)
        return dosPath.substr(prefix.size());
    return dosPath;
}

// "..", "../..": names DOS has for the same folders, which programs take as "what that folder
// holds" (an archiver stores its contents); the whole way from the root would be another name.
std::optional<std::string> DotsOnly(std::string_view word) {
    std::string dos;
    std::size_t start = 0;
    while (start < word.size()) {
        std::size_t end = std::min(word.find('/', start), word.size());
        std::string_view part = word.substr(start, end - start);
        if (part != "." && part != "..")
            return std::nullopt;
        dos += (dos.empty() ? "" : "\\") + std::string(part);
        start = end + 1;
    }
    if (dos.empty())
        return std::nullopt;
    if (word.back() == '/')
        dos += '\\';  // a target folder, as below
    return dos;
}

}  // namespace

std::string CommandTailFromHost(Dos& dos, const std::vector<std::string>& args,
                                const HostPath& cwd, HostWords words) {
    std::string tail;
    for (const std::string& word : args) {
        std::string dosWord = Utf8ToCp437(word, Cp437Mode::Text);
        if (words == HostWords::CommandLine && word.find(' ') != std::string::npos) {
            // "/C", "COPY A B": a line for the processor to split, not a name.
        } else if (auto dots = DotsOnly(word)) {
            dosWord = *dots;
        } else if (auto host = HostPathOfArgument(word, cwd, words)) {
            struct stat st {};
            if (::stat(host->c_str(), &st) == 0) {
                if (auto dosName = dos.HostToDos(*host); dosName.ok())
                    dosWord = dosName.value;
            } else if (!NeedsLongName(host->filename().native())) {
                if (auto dir = dos.HostToDos(host->parent_path()); dir.ok()) {
                    std::string last =
                        Utf8ToCp437(host->filename().string(), Cp437Mode::FileName, '_');
                    dosWord = dir.value + (dir.value.back() == '\\' ? "" : "\\") + last;
                }
            } else if (auto dosName = dos.ExpectHostName(*host); dosName.ok()) {
                // A long name cannot stand in a DOS tail (a blank would split it, DOS would cut
                // it to 8.3): the tail names it by its alias-to-be, and the PC makes it under
                // the long name.
                dosWord = dosName.value;
            }
            if (!HostPath(word).is_absolute())
                dosWord = RelativeToCurrentDirectory(dos, dosWord);
            // "dest/" names a folder to put things in (an archiver's target), and DOS says
            // that with the trailing backslash.
            if (word.back() == '/' && dosWord.back() != '\\')
                dosWord += '\\';
        }
        tail += ' ';
        tail += dosWord;
    }
    return tail;
}

HostPath RunningProgramFile() {
    std::error_code ec;
    HostPath self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self;
}

}  // namespace kx
