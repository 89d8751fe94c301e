// Defaults, the lookup through the environment, the state directory and the host checks.
#include "platform/machine/profile.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kx {
namespace {

// Works out from the environment where the machine profile and the state directory lie, supplies
// the built-in defaults and turns a profile file into a checked MachineProfile. FromProcess takes
// one snapshot of the variables, and the path functions work from that snapshot alone.
// LoadMachineProfile chooses the file, hands its text to ParseMachineProfile and looks at the host
// directories only when parsing gave no error. Its messages go through EscapedForMessage before
// they are returned.
std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

// XDG base directories must be absolute; a relative one is to be ignored.
std::optional<HostPath> XdgDir(const std::optional<std::string>& value) {
    if (!value || value->empty() || (*value)[0] != '/')
        return std::nullopt;
    return HostPath(*value);
}

std::string Location(const MachineProfile& profile, int line) {
    std::string file = profile.sourceFile.empty() ? "built-in profile" : profile.sourceFile;
    return line > 0 ? file + ":" + std::to_string(line) : file;
}

}  // namespace

// letter must be an upper-case 'A'..'Z', which is not checked here: 'C' gives index 2, but 'c'
// would give 34, beyond the 26 drives. The parser gets its letters from ParseLetter, which keeps
// to that range.
const DriveSpec& MachineProfile::Drive(char letter) const {
    return drives[static_cast<std::size_t>(letter - 'A')];
}

DriveSpec& MachineProfile::Drive(char letter) {
    return drives[static_cast<std::size_t>(letter - 'A')];
}

HostEnvironment HostEnvironment::FromProcess() {
    HostEnvironment env;
    env.kollixMachine = GetEnv("KOLLIX_MACHINE");
    env.xdgConfigHome = GetEnv("XDG_CONFIG_HOME");
    env.xdgStateHome = GetEnv("XDG_STATE_HOME");
    env.home = GetEnv("HOME");
    if (!env.home || env.home->empty()) {
        // getpwuid returns storage that a later call may overwrite; the assignment copies the path
        // at once.
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            env.home = pw->pw_dir;
    }
    return env;
}

HostPath StateDirectory(const HostEnvironment& env) {
    if (auto dir = XdgDir(env.xdgStateHome))
        return *dir / "kollix";
    return HostPath(env.home.value_or("/")) / ".local" / "state" / "kollix";
}

bool EnsureStateDirectory(const HostPath& stateDir) {
    std::error_code ec;
    std::filesystem::create_directories(stateDir, ec);
    // Asks the file system for the outcome, because create_directories also returns false when the
    // directory was already there.
    return std::filesystem::is_directory(stateDir, ec);
}

HostPath ProfileLocation(const HostEnvironment& env) {
    if (env.kollixMachine && !env.kollixMachine->empty())
        return *env.kollixMachine;
    if (auto dir = XdgDir(env.xdgConfigHome))
        return *dir / "kollix" / "machine.ini";
    return HostPath(env.home.value_or("/")) / ".config" / "kollix" / "machine.ini";
}

MachineProfile DefaultMachineProfile(const HostPath& stateDir) {
    MachineProfile p;
    p.stateDir = stateDir;
    DriveSpec& c = p.Drive('C');
    c.kind = DriveSpec::Kind::Host;
    c.hostDir = "/";
    // The kernel's pseudo file systems hold no files a DOS program could use, and walking
    // them would never end (/proc/self/root leads back to /).
    c.excluded = {"/proc", "/sys", "/dev", "/run"};
    DriveSpec& a = p.Drive('A');
    a.kind = DriveSpec::Kind::Image;
    a.imageKb = 1440;
    a.imagePath = stateDir / "a.img";
    DriveSpec& b = p.Drive('B');
    b.kind = DriveSpec::Kind::SameAs;
    b.sameAs = 'A';
    return p;
}

std::string EscapedForMessage(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // Unsigned, since a plain char may be negative from 80h on, which would spoil the
        // comparisons and the index into Hex.
        auto c = static_cast<unsigned char>(text[i]);
        // The length of a well-formed UTF-8 sequence starting here, 0 if none.
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                                           : (c & 0xF8) == 0xF0 ? 4 : 0;
        // C0 and C1 could only begin overlong forms of ASCII, and from F5 on the code point would
        // lie beyond U+10FFFF.
        if (length > 1 && (c == 0xC0 || c == 0xC1 || c > 0xF4))
            length = 0;
        for (std::size_t k = 1; k < length; ++k) {
            // A sequence cut off by the end of the text or lacking a continuation byte (10xxxxxx)
            // counts as none; length = 0 also ends the loop.
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                length = 0;
        }
        if (length == 0 || (length == 1 && (c < 0x20 || c == 0x7F))) {
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 15];
            // Steps over one byte only, so what follows a broken lead byte is still examined: C3
            // 41 comes out as \xC3A.
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string CheckMachineProfile(const MachineProfile& profile) {
    for (std::size_t i = 0; i < profile.drives.size(); ++i) {
        const DriveSpec& d = profile.drives[i];
        if (d.kind != DriveSpec::Kind::Host)
            continue;
        std::error_code ec;
        // With ec a failed query returns false instead of throwing, so a directory that cannot be
        // examined is reported too.
        if (std::filesystem::is_directory(d.hostDir, ec))
            continue;
        char letter = static_cast<char>('A' + i);
        bool exists = std::filesystem::exists(d.hostDir, ec);
        return EscapedForMessage(Location(profile, d.line) + ": drive " + letter +
                                 ": host directory " + d.hostDir.string() +
                                 (exists ? " is not a directory" : " does not exist"));
    }
    return {};
}

ProfileResult LoadMachineProfile(const HostEnvironment& env) {
    HostPath stateDir = StateDirectory(env);
    HostPath file = ProfileLocation(env);
    bool explicitFile = env.kollixMachine && !env.kollixMachine->empty();
    std::error_code ec;
    if (!explicitFile && !std::filesystem::exists(file, ec)) {
        return {DefaultMachineProfile(stateDir), {}};
    }
    std::ifstream in(file, std::ios::binary);
    // On Linux a directory can be opened for reading, so the state of the stream alone would not
    // reveal one.
    if (!in || std::filesystem::is_directory(file, ec)) {
        // Saved before the default profile is built, since the calls made there may overwrite
        // errno.
        int err = errno;
        ProfileResult r{DefaultMachineProfile(stateDir), {}};
        std::string why =
            std::filesystem::is_directory(file, ec) ? "is a directory" : std::strerror(err);
        r.error = EscapedForMessage(file.string() + ": cannot read the machine profile: " + why);
        return r;
    }
    std::ostringstream text;
    // An empty file sets failbit on text, but str() is then simply empty and parses to the
    // defaults.
    text << in.rdbuf();
    ProfileResult r =
        ParseMachineProfile(text.str(), file.string(), stateDir, env.home.value_or(std::string()));
    if (r.ok())
        r.error = CheckMachineProfile(r.profile);
    return r;
}

ProfileResult LoadMachineProfile() {
    return LoadMachineProfile(HostEnvironment::FromProcess());
}

}  // namespace kx
