// Defaults, loading and keeping of the master environment.
#include "platform/exec/master_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// Builds the master environment in layers, where a later layer overrides an earlier one: built-in
// variables, TEMP, the host's RAR, the profile, then the changes kept from earlier runs. Load
// gathers them as name and value pairs and makes the block last, once the size is known. Set
// changes the block first, then records the change in changes_ and rewrites the state file, which
// the next Load reads back. CopyEnvironment and StartEnvironment give a starting program its own
// block, so the master's stays apart.
constexpr const char* StateFileName = "master.env";

// A DOS paragraph is 16 bytes: 0 stays 0, 1 gives 16, 16 stays 16, 17 gives 32.
std::size_t RoundToParagraph(std::size_t bytes) {
    return (bytes + 15) / 16 * 16;
}

std::string Upper(std::string_view s) {
    return UpperCaseGerman(s);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> DefaultMasterVariables(Dos& dos,
                                                                        const HostPath& programDir,
                                                                        std::string_view hostPath) {
    std::vector<std::pair<std::string, std::string>> vars;
    std::string path;
    // Adds a folder unless the same text is already an entry, so the first mention fixes its place
    // in the search order. The separator is counted even for the first folder, which may thus have
    // 254 characters at most. A folder that does not fit is skipped whole, and a shorter one after
    // it can still be added.
    auto addPath = [&](const DosPath& dir) {
        if (dir.empty())
            return;
        for (std::size_t start = 0; start <= path.size();) {
            std::size_t end = path.find(';', start);
            if (end == std::string::npos)
                end = path.size();
            if (path.compare(start, end - start, dir) == 0)
                return;
            start = end + 1;
        }
        // Programs keep PATH in a text of 255 characters.
        if (path.size() + dir.size() + 1 > 255)
            return;
        if (!path.empty())
            path += ';';
        path += dir;
    };
    // The program folder goes in before the host's entries, so it is searched first and is the
    // last to fall to the length limit.
    if (!programDir.empty()) {
        auto dir = dos.HostToDos(programDir);
        if (dir.ok()) {
            vars.emplace_back("COMSPEC", JoinPath(dir.value, "COMMAND.COM"));
            addPath(dir.value);
        }
    }
    for (std::size_t start = 0; start <= hostPath.size();) {
        std::size_t end = hostPath.find(':', start);
        if (end == std::string_view::npos)
            end = hostPath.size();
        std::string_view entry = hostPath.substr(start, end - start);
        // The error code form keeps a folder that cannot be examined from throwing; it is left
        // out, as are empty and relative entries.
        std::error_code ec;
        if (!entry.empty() && entry[0] == '/' &&
            std::filesystem::is_directory(HostPath(entry), ec)) {
            auto dir = dos.HostToDos(HostPath(entry));
            if (dir.ok())
                addPath(dir.value);
        }
        start = end + 1;
    }
    if (!path.empty())
        vars.emplace_back("PATH", path);
    vars.emplace_back("PROMPT", "$P$G");
    return vars;
}

HostPath PrivateTempDirectory(const HostPath& base) {
    HostPath root = base;
    if (root.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        // A relative TMPDIR is ignored, since its meaning would change with the current directory.
        root = tmp && *tmp == '/' ? tmp : "/tmp";
    }
    // The result of mkdir is not looked at, because the folder usually exists from an earlier run;
    // the lstat below decides for both cases.
    HostPath dir = root / ("kollix-" + std::to_string(::geteuid()));
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    // Never a link or someone else's folder planted at the name.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    // The mode can differ when the folder was there before or the umask took bits away from mkdir.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
        return {};
    return dir;
}

MasterEnvironment MasterEnvironment::Load(const MachineProfile& profile, Dos& dos,
                                          const HostPath& programDir, const HostPath& tempDir) {
    MasterEnvironment m;
    const char* hostPath = std::getenv("PATH");
    auto vars = DefaultMasterVariables(dos, programDir, hostPath ? hostPath : "");
    if (!tempDir.empty()) {
        if (auto dosTemp = dos.HostToDos(tempDir); dosTemp.ok())
            vars.emplace_back("TEMP", dosTemp.value);
    }
    // The archiver's switches set in the user's shell, as AUTOEXEC.BAT set them on a PC; the
    // profile and the PC's own changes still say the last word.
    if (const char* rar = std::getenv("RAR"); rar && *rar)
        vars.emplace_back("RAR", Utf8ToCp437(rar, Cp437Mode::Text));
    // Names are compared in upper case, and a variable that exists keeps its place and only
    // changes its value.
    for (const auto& [name, value] : profile.environment) {
        std::string key = Upper(name);
        bool replaced = false;
        for (auto& var : vars) {
            if (var.first == key) {
                var.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            vars.emplace_back(key, value);
    }
    if (!profile.stateDir.empty()) {
        m.stateFile_ = profile.stateDir / StateFileName;
        std::ifstream in(m.stateFile_, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Only the first '=' splits the line, so "A=B=C" sets A to "B=C". Lines without a name
            // or without '=' are skipped.
            std::size_t eq = line.find('=');
            if (eq == 0 || eq == std::string::npos)
                continue;
            m.changes_.emplace_back(Upper(line.substr(0, eq)), line.substr(eq + 1));
        }
    }
    for (const auto& change : m.changes_) {
        // Not a structured binding: clang 14 cannot capture those in a lambda.
        const std::string& name = change.first;
        // Removing comes before adding, so an empty value deletes the variable, and of two lines
        // for one name the later one wins.
        std::erase_if(vars, [&name](const auto& var) { return var.first == name; });
        if (!change.second.empty())
            vars.emplace_back(name, change.second);
    }
    // This first block only serves to measure. Without a profile size, 700 used bytes give 956,
    // rounded to 960 and raised to 1024; 900 give 1156, rounded to 1168.
    EnvironmentBlock used = EnvironmentBlock::FromEntries(vars);
    // A size the profile sets is the block's, as SHELL=... /E: fixed it; variables that would
    // not fit grow it rather than being lost.
    std::size_t size =
        profile.envSizeBytes > 0
            ? RoundToParagraph(static_cast<std::size_t>(profile.envSizeBytes))
            : std::max<std::size_t>(1024, RoundToParagraph(used.Size() + MasterSpareBytes));
    m.block_ = EnvironmentBlock::FromEntries(vars, size);
    return m;
}

// The result tells whether the block took the change; trouble with the state file does not turn it
// into a failure.
bool MasterEnvironment::Set(std::string_view name, std::string_view value) {
    if (!block_.Set(name, value))
        return false;
    std::string key = Upper(name);
    // A name may come with its '=' attached; the record is kept without it, or the file would get
    // a second one.
    if (!key.empty() && key.back() == '=')
        key.pop_back();
    // One record per name. An empty value is recorded too, since "NAME=" is what makes the next
    // Load drop a default.
    std::erase_if(changes_, [&](const auto& c) { return c.first == key; });
    changes_.emplace_back(key, std::string(value));
    if (stateFile_.empty() || !EnsureStateDirectory(stateFile_.parent_path()))
        return true;
    // Written aside and renamed, so a program that dies meanwhile never leaves half a file.
    HostPath temp = stateFile_;
    // The new file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in one step.
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const auto& [n, v] : changes_) out << n << '=' << v << '\n';
        if (!out)
            return true;
    }
    std::error_code ec;
    std::filesystem::rename(temp, stateFile_, ec);
    return true;
}

EnvironmentBlock CopyEnvironment(const EnvironmentBlock& from, std::size_t spareBytes) {
    if (from.Empty())
        return {};
    // Only the part in use is copied, not the free room behind it: 100 used bytes without spare
    // give a block of 112.
    std::size_t used = from.EndOffset() + 1;
    const auto& bytes = from.Bytes();
    std::string raw(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
    return EnvironmentBlock::FromBytes(raw, RoundToParagraph(used + spareBytes));
}

EnvironmentBlock StartEnvironment(const DosHandOver& handOver, const MasterEnvironment& master) {
    if (handOver.environment)
        return *handOver.environment;
    return CopyEnvironment(master.Block(), 0);
}

}  // namespace kx
