// The profile reader: INI text in, a MachineProfile or one message naming file and line out.
#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/machine/profile.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// Reads INI text line by line into a MachineProfile that starts out as the built-in defaults. Run
// cuts the lines; ParseLine tells section headers, which set section_, from keys, which ParseKey
// passes to the handler of the current section. Handlers write straight into result_.profile, and
// the first call of Fail sets the error that stops the loop. Rules that span several lines wait
// for Finish, after the last line, because sections may come in any order. A Parser serves for one
// text, as Run moves its result out.
enum class Section { None, Pc, Drives, Env, Drivers, Printers, Floppy };

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The '\r' goes only at the end, so files with CR LF line ends read like those with LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Cuts a comment that starts at a ';' or '#' after a blank (or at the start).
std::string_view StripComment(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The test for i == 0 lets a value that is nothing but a comment become empty, and lets a
        // comment follow a closing quote directly.
        if ((s[i] == ';' || s[i] == '#') && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) {
            return Trim(s.substr(0, i));
        }
    }
    return Trim(s);
}

std::optional<long long> ParseInt(std::string_view s) {
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be the number: "12x", " 12", "+12" and empty text all give nullopt, as
    // does a value too large for long long.
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// "C" or "C:" -> 'C'.
std::optional<char> ParseLetter(std::string_view s) {
    // Only one colon after one character is dropped, so "C:\" or "CD" is no letter. Callers rely
    // on the result being 'A'..'Z' when they index the drives.
    if (s.size() == 2 && s[1] == ':')
        s.remove_suffix(1);
    if (s.size() != 1)
        return std::nullopt;
    char c = s[0];
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z')
        return std::nullopt;
    return c;
}

// Case does not matter. Any other word gives nullopt, so that the caller can word the error with
// its own key.
std::optional<bool> ParseBool(std::string_view s) {
    std::string v = Lower(s);
    if (v == "yes" || v == "true" || v == "on" || v == "1")
        return true;
    if (v == "no" || v == "false" || v == "off" || v == "0")
        return false;
    return std::nullopt;
}

bool ValidFloppyKb(long long kb) {
    return kb == 360 || kb == 720 || kb == 1200 || kb == 1440 || kb == 2880;
}

bool ValidClock(std::string_view s) {
    // YYYY-MM-DD HH:MM:SS
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
        s[16] != ':') {
        return false;
    }
    // Each field has a fixed place and width, and ParseInt must use all of it: a month written "
    // 5" or "5 " fails.
    auto field = [&](std::size_t at, std::size_t len) { return ParseInt(s.substr(at, len)); };
    auto y = field(0, 4), mo = field(5, 2), d = field(8, 2);
    auto h = field(11, 2), mi = field(14, 2), se = field(17, 2);
    if (!y || !mo || !d || !h || !mi || !se)
        return false;
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes days; && stops at a month of 0 or 13 before the table
    // is read.
    return *y >= 1980 && *y <= 2099 && *mo >= 1 && *mo <= 12 && *d >= 1 && *d <= days[*mo - 1] &&
           *h <= 23 && *mi <= 59 && *se <= 59;
}

class Parser {
  public:
    Parser(std::string_view fileName, const HostPath& stateDir, const std::string& home)
        : fileName_(fileName), home_(home) {
        // The defaults go in first, so a key that the text lacks needs no handling later.
        result_.profile = DefaultMachineProfile(stateDir);
        result_.profile.sourceFile = std::string(fileName);
    }

    ProfileResult Run(std::string_view text) {
        while (!text.empty() && result_.ok()) {
            std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            // A last line without '\n' leaves text empty and ends the loop. Empty text skips the
            // loop altogether, and Finish then works on the plain defaults.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            // Counted before parsing, so the first line is 1 and Fail and the drive specs record
            // the line being read.
            ++lineNo_;
            ParseLine(line);
        }
        if (result_.ok())
            Finish();
        return std::move(result_);
    }

  private:
    // Keeps the first message; a later call changes nothing. Without a line it names the current
    // one. Finish passes a line of its own, because lineNo_ then stands at the end of the text.
    void Fail(std::string what, int line = -1) {
        if (!result_.ok())
            return;
        int at = line < 0 ? lineNo_ : line;
        result_.error = EscapedForMessage(fileName_ + ":" + std::to_string(at) + ": " + what);
    }

    void ParseLine(std::string_view raw) {
        // An editor may put a UTF-8 byte order mark before the text. Left in place it would become
        // part of the first header or key, and "[pc]" would not be seen as a header.
        if (lineNo_ == 1 && raw.substr(0, 3) == "\xEF\xBB\xBF")
            raw.remove_prefix(3);
        std::string_view line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            return;
        if (line[0] == '[') {
            std::string_view head = StripComment(line);
            // head holds at least the '[', since a comment cannot start there, so back() has a
            // character to read. A lone "[" fails this test, which keeps size() - 2 below from
            // wrapping around.
            if (head.back() != ']')
                return Fail("malformed section header '" + std::string(line) + "'");
            ParseSection(Lower(Trim(head.substr(1, head.size() - 2))));
            return;
        }
        // The first '=' divides key and value; later ones stay in the value, as in "OPT = a=b".
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            return Fail("expected 'key = value', found '" + std::string(line) + "'");
        }
        std::string_view key = Trim(line.substr(0, eq));
        std::optional<std::string> value = ParseValue(Trim(line.substr(eq + 1)));
        // ParseValue has already reported the error through Fail.
        if (!value)
            return;
        if (key.empty())
            return Fail("missing key before '='");
        if (section_ == Section::None) {
            return Fail("key '" + std::string(key) + "' outside a section");
        }
        ParseKey(key, *value);
    }

    std::optional<std::string> ParseValue(std::string_view v) {
        // Only a quote in first place makes the value literal; one further on is an ordinary
        // character here and reaches the handler.
        if (v.empty() || v[0] != '"')
            return std::string(StripComment(v));
        std::size_t close = v.find('"', 1);
        if (close == std::string_view::npos) {
            Fail("missing closing quote");
            return std::nullopt;
        }
        // After the closing quote only blanks or a comment may stand: "a;b" ; note gives a;b,
        // while "a" b is an error.
        if (!StripComment(v.substr(close + 1)).empty()) {
            Fail("text after the closing quote");
            return std::nullopt;
        }
        return std::string(v.substr(1, close - 1));
    }

    void ParseSection(const std::string& name) {
        static const std::pair<const char*, Section> sections[] = {
            {"pc", Section::Pc},
            {"drives", Section::Drives},
            {"env", Section::Env},
            {"drivers", Section::Drivers},
            {"printers", Section::Printers},
            {"floppy", Section::Floppy},
        };
        for (const auto& [known, section] : sections) {
            if (name == known) {
                // A header may come again later in the text; its keys then add to or replace what
                // the earlier ones set.
                section_ = section;
                return;
            }
        }
        Fail("unknown section [" + name + "]");
    }

    void ParseKey(std::string_view keyText, const std::string& value) {
        std::string key = Lower(keyText);
        switch (section_) {
            case Section::Pc:
                return ParsePc(key, value);
            case Section::Drives:
                return ParseDrives(key, value);
            case Section::Env:
                // The environment gets the key as written, because ParseEnv does its own change of
                // case; the other handlers compare against lower-case names.
                return ParseEnv(keyText, value);
            case Section::Drivers:
                return ParseDrivers(key, value);
            case Section::Printers:
                return ParsePrinters(key, value);
            case Section::Floppy:
                return ParseFloppy(key, value);
            case Section::None:
                return;
        }
    }

    void UnknownKey(const std::string& key, const char* section) {
        Fail("unknown key '" + key + "' in [" + section + "]");
    }

    // Both bounds are allowed values. The callers' limits all fit an int, which the cast at the
    // end depends on. On nullopt the error is already set and the caller leaves its field alone.
    std::optional<int> Number(const std::string& key, const std::string& value, long long min,
                              long long max) {
        auto n = ParseInt(value);
        if (!n || *n < min || *n > max) {
            Fail(key + " must be a number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ", not '" + value + "'");
            return std::nullopt;
        }
        return static_cast<int>(*n);
    }

    void ParsePc(const std::string& key, const std::string& value) {
        MachineProfile& p = result_.profile;
        if (key == "dos")
            return ParseDosVersion(value);
        if (key == "video") {
            std::string v = Lower(value);
            if (v == "color" || v == "colour")
                p.video = VideoKind::Color;
            else if (v == "mono")
                p.video = VideoKind::Mono;
            else
                Fail("video must be color or mono, not '" + value + "'");
            return;
        }
        if (key == "conventional_kb") {
            if (auto n = Number(key, value, 1, 1024))
                p.conventionalKb = *n;
            return;
        }
        if (key == "ems_kb") {
            if (auto n = Number(key, value, 0, 32768))
                p.emsKb = *n;
            return;
        }
        if (key == "xms_kb") {
            if (auto n = Number(key, value, 0, 4194304))
                p.xmsKb = *n;
            return;
        }
        if (key == "boot") {
            auto letter = ParseLetter(value);
            if (!letter)
                return Fail("boot must be a drive letter, not '" + value + "'");
            // Whether the drive exists is left to Finish, since [drives] may follow [pc]; the line
            // is kept so that its message can point back here.
            p.bootDrive = *letter;
            bootLine_ = lineNo_;
            return;
        }
        if (key == "env_size") {
            if (auto n = Number(key, value, 0, 32768)) {
                // Number accepts the whole range from 0, so the gap from 1 to 159 needs its own
                // test: 0 passes, 100 fails, 160 passes.
                if (*n != 0 && *n < 160)
                    return Fail("env_size must be 0 or a number from 160 to 32768, not '" +
                                value + "'");
                p.envSizeBytes = *n;
            }
            return;
        }
        if (key == "clock") {
            if (!ValidClock(value)) {
                return Fail("clock must be \"YYYY-MM-DD HH:MM:SS\", not '" + value + "'");
            }
            p.clock = value;
            return;
        }
        if (key.rfind("label_", 0) == 0)
            return ParseLabel(key, value);
        UnknownKey(key, "pc");
    }

    void ParseDosVersion(const std::string& value) {
        std::size_t dot = value.find('.');
        auto major = ParseInt(std::string_view(value).substr(0, dot));
        // A version without a dot gets minor 0, so "5" becomes 5.0. "5." leaves the minor part
        // empty, which ParseInt refuses.
        std::string minorText = dot == std::string::npos ? "0" : value.substr(dot + 1);
        auto minor = ParseInt(minorText);
        // At most two minor digits keep the value at 99 or below, and a single digit times ten at
        // 90, so both fit the uint8_t.
        if (!major || !minor || *major < 2 || *major > 99 || minorText.size() > 2 || *minor < 0) {
            return Fail("dos must be a version like 6.22, not '" + value + "'");
        }
        result_.profile.dosMajor = static_cast<uint8_t>(*major);
        // Versions are written with two minor digits; "3.3" means 3.30 as DOS prints it.
        result_.profile.dosMinor =
            static_cast<uint8_t>(minorText.size() == 1 ? *minor * 10 : *minor);
    }

    void ParseLabel(const std::string& key, const std::string& value) {
        // Skips the six characters of "label_"; a missing or longer rest is no drive letter and
        // makes the key unknown.
        auto letter = ParseLetter(std::string_view(key).substr(6));
        if (!letter)
            return Fail("unknown key '" + key + "'");
        std::string label = UpperCaseGerman(Utf8ToCp437(value, Cp437Mode::FileName, '_'));
        // Measured after the conversion, as CP437 takes one byte a character: an umlaut that fills
        // two bytes in UTF-8 counts once.
        if (label.size() > 11)
            return Fail("volume label '" + value + "' is longer than 11");
        // Written into the drive's present spec, whatever its kind. ParseDrives carries it over,
        // so the label may come before or after the line that maps the drive.
        result_.profile.Drive(*letter).label = label;
    }

    void ParseRemote(const std::string& key, const std::string& value) {
        auto letter = ParseLetter(std::string_view(key).substr(7));
        if (!letter)
            return Fail("unknown key '" + key + "'");
        auto v = ParseBool(value);
        if (!v)
            return Fail(key + " must be yes or no, not '" + value + "'");
        result_.profile.Drive(*letter).remote = *v;
    }

    void ParseDrives(const std::string& key, const std::string& value) {
        if (key.rfind("label_", 0) == 0)
            return ParseLabel(key, value);
        if (key.rfind("remote_", 0) == 0)
            return ParseRemote(key, value);
        auto letter = ParseLetter(key);
        if (!letter)
            return UnknownKey(key, "drives");
        // Starts from an empty spec, so a new mapping drops the old one whole, such as the default
        // exclusions of C:. When a letter comes twice, the last line counts.
        DriveSpec spec;
        spec.line = lineNo_;
        // Label and remote flag have keys of their own and may have been set earlier; without
        // these copies the mapping line would erase them.
        spec.label = result_.profile.Drive(*letter).label;
        spec.remote = result_.profile.Drive(*letter).remote;
        std::string lower = Lower(value);
        // An empty value would otherwise reach the host case, where HostDir turns it into the
        // profile's own folder.
        if (value.empty())
            return Fail("drive " + std::string(1, *letter) + ": has no value");
        if (lower == "none") {
            spec.kind = DriveSpec::Kind::None;
        } else if (auto other = ParseLetter(value)) {
            // A single letter always means a drive, so a relative folder named "d" has to be
            // written "./d".
            spec.kind = DriveSpec::Kind::SameAs;
            spec.sameAs = *other;
        } else if (lower.rfind("image:", 0) == 0) {
            // In "image:1440:/x/a.img" the search from 6 finds the colon at 10; characters 6 to 9
            // are the size and the path starts at 11. Later colons belong to the path.
            std::size_t colon = value.find(':', 6);
            auto kb = ParseInt(std::string_view(value).substr(6, colon - 6));
            if (colon == std::string::npos || !kb || !ValidFloppyKb(*kb)) {
                return Fail("floppy image must be image:<360|720|1200|1440|2880>:<file>, not '" +
                            value + "'");
            }
            std::string file = value.substr(colon + 1);
            if (file.empty())
                return Fail("floppy image of drive " + key + " has no file name");
            spec.kind = DriveSpec::Kind::Image;
            spec.imageKb = static_cast<int>(*kb);
            spec.imagePath = HostDir(file);
        } else {
            spec.kind = DriveSpec::Kind::Host;
            std::string dir = value;
            if (lower.rfind("wide:", 0) == 0) {
                spec.wideLinks = true;
                // Cut from value and not from lower, because host paths are case-sensitive; lower
                // serves only to recognise the prefix.
                dir = value.substr(5);
                if (dir.empty())
                    return Fail("drive " + std::string(1, *letter) + ": has no folder");
            }
            spec.hostDir = HostDir(dir);
            // Pseudo file systems never belong to a drive, whichever folder holds them.
            for (const char* pseudo : {"/proc", "/sys", "/dev", "/run"}) {
                // Compares the paths as text only. From "/" the result for /proc is "proc", which
                // is excluded; from "/srv" it is "../proc", outside the drive; from "/proc" itself
                // it is ".", which stays visible because the user asked for it.
                HostPath rel = HostPath(pseudo).lexically_relative(spec.hostDir);
                if (!rel.empty() && *rel.begin() != ".." && rel != ".") {
                    spec.excluded.push_back(pseudo);
                }
            }
        }
        result_.profile.Drive(*letter) = spec;
    }

    HostPath HostDir(const std::string& value) {
        HostPath path;
        if (value == "~" || value.rfind("~/", 0) == 0) {
            // "~/x" appends "x" to the home directory and a bare "~" appends nothing. Other forms
            // such as "~x" are taken as ordinary relative names.
            path = HostPath(home_) / value.substr(value.size() > 1 ? 2 : 1);
        } else {
            path = value;
        }
        if (path.is_relative())
            path = HostPath(fileName_).parent_path() / path;
        // Still relative when the profile itself was named by a relative path: with "cfg/pc.ini"
        // read from /work, "data" becomes /work/cfg/data.
        if (path.is_relative())
            path = std::filesystem::current_path() / path;
        path = path.lexically_normal();
        std::string s = path.string();
        // lexically_normal keeps a trailing slash, which would count as an extra, empty element
        // when paths are compared. The size test leaves "/" itself alone.
        if (s.size() > 1 && s.back() == '/')
            path = s.substr(0, s.size() - 1);
        return path;
    }

    void ParseEnv(std::string_view keyText, const std::string& value) {
        std::string name = UpperCaseGerman(Utf8ToCp437(keyText));
        std::string cpValue = Utf8ToCp437(value);
        auto& env = result_.profile.environment;
        for (auto& entry : env) {
            // Names are compared after upper-casing, so "Path" and "PATH" are one variable. The
            // later value replaces the earlier one, but the variable keeps its first place in the
            // order.
            if (entry.first == name) {
                entry.second = cpValue;
                return;
            }
        }
        env.emplace_back(name, cpValue);
    }

    void ParseDrivers(const std::string& key, const std::string& value) {
        ResidentDrivers& d = result_.profile.drivers;
        if (key == "cdrom") {
            // Any word for no switches the CD-ROM off. "yes" names no drive, falls through both
            // cases and is reported.
            if (auto off = ParseBool(value); off && !*off) {
                d.cdRomDrive = 0;
            } else if (auto letter = ParseLetter(value)) {
                d.cdRomDrive = *letter;
            } else {
                Fail("cdrom must be no or a drive letter, not '" + value + "'");
            }
            return;
        }
        bool* flag = key == "4dos"       ? &d.fourDos
                     : key == "ndos"     ? &d.nDos
                     : key == "srdisk"   ? &d.srDisk
                     : key == "ramdrive" ? &d.ramDrive
                                         : nullptr;
        if (!flag)
            return UnknownKey(key, "drivers");
        auto v = ParseBool(value);
        if (!v)
            return Fail(key + " must be yes or no, not '" + value + "'");
        *flag = *v;
    }

    void ParsePrinters(const std::string& key, const std::string& value) {
        // Lets through "lpt1" to "lpt3", alone or followed by '_'. "lpt10" fails on its fifth
        // character, and the length test comes first so that key[3] exists.
        if (key.size() < 4 || key.rfind("lpt", 0) != 0 || key[3] < '1' || key[3] > '3' ||
            (key.size() > 4 && key[4] != '_')) {
            return UnknownKey(key, "printers");
        }
        // '1'..'3' become 0..2, the index into both printers and printerOutputs.
        const auto port = static_cast<std::size_t>(key[3] - '1');
        const std::string what = key.substr(4);
        if (what == "_file" || what == "_command")
            return ParsePrinterOutput(key, what == "_file", value, port);
        if (!what.empty())
            return UnknownKey(key, "printers");
        std::string v = Lower(value);
        PrinterState state;
        if (v == "ready")
            state = PrinterState::Ready;
        else if (v == "offline")
            state = PrinterState::Offline;
        else if (v == "paper")
            state = PrinterState::PaperOut;
        else
            return Fail(key + " must be ready, offline or paper, not '" + value + "'");
        result_.profile.printers[port] = state;
    }

    // "lptN_file" or "lptN_command"; a port has one of them at most.
    void ParsePrinterOutput(const std::string& key, bool file, const std::string& value,
                            std::size_t port) {
        PrinterOutput& out = result_.profile.printerOutputs[port];
        // Only the other kind of output conflicts; the same key given again replaces the earlier
        // value.
        if (file ? !out.command.empty() : !out.file.empty()) {
            return Fail(key.substr(0, 4) + " has both a file and a command");
        }
        if (file) {
            if (value.empty())
                return Fail(key + " has no file name");
            out.file = HostDir(value);
            return;
        }
        // Clears the words of an earlier line, which would otherwise stay in front of the new
        // ones.
        out.command.clear();
        std::string word;
        bool quoted = false, inWord = false;
        for (char c : value) {
            if (c == '"') {
                quoted = !quoted;
                // A quote starts a word even if nothing is inside, so "" gives an empty argument.
                // Quotes may also open within a word: a"b c"d is the one word ab cd.
                inWord = true;
            } else if ((c == ' ' || c == '\t') && !quoted) {
                if (inWord)
                    out.command.push_back(word);
                word.clear();
                inWord = false;
            } else {
                word += c;
                inWord = true;
            }
        }
        if (quoted)
            return Fail(key + " has an unclosed quote");
        // The last word has no blank after it and is added here.
        if (inWord)
            out.command.push_back(word);
        if (out.command.empty())
            return Fail(key + " names no program");
        // No shell expands the command, so "~/" is replaced here, for the program only; arguments
        // are passed on as written.
        if (out.command[0].rfind("~/", 0) == 0)
            out.command[0] = (HostPath(home_) / out.command[0].substr(2)).string();
    }

    void ParseFloppy(const std::string& key, const std::string& value) {
        // Keys such as "a_bad" describe the disk in the drive, while a bare "a" or "b" sets the
        // type of the drive.
        if (key.size() > 2 && key[1] == '_')
            return ParseFloppyDisk(key, value);
        auto letter = ParseLetter(key);
        if (!letter || *letter > 'B')
            return UnknownKey(key, "floppy");
        int kb = 0;
        if (Lower(value) != "none") {
            auto n = ParseInt(value);
            if (!n || !ValidFloppyKb(*n)) {
                return Fail("floppy drive type must be 360, 720, 1200, 1440, 2880 or none, not '" +
                            value + "'");
            }
            kb = static_cast<int>(*n);
        }
        // Set for "none" as well, so that Finish does not replace an explicit 0 by the size of the
        // image.
        floppySet_[static_cast<std::size_t>(*letter - 'A')] = true;
        result_.profile.floppyTypesKb[static_cast<std::size_t>(*letter - 'A')] = kb;
    }

    // "a_images", "a_disk", "a_protect", "a_unformatted", "a_bad" (keys arrive lower-cased).
    void ParseFloppyDisk(const std::string& key, const std::string& value) {
        auto letter = ParseLetter(key.substr(0, 1));
        if (!letter || *letter > 'B')
            return UnknownKey(key, "floppy");
        FloppySettings& f = result_.profile.floppy[static_cast<std::size_t>(*letter - 'A')];
        std::string what = key.substr(2);
        std::vector<std::string> words;
        for (std::size_t at = 0; at < value.size();) {
            // Blanks, tabs and commas all separate, and a run of them yields no empty words. An
            // image name that contains one of them therefore comes apart.
            std::size_t end = value.find_first_of(" \t,", at);
            if (end == std::string::npos)
                end = value.size();
            if (end > at)
                words.push_back(value.substr(at, end - at));
            at = end + 1;
        }
        if (what == "images") {
            f.moreImages.clear();
            for (const std::string& w : words) f.moreImages.push_back(HostDir(w));
            return;
        }
        if (what == "bad") {
            f.badSectors.clear();
            for (const std::string& w : words) {
                std::size_t dash = w.find('-');
                auto from = ParseInt(w.substr(0, dash));
                // A single number is a range of one, so "100 300-301" gives 100, 300 and 301. With
                // "-5" the part before the dash is empty and the word is refused.
                auto to = dash == std::string::npos ? from : ParseInt(w.substr(dash + 1));
                if (!from || !to || *from < 0 || *to < *from || *to >= 5760) {
                    return Fail("bad sectors must be sector numbers 0..5759 or ranges of them, "
                                "not '" + w + "'");
                }
                for (long long s = *from; s <= *to; ++s)
                    f.badSectors.push_back(static_cast<uint32_t>(s));
            }
            // Ranges may overlap or come in any order; sorting brings equal numbers together,
            // which unique needs in order to remove them.
            std::sort(f.badSectors.begin(), f.badSectors.end());
            f.badSectors.erase(std::unique(f.badSectors.begin(), f.badSectors.end()),
                               f.badSectors.end());
            return;
        }
        bool* flag = what == "disk"          ? &f.noDisk
                     : what == "protect"     ? &f.writeProtected
                     : what == "unformatted" ? &f.unformatted
                                             : nullptr;
        if (!flag)
            return UnknownKey(key, "floppy");
        auto b = ParseBool(value);
        if (!b)
            return Fail(key + " must be yes or no, not '" + value + "'");
        *flag = what == "disk" ? !*b : *b;
    }

    // Checks what depends on several lines and derives the floppy types left open. Run calls it
    // only when every line parsed without an error.
    void Finish() {
        MachineProfile& p = result_.profile;
        for (std::size_t i = 0; i < p.drives.size(); ++i) {
            const DriveSpec& d = p.drives[i];
            if (d.kind != DriveSpec::Kind::SameAs)
                continue;
            const DriveSpec& target = p.Drive(d.sameAs);
            std::string self(1, static_cast<char>('A' + i));
            // An alias must lead straight to a host or image drive, so that following it takes one
            // step and can never run in a circle.
            if (d.sameAs == 'A' + static_cast<int>(i) || target.kind == DriveSpec::Kind::None ||
                target.kind == DriveSpec::Kind::SameAs) {
                return Fail("drive " + self + ": names drive " + std::string(1, d.sameAs) +
                                ": which is no drive of its own",
                            d.line > 0 ? d.line : target.line);
            }
        }
        if (p.Drive(p.bootDrive).kind == DriveSpec::Kind::None) {
            // Without a boot line the default C: was used, so the line that removed that drive is
            // to blame.
            return Fail(std::string("boot drive ") + p.bootDrive + ": does not exist",
                        bootLine_ > 0 ? bootLine_ : p.Drive(p.bootDrive).line);
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (floppySet_[i])
                continue;
            const DriveSpec& d = p.drives[i];
            // The type follows the image size: "A = image:720:x.img" gives 720. A host directory
            // or an alias, like B: by default, means no physical drive.
            p.floppyTypesKb[i] = d.kind == DriveSpec::Kind::Image ? d.imageKb : 0;
        }
    }

    std::string fileName_;
    std::string home_;
    ProfileResult result_;
    Section section_ = Section::None;
    int lineNo_ = 0;
    int bootLine_ = 0;
    std::array<bool, 2> floppySet_{false, false};
};

}  // namespace

ProfileResult ParseMachineProfile(std::string_view text, std::string_view fileName,
                                  const HostPath& stateDir, const std::string& home) {
    return Parser(fileName, stateDir, home).Run(text);
}

}  // namespace kx
