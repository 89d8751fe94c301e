// The scratch PC for ALV runs and the reading of its listing screens.
#include "tests/alv/alv_harness.h"

#include <algorithm>
#include <regex>

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// The screen cells of a dumped row: one code point each.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.size();) {
        auto lead = static_cast<unsigned char>(row[i]);
        std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        cells.push_back(row.substr(i, n));
        i += n;
    }
    return cells;
}

std::string Join(const std::vector<std::string>& cells, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count && i < cells.size(); ++i) out += cells[i];
    return out;
}

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string WithoutBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

void LinkOrCopy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec)
        fs::copy_file(from, to);
}

constexpr std::size_t AreaColumn = 4;  // column 5, 0-based
constexpr std::size_t AreaWidth = 72;

}  // namespace

std::string BuiltProgram(const std::string& dosName) {
    fs::path p = fs::path(BuildDir()) / "pc/KOLLIX" / dosName;
    return fs::exists(p) ? p.string() : std::string();
}

AlvPc::AlvPc(bool withArj, bool withRar) {
    fs::path programs = Root() / "KOLLIX";
    for (const char* d : {"KOLLIX", "TMP", "WORK"}) fs::create_directories(Root() / d);
    std::vector<std::string> wanted = {"ALV.EXE", "COMMAND.COM"};
    if (withArj)
        wanted.emplace_back("ARJ.EXE");
    if (withRar)
        wanted.emplace_back("RAR.EXE");
    for (const std::string& name : wanted) {
        std::string built = BuiltProgram(name);
        if (!built.empty())
            LinkOrCopy(built, programs / name);
    }
}

fs::path AlvPc::WorkDir(const std::string& name) const {
    fs::path p = Root() / "WORK" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

fs::path AlvPc::WriteProfile() {
    fs::path profile = fs::path(dir_.path()) / "pc.ini";
    WriteFile(profile, "[pc]\n" + pcSection_ + "[drives]\nC = " + Root().string() +
                           "\n[env]\nTMPARC = C:\\TMP\nXX = UTC0\n");
    return profile;
}

ProgramRun AlvPc::DosProgram(const std::string& program, const std::vector<std::string>& args,
                             const fs::path& cwd) {
    fs::path profile = WriteProfile();
    return RunProgram(program, args,
                      {{"KOLLIX_MACHINE", profile.string()},
                       {"XDG_STATE_HOME", (fs::path(dir_.path()) / "state").string()},
                       {"KX_DOS_TAIL", std::nullopt},
                       {"KX_DOS_ENV", std::nullopt}},
                      true, 60, cwd.string());
}

AlvPc::Run AlvPc::Alv(const std::vector<std::string>& args, const std::string& keys,
                      const fs::path& cwd) {
    fs::path profile = WriteProfile();
    fs::path dump = fs::path(dir_.path()) / "dump.txt";
    fs::remove(dump);
    std::map<std::string, std::optional<std::string>> env = {
        {"KX_SCREEN", "headless"},
        {"KX_KEYS", keys},
        {"KX_DUMP", dump.string()},
        {"KOLLIX_MACHINE", profile.string()},
        {"XDG_STATE_HOME", (fs::path(dir_.path()) / "state").string()},
        {"KX_DOS_TAIL", std::nullopt},
        {"KX_DOS_ENV", std::nullopt},
        {"KX_CLOCK", std::nullopt}};
    auto run = RunProgram((Root() / "KOLLIX/ALV.EXE").string(), args, env, true, 60,
                          (cwd.empty() ? Root() / "WORK" : cwd).string());
    Run result;
    result.exitCode = run.exitCode;
    result.out = run.out;
    result.screens = ReadDumpScreens(dump.string());
    return result;
}

std::optional<ShownListing> ListingOn(const Screen& screen) {
    if (screen.size() < 25 ||
        screen[23].find("Bitte Taste drücken (F10 = Abbruch)...") == std::string::npos ||
        screen[2].find("Dateiname:") == std::string::npos) {
        return std::nullopt;
    }
    ShownListing listing;
    std::string title = screen[1];
    for (const char* frame : {"─", "┌", "┐", "═", "╔", "╗"}) {
        for (std::size_t at; (at = title.find(frame)) != std::string::npos;)
            title.erase(at, std::string(frame).size());
    }
    listing.title = Trim(title);
    for (int row = 4; row <= 21; ++row) {
        auto cells = Cells(screen[static_cast<std::size_t>(row)]);
        std::string area = Join(cells, AreaColumn, AreaWidth);
        if (Trim(area).empty())
            continue;
        if (Join(cells, AreaColumn + 53, 1) != "%" || Join(cells, AreaColumn + 18, 1) != ".") {
            listing.pathOnly.push_back(Trim(area));
            continue;
        }
        ShownEntry e;
        e.name = WithoutBlanks(Join(cells, AreaColumn, 13));
        e.date = Join(cells, AreaColumn + 16, 9);
        e.orig = std::stoll(Join(cells, AreaColumn + 25, 10));
        e.packed = std::stoll(Join(cells, AreaColumn + 35, 10));
        e.rate = std::stoll(Join(cells, AreaColumn + 45, 8));
        e.method = Trim(Join(cells, AreaColumn + 54, 17));
        listing.entries.push_back(e);
    }
    std::regex number(R"(-?\d+)");
    const std::string& totals = screen[22];
    for (auto it = std::sregex_iterator(totals.begin(), totals.end(), number);
         it != std::sregex_iterator(); ++it) {
        listing.totals.push_back(std::stoll(it->str()));
    }
    return listing;
}

std::vector<ShownListing> ListingsOf(const AlvPc::Run& run) {
    std::vector<ShownListing> out;
    for (const Screen& s : run.screens) {
        if (auto l = ListingOn(s))
            out.push_back(*l);
    }
    return out;
}

std::string TextOf(const Screen& screen) {
    std::string out;
    for (const std::string& row : screen) out += row + "\n";
    return out;
}

bool AnyScreenHas(const AlvPc::Run& run, const std::string& text) {
    return ScreensWith(run, text) > 0;
}

int ScreensWith(const AlvPc::Run& run, const std::string& text) {
    int n = 0;
    for (const Screen& s : run.screens) n += TextOf(s).find(text) != std::string::npos ? 1 : 0;
    return n;
}

}  // namespace kx::test
