// Arguments and environments of started programs.
#include "platform/exec/host_command.h"

#include <unistd.h>

#include <algorithm>

#include "platform/exec/handover.h"
#include "platform/text/cp437.h"

extern char** environ;

namespace kx {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// True for a drive letter with a colon ("C:FILE") or a backslash anywhere. A forward slash alone
// does not make a DOS path.
bool IsDosPathWord(std::string_view word) {
    bool drive = word.size() >= 2 && word[1] == ':' &&
                 ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
    return drive || word.find('\\') != std::string_view::npos;
}

std::string Utf8(std::string_view cp437) {
    return Cp437ToUtf8(cp437, Cp437Mode::Text);
}

// The matches of a wildcard word as host names, or nothing.
std::vector<std::string> Expand(Dos& dos, std::string_view word) {
    std::vector<std::string> out;
    // The folder part keeps its separator: "C:\TXT\*.DOC" gives "C:\TXT\" and "C:*.DOC" gives
    // "C:", so a found name can be appended directly.
    std::size_t cut = word.find_last_of("\\/:");
    std::string dirPart(cut == std::string_view::npos ? std::string_view()
                                                      : word.substr(0, cut + 1));
    bool withDir = !dirPart.empty();
    FindData data;
    for (DosError e = dos.FindFirst(word, AttrDirectory, data); e == DosOk;
         e = dos.FindNext(data)) {
        // These would otherwise hand the program the folder itself and its parent.
        if (data.name == "." || data.name == "..")
            continue;
        if (!withDir) {
            // With its folder, so that a file called "-rf" is never read as an option.
            out.push_back("./" + data.longName);
            continue;
        }
        // A match with a folder is converted through its DOS name to a host path; one that cannot
        // be converted is left out.
        auto host = dos.DosToHost(dirPart + data.name);
        if (host.ok())
            out.push_back(host.value.string());
    }
    return out;
}

// An entry without '=' counts as a name as a whole.
std::string NameOf(std::string_view entry) {
    return std::string(entry.substr(0, entry.find('=')));
}

// Removes every older entry of the name before appending, so duplicates in env collapse into one.
void Put(EnvStrings& env, const std::string& name, const std::string& value) {
    std::erase_if(env, [&](const std::string& e) { return NameOf(e) == name; });
    env.push_back(name + "=" + value);
}

// Takes the first match; an absent name and an empty value both give an empty string.
std::string Lookup(const EnvStrings& env, std::string_view name) {
    for (const std::string& e : env) {
        if (NameOf(e) == name)
            return e.substr(name.size() + 1);
    }
    return {};
}

// The hand-over variables are always dropped. The console variables go only when the child gets
// its own terminal, as the values of the outer one would not apply; TERM is then set to the new
// type.
EnvStrings WithoutConsoleVariables(const EnvStrings& base, std::string_view term) {
    EnvStrings env;
    for (const std::string& e : base) {
        std::string name = NameOf(e);
        if (IsHandOverVariable(name))
            continue;
        if (!term.empty() && IsConsoleVariable(name))
            continue;
        env.push_back(e);
    }
    if (!term.empty())
        Put(env, "TERM", std::string(term));
    return env;
}

}  // namespace

// Splits at blanks and stops at a carriage return: "  A  B\rC" gives A and B. Quotes have no
// special meaning and stay in the word. No word is ever empty, which HostArguments relies on when
// it looks at word[0].
std::vector<std::string> SplitCommandTail(std::string_view tail) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && IsBlank(tail[i])) ++i;
        std::size_t start = i;
        while (i < tail.size() && !IsBlank(tail[i]) && tail[i] != '\r') ++i;
        if (i > start)
            words.emplace_back(tail.substr(start, i - start));
        if (i < tail.size() && tail[i] == '\r')
            break;
    }
    return words;
}

// The order of the tests decides: options first, so that "/S:*.TXT" is not expanded, then
// wildcards, then DOS paths, then plain names of existing files. Whatever fits none of these
// passes as UTF-8 text.
std::vector<std::string> HostArguments(Dos& dos, std::string_view tail) {
    std::vector<std::string> args;
    for (const std::string& word : SplitCommandTail(tail)) {
        if (word[0] == '/' || word[0] == '-') {
            args.push_back(Utf8(word));
            continue;
        }
        if (word.find_first_of("*?") != std::string::npos) {
            auto matches = Expand(dos, word);
            // A pattern without matches goes through as typed, so the program can report it
            // itself.
            if (matches.empty()) {
                args.push_back(Utf8(word));
            } else {
                args.insert(args.end(), matches.begin(), matches.end());
            }
            continue;
        }
        if (IsDosPathWord(word)) {
            auto host = dos.DosToHost(word);
            args.push_back(host.ok() ? host.value.string() : Utf8(word));
            continue;
        }
        // A bare word is replaced only when it names something in the DOS current directory, and
        // then by the name the host uses for it. "." and ".." mean the same on both sides and
        // stay.
        if (word != "." && word != ".." && dos.GetAttributes(word).ok()) {
            auto host = dos.DosToHost(word);
            if (host.ok()) {
                // The file name alone is enough because ExecProgram starts the child in the host
                // folder of that directory.
                std::string name = host.value.filename().string();
                args.push_back(name[0] == '-' ? "./" + name : name);
                continue;
            }
        }
        args.push_back(Utf8(word));
    }
    return args;
}

EnvStrings ProcessEnvironment() {
    EnvStrings env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    return env;
}

bool IsConsoleVariable(std::string_view name) {
    static constexpr std::string_view Names[] = {"KX_SCREEN", "KX_KEYS", "KX_KEYS_FILE",
                                                 "KX_DUMP",   "COLUMNS", "LINES"};
    return std::find(std::begin(Names), std::end(Names), name) != std::end(Names);
}

// Starts from the host's variables and lets the DOS block override them one by one. A host
// variable that the block does not name stays as it was.
EnvStrings HostProgramEnvironment(Dos& dos, const EnvironmentBlock& block, const EnvStrings& base,
                                  std::string_view term) {
    EnvStrings env = WithoutConsoleVariables(base, term);
    // Read before the loop, since Put replaces PATH in env.
    std::string hostPath = Lookup(env, "PATH");
    for (const auto& [cpName, cpValue] : block.Variables()) {
        std::string name = Utf8(cpName);
        if (name.empty() || name.find('=') != std::string::npos)
            continue;
        if (name == "PATH") {
            std::vector<std::string> dirs;
            // Keeps the first occurrence of a folder and drops later ones. Empty entries are left
            // out because an empty PATH element means the current directory on the host.
            auto add = [&](const std::string& dir) {
                if (!dir.empty() && std::find(dirs.begin(), dirs.end(), dir) == dirs.end())
                    dirs.push_back(dir);
            };
            // The condition uses <= so that the part after the last separator is handled too; end
            // + 1 then passes the size and ends the loop.
            for (std::size_t start = 0; start <= cpValue.size();) {
                std::size_t end = cpValue.find(';', start);
                if (end == std::string::npos)
                    end = cpValue.size();
                std::string entry = cpValue.substr(start, end - start);
                if (!entry.empty()) {
                    auto host = dos.DosToHost(entry);
                    if (host.ok())
                        add(host.value.string());
                }
                start = end + 1;
            }
            // The host's folders follow the DOS ones, so a DOS folder wins when both hold a
            // program of the same name. With /pc/bin from the block and /usr/bin:/bin from the
            // host, the result is /pc/bin:/usr/bin:/bin.
            for (std::size_t start = 0; start <= hostPath.size();) {
                std::size_t end = hostPath.find(':', start);
                if (end == std::string::npos)
                    end = hostPath.size();
                add(hostPath.substr(start, end - start));
                start = end + 1;
            }
            std::string joined;
            for (const std::string& d : dirs) joined += (joined.empty() ? "" : ":") + d;
            Put(env, "PATH", joined);
            continue;
        }
        std::string value = Utf8(cpValue);
        // Only a value that looks like a DOS path is converted; one that cannot be converted is
        // passed on as text.
        if ((name == "TEMP" || name == "TMP") && IsDosPathWord(cpValue)) {
            auto host = dos.DosToHost(cpValue);
            if (host.ok())
                value = host.value.string();
        }
        Put(env, name, value);
    }
    return env;
}

// The DOS block is not merged in here, as it travels in the hand-over file.
EnvStrings OwnProgramEnvironment(const EnvStrings& base, std::string_view term,
                                 int handOverFile) {
    EnvStrings env = WithoutConsoleVariables(base, term);
    // Appending is enough: WithoutConsoleVariables has already removed any older hand-over
    // variable. The number is valid in the child because the descriptor is inherited under the
    // same number.
    env.push_back(std::string(HandOverFileVariable) + "=" + std::to_string(handOverFile));
    return env;
}

}  // namespace kx
