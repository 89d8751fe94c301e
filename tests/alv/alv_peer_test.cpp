// ALV run headless on archives made by the real tools (zip, arj, jlha, arc; RAR.EXE for RAR):
// the entries, method names and totals it shows are checked against each tool's own listing
// (unzip -Z, arj l, lhasa -v, arc v, unrar v). The hand-built ZOO and LBR fixtures of the
// archive tests are checked against lsar, the others against the members they were built from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>

#include "tests/alv/alv_harness.h"
#include "tests/archive/fixture_builder.h"
#include "tests/archive/test_support.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::AlvPc;
using test::ShownEntry;
using test::ShownListing;
using testing::HaveTool;
using testing::RunTool;
using testing::RunToolOutput;

// 2024-05-17 10:20:30 UTC and 2005-03-04 05:06:08 UTC: even seconds, so DOS times keep them.
constexpr std::time_t SourceTime = 1715941230;
constexpr std::time_t OldSourceTime = 1109912768;

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string FilePartOf(const std::string& name) {
    std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// What a peer's listing says about one member, and how ALV must show it.
struct PeerEntry {
    std::string name;  // the stored name
    long long orig = 0;
    long long packed = -1;  // -1: the peer does not say, or it counts differently
    std::string method;     // ALV's method name
    std::string date;       // "dd.mm. yy", empty when the peer does not show the year
};

// Compares ALV's listing with a peer's entries: same order, names (file part, upper-cased,
// cut to 12), sizes, methods and dates, and the totals line.
void ExpectListing(const ShownListing& shown, const std::vector<PeerEntry>& peer,
                   const fs::path& archive) {
    ASSERT_EQ(shown.entries.size(), peer.size()) << archive;
    long long orig = 0;
    for (std::size_t i = 0; i < peer.size(); ++i) {
        const ShownEntry& s = shown.entries[i];
        const PeerEntry& p = peer[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(Upper(s.name), Upper(FilePartOf(p.name)).substr(0, 12));
        EXPECT_EQ(s.orig, p.orig);
        if (p.packed >= 0) {
            EXPECT_EQ(s.packed, p.packed);
            long long rate = p.orig == 0 ? 0 : 100 - p.packed * 100 / p.orig;
            EXPECT_EQ(s.rate, rate);
        }
        EXPECT_EQ(s.method, p.method);
        if (!p.date.empty()) {
            EXPECT_EQ(s.date, p.date);
        }
        orig += p.orig;
    }
    ASSERT_EQ(shown.totals.size(), 3u);
    auto size = static_cast<long long>(fs::file_size(archive));
    EXPECT_EQ(shown.totals[0], orig);
    EXPECT_EQ(shown.totals[1], size);
    EXPECT_EQ(shown.totals[2], orig == 0 ? 0 : 100 - size * 100 / orig);
}

std::string DateOf(int day, int month, int twoDigitYear) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d.%2d. %02d", day, month, twoDigitYear);
    return buf;
}

int MonthOf(const std::string& name) {
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (name == Months[i])
            return i + 1;
    return 0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

class AlvPeers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The tools show local times; ALV reads Unix times with the zone XX = UTC0.
        setenv("TZ", "UTC", 1);
        tzset();
        pc_ = new AlvPc();
        sources_ = new fs::path(pc_->Root() / "SRC");
        const fs::path& d = *sources_;
        fs::create_directories(d / "sub");
        Put(d / "a.txt", "hello world hello world\n", SourceTime);
        Put(d / "sub/num.txt", Numbers(), SourceTime);
        Put(d / "rep.txt", std::string(4000, 'a'), SourceTime);
        Put(d / "rnd.bin", Noise(3000), SourceTime);
        Put(d / "old.txt", Numbers().substr(0, 500), OldSourceTime);
    }
    static void TearDownTestSuite() {
        delete sources_;
        delete pc_;
    }

    static void Put(const fs::path& file, const std::string& bytes, std::time_t when) {
        testing::WriteFile(file, bytes);
        timespec times[2] = {{when, 0}, {when, 0}};
        utimensat(AT_FDCWD, file.c_str(), times, 0);
    }
    static std::string Numbers() {
        std::string out;
        for (int i = 1; i <= 2000; ++i) out += std::to_string(i) + "\n";
        return out;
    }
    static std::string Noise(std::size_t n) {
        uint32_t state = 7;
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            out.push_back(static_cast<char>(state >> 24));
        }
        return out;
    }
    // Runs a tool in the sources folder; the archive goes to the work folder by its path.
    static void Make(const std::vector<std::string>& argv) {
        ASSERT_EQ(RunTool(*sources_, argv), 0) << argv[0];
    }
    // ALV on one archive in its work folder; the listing at the end prompt.
    static ShownListing Show(const fs::path& archive) {
        auto run = pc_->Alv({archive.filename().string()}, "Enter", archive.parent_path());
        EXPECT_EQ(run.exitCode, 0) << run.out;
        auto listings = test::ListingsOf(run);
        EXPECT_EQ(listings.size(), 1u)
            << (run.screens.empty() ? run.out : test::TextOf(run.screens[0]));
        return listings.empty() ? ShownListing{} : listings[0];
    }

    static AlvPc* pc_;
    static fs::path* sources_;
};

AlvPc* AlvPeers::pc_ = nullptr;
fs::path* AlvPeers::sources_ = nullptr;

// unzip -Z -l: "-rw-r--r--  3.0 unx  24 tx  24 stor 24-May-17 10:20 a.txt".
std::vector<PeerEntry> ZipinfoEntries(const std::string& listing, std::vector<std::string>& dirs) {
    std::vector<PeerEntry> out;
    std::regex line(
        R"(^\S{10}\s+\S+\s+\S+\s+(\d+)\s+\S\S\s+(\d+)\s+(\S+)\s+(\d\d)-(\w{3})-(\d\d)\s+\d\d:\d\d\s+(.+)$)");
    for (const std::string& l : Lines(listing)) {
        std::smatch m;
        if (!std::regex_match(l, m, line))
            continue;
        std::string name = m[7];
        if (name.back() == '/') {
            dirs.push_back(Upper(name.substr(0, name.size() - 1)));
            continue;
        }
        std::string method = m[3] == "stor"                    ? "Stored"
                             : m[3].str().rfind("def", 0) == 0 ? "Deflated"
                                                               : m[3].str();
        out.push_back({name, std::stoll(m[1]), std::stoll(m[2]), method,
                       DateOf(std::stoi(m[6]), MonthOf(m[5]), std::stoi(m[4]))});
    }
    return out;
}

TEST_F(AlvPeers, ZipEntriesOnceAsZipinfoListsThem) {
    if (!HaveTool("zip") || !HaveTool("unzip"))
        GTEST_SKIP() << "needs zip and unzip";
    fs::path archive = pc_->WorkDir("zip") / "Z.ZIP";
    Make({"zip", "-q", "-r", archive.string(), "a.txt", "sub", "rep.txt", "rnd.bin", "old.txt"});
    std::vector<std::string> dirs;
    auto peer =
        ZipinfoEntries(RunToolOutput(*sources_, {"unzip", "-Z", "-l", archive.string()}), dirs);
    ASSERT_EQ(peer.size(), 5u);
    ShownListing shown = Show(archive);
    EXPECT_EQ(shown.title, "Z.ZIP");
    // The central directory repeats every member; ALV shows each once.
    ExpectListing(shown, peer, archive);
    EXPECT_EQ(shown.pathOnly, dirs);
    // 2005 shows as "05", not as 105.
    EXPECT_EQ(shown.entries.back().date, " 4. 3. 05");
}

// arj l: "a.txt   6   6 1.000 26-12-23 17:19:54 -rw-r--r-- ---   0"; the method digit stands
// under the M of the BPMGS heading.
std::vector<PeerEntry> ArjEntries(const std::string& listing) {
    std::vector<PeerEntry> out;
    std::size_t methodColumn = std::string::npos;
    bool inEntries = false;
    std::regex line(
        R"(^(\S+)\s+(\d+)\s+(\d+)\s+\d+\.\d{3}\s+(\d\d)-(\d\d)-(\d\d) \d\d:\d\d:\d\d.*$)");
    for (const std::string& l : Lines(listing)) {
        if (l.rfind("Filename", 0) == 0) {
            std::size_t at = l.find("BPMGS");
            methodColumn = at == std::string::npos ? at : at + 2;
            continue;
        }
        if (l.rfind("------------", 0) == 0) {
            inEntries = !inEntries;
            continue;
        }
        std::smatch m;
        if (!inEntries || !std::regex_match(l, m, line) || methodColumn >= l.size())
            continue;
        char digit = l[methodColumn];
        std::string method = digit == '0' ? "Stored" : std::string("ARJ-") + digit;
        out.push_back({m[1], std::stoll(m[2]), std::stoll(m[3]), method,
                       DateOf(std::stoi(m[6]), std::stoi(m[5]), std::stoi(m[4]))});
    }
    return out;
}

TEST_F(AlvPeers, ArjOfTodayListsThroughArjExe) {
    if (!HaveTool("arj"))
        GTEST_SKIP() << "needs arj";
    if (test::BuiltProgram("ARJ.EXE").empty())
        GTEST_SKIP() << "needs ARJ.EXE (outside/arj)";
    fs::path archive = pc_->WorkDir("arj") / "A.ARJ";
    Make({"arj", "a", "-y", archive.string(), "a.txt", "sub/num.txt", "rep.txt", "rnd.bin",
          "old.txt"});
    auto peer = ArjEntries(RunToolOutput(*sources_, {"arj", "l", archive.string()}));
    ASSERT_EQ(peer.size(), 5u);
    ExpectListing(Show(archive), peer, archive);
    // The list file is gone again.
    EXPECT_FALSE(fs::exists(pc_->Root() / "TMP/KXLST.$$$"));
}

// Older ARJ versions kept the two main-header fields at 16 and 20 equal; such an archive is
// read natively, from its first file on. Made here from a DOS-host archive of today's arj by
// clearing both fields, as those versions left them (arj itself then refuses the header CRC,
// so its listing is taken from the archive before the change).
TEST_F(AlvPeers, ArjWithEqualMainFieldsReadsNatively) {
    if (!HaveTool("arj"))
        GTEST_SKIP() << "needs arj";
    // A program folder without ARJ.EXE: the listing can only come from the native reader.
    AlvPc noArj(/*withArj=*/false, /*withRar=*/false);
    fs::path archive = noArj.WorkDir("arj") / "N.ARJ";
    Make({"arj", "a", "-2d", "-y", archive.string(), "a.txt", "sub/num.txt", "rep.txt", "rnd.bin"});
    auto peer = ArjEntries(RunToolOutput(*sources_, {"arj", "l", archive.string()}));
    ASSERT_EQ(peer.size(), 4u);
    std::vector<uint8_t> bytes = testing::ReadFileBytes(archive);
    ASSERT_GT(bytes.size(), 24u);
    std::fill(bytes.begin() + 16, bytes.begin() + 24, 0);
    testing::WriteFile(archive, bytes);

    auto run = noArj.Alv({"N.ARJ"}, "Enter", archive.parent_path());
    auto listings = test::ListingsOf(run);
    ASSERT_EQ(listings.size(), 1u) << test::TextOf(run.screens.at(0));
    // No main header line in front: the first line is the first file.
    ExpectListing(listings[0], peer, archive);

    // Unchanged, the archive needs ARJ.EXE, which this program folder lacks.
    Make({"arj", "a", "-2d", "-y", (archive.parent_path() / "M.ARJ").string(), "a.txt"});
    auto refused = noArj.Alv({"M.ARJ"}, "Enter", archive.parent_path());
    EXPECT_TRUE(test::AnyScreenHas(refused, "M.ARJ : keine bekannte Archiv-Datei !"));
}

// The method codes the LZH reader gives: -lh0- .. -lh5- and -lz4-/-lz5-, any other -lh?-
// as "LZS -lz?-".
std::string LzhMethodName(const std::string& m) {
    static const std::map<std::string, std::string> Names = {
        {"-lh0-", "Stored"},    {"-lh1-", "LZHuffman"}, {"-lh2-", "LZH -lh2-"},
        {"-lh3-", "LZH -lh3-"}, {"-lh4-", "LZH -lh4-"}, {"-lh5-", "LZH -lh5-"},
        {"-lz4-", "LZS -lz4-"}, {"-lz5-", "LZS -lz5-"}, {"-lzs-", "LZS -lz?-"}};
    auto it = Names.find(m);
    return it == Names.end() ? "LZS -lz?-" : it->second;
}

// lhasa -v: "[generic]  6  6 100.0% -lh0- 5a34 Dec 23 17:19 a.txt" (packed before size).
std::vector<PeerEntry> LhasaEntries(const std::string& listing, bool packedCounts) {
    std::vector<PeerEntry> out;
    std::regex line(
        R"(^.*?\s(\d+)\s+(\d+)\s+[\d.]+%\s+(-\w\w\w-)\s+[0-9a-f]{4}\s+\w{3}\s+\d+\s+[\d:]+\s+(.+)$)");
    for (const std::string& l : Lines(listing)) {
        std::smatch m;
        if (std::regex_match(l, m, line)) {
            out.push_back({m[4], std::stoll(m[2]), packedCounts ? std::stoll(m[1]) : -1,
                           LzhMethodName(m[3]), ""});
        }
    }
    return out;
}

TEST_F(AlvPeers, LzhHeaderLevelsAndMethodsAsLhasaListsThem) {
    if (!HaveTool("jlha") || !HaveTool("lhasa"))
        GTEST_SKIP() << "needs jlha (jlha-utils) and lhasa";
    fs::path work = pc_->WorkDir("lzh");
    // jlha's command letters: a, the header level, o and the method (5 .. 7; none = -lh5-),
    // z stores.
    struct Case {
        const char* archive;
        const char* command;
    };
    for (Case c : {Case{"L0.LZH", "a0"}, Case{"L1.LZH", "a1o6"}, Case{"L2.LZH", "a2o7"},
                   Case{"LS.LZH", "a2z"}}) {
        SCOPED_TRACE(c.archive);
        fs::path archive = work / c.archive;
        Make({"jlha", c.command, archive.string(), "a.txt", "rep.txt", "rnd.bin", "old.txt"});
        // Level 1 stores the extended headers inside the packed size, and ALV shows the field
        // as it stands; lhasa gives the data alone.
        bool packedCounts = std::string(c.archive) != "L1.LZH";
        auto peer = LhasaEntries(RunToolOutput(work, {"lhasa", "-v", c.archive}), packedCounts);
        ASSERT_EQ(peer.size(), 4u);
        ShownListing shown = Show(archive);
        ExpectListing(shown, peer, archive);
    }
}

// arc v: "a.txt  24  --  0%  24  17 May 24  10:20a  5a34".
std::vector<PeerEntry> ArcEntries(const std::string& listing) {
    std::vector<PeerEntry> out;
    std::regex line(R"(^(\S+)\s+(\d+)\s+(\S+)\s+\d+%\s+(\d+)\s+(\d+) (\w{3}) (\d\d)\s+.*$)");
    for (const std::string& l : Lines(listing)) {
        std::smatch m;
        if (std::regex_match(l, m, line)) {
            out.push_back({m[1], std::stoll(m[2]), std::stoll(m[4]),
                           m[3] == "--" ? "Stored" : m[3].str(),
                           DateOf(std::stoi(m[5]), MonthOf(m[6]), std::stoi(m[7]))});
        }
    }
    return out;
}

TEST_F(AlvPeers, ArcMethodsAsArcListsThem) {
    if (!HaveTool("arc"))
        GTEST_SKIP() << "needs arc";
    fs::path archive = pc_->WorkDir("arc") / "C.ARC";
    Make({"arc", "a", archive.string(), "a.txt", "rep.txt", "rnd.bin", "old.txt"});
    auto peer = ArcEntries(RunToolOutput(*sources_, {"arc", "v", archive.string()}));
    ASSERT_EQ(peer.size(), 4u);
    ExpectListing(Show(archive), peer, archive);
}

// unrar v: "    ..A....   24   24 100%  2024-05-17 10:20  D1A2B3C4  a.txt".
std::vector<PeerEntry> UnrarEntries(const std::string& listing) {
    std::vector<PeerEntry> out;
    std::regex line(
        R"(^\s*\*?\s*\S+\s+(\d+)\s+(\d+)\s+\d+%\s+(\d{4})-(\d\d)-(\d\d)\s+\d\d:\d\d\s+[0-9A-F]{8}\s+(.+)$)");
    for (const std::string& l : Lines(listing)) {
        std::smatch m;
        if (std::regex_match(l, m, line)) {
            out.push_back({m[6], std::stoll(m[1]), std::stoll(m[2]), "",
                           DateOf(std::stoi(m[5]), std::stoi(m[4]), std::stoi(m[3]) % 100)});
        }
    }
    return out;
}

TEST_F(AlvPeers, RarListsThroughRarExe) {
    std::string rarExe = test::BuiltProgram("RAR.EXE");
    if (rarExe.empty())
        GTEST_SKIP() << "needs RAR.EXE (outside/rar)";
    if (!HaveTool("unrar"))
        GTEST_SKIP() << "needs unrar";
    fs::path archive = pc_->WorkDir("rar") / "R.RAR";
    auto made = pc_->DosProgram(
        rarExe, {"a", "-m0", "C:\\WORK\\RAR\\R.RAR", "a.txt", "rep.txt", "old.txt"}, *sources_);
    ASSERT_EQ(made.exitCode, 0) << made.out;
    auto peer = UnrarEntries(RunToolOutput(*sources_, {"unrar", "v", archive.string()}));
    ASSERT_EQ(peer.size(), 3u) << RunToolOutput(*sources_, {"unrar", "v", archive.string()});
    // Stored with -m0; the list says so with the method digit 0.
    for (PeerEntry& p : peer) p.method = "Stored";
    ExpectListing(Show(archive), peer, archive);
    EXPECT_FALSE(fs::exists(pc_->Root() / "TMP/KXLST.$$$"));
}

TEST_F(AlvPeers, AListFileThatCannotBeMadeIsAnErrorNotAnEmptyArchive) {
    std::string rarExe = test::BuiltProgram("RAR.EXE");
    if (rarExe.empty())
        GTEST_SKIP() << "needs RAR.EXE (outside/rar)";
    pc_->WorkDir("rar");
    auto made = pc_->DosProgram(rarExe, {"a", "C:\\WORK\\RAR\\R.RAR", "a.txt"}, *sources_);
    ASSERT_EQ(made.exitCode, 0) << made.out;
    // Something that is no plain file stands at the list file's name.
    fs::create_directories(pc_->Root() / "TMP/KXLST.$$$");
    auto run = pc_->Alv({"C:\\WORK\\RAR\\R.RAR"}, "Enter");
    ASSERT_FALSE(run.screens.empty()) << run.out;
    std::string all;
    for (const auto& screen : run.screens)
        for (const std::string& row : screen) all += row + "\n";
    EXPECT_NE(all.find("KXLST.$$$ - Dateizugriff verweigert"), std::string::npos) << all;
    EXPECT_EQ(all.find("Dateiname:"), std::string::npos) << "no listing window, empty or not";
}

// Fixtures for the formats no Debian tool writes, built from the published layouts: README.TXT
// (15 bytes) and DATA.BIN (300 bytes), in each format's own way.
TEST_F(AlvPeers, HandBuiltFormatsShowTheirMembers) {
    fs::path work = pc_->WorkDir("fixtures");
    fixtures::WriteAllFixtures(work.string());
    struct Case {
        const char* archive;
        std::vector<std::string> names;
        std::vector<std::string> methods;
    };
    const std::vector<Case> cases = {
        {"T.ARC", {"README.TXT", "DATA.BIN"}, {"Stored", "Stored"}},
        // The first PAK extension record has neither name nor path and ends the entries.
        {"T.PAK", {"README.TXT"}, {"Distilled"}},
        {"T.ZOO", {"README.TEXT", "DATA.BIN"}, {"Stored", "Stored"}},
        {"T.ARJ", {"README.TXT", "DATA.BIN"}, {"Stored", "ARJ-1"}},
        {"T.HYP", {"README.TXT", "DATA.BIN"}, {"Stored", "Hypered"}},
        {"T.DWC", {"README.TXT", "DATA.BIN"}, {"Stored", "DWC crunched"}},
        {"T.MD", {"README.TXT", "DATA.BIN"}, {"Stored", "MD LZW13"}},
        {"T.LBR", {"README.TXT", "DATA.BIN"}, {"Stored", "Stored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        ShownListing shown = Show(work / c.archive);
        std::vector<std::string> names, methods;
        long long orig = 0;
        // The LBR directory's own slot is not shown.
        for (const ShownEntry& e : shown.entries) {
            names.push_back(e.name);
            methods.push_back(e.method);
            orig += e.orig;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(methods, c.methods);
        EXPECT_EQ(orig, c.names.size() == 2 ? 315 : 15);
    }
}

TEST_F(AlvPeers, HandBuiltZooAndLbrAsLsarListsThem) {
    if (!HaveTool("lsar"))
        GTEST_SKIP() << "needs lsar (unar)";
    fs::path work = pc_->WorkDir("lsar");
    fixtures::WriteAllFixtures(work.string());
    for (const char* name : {"T.ZOO", "T.LBR"}) {
        SCOPED_TRACE(name);
        std::string listing = Upper(RunToolOutput(work, {"lsar", "-l", name}));
        ShownListing shown = Show(work / name);
        int members = 0;
        for (const ShownEntry& e : shown.entries) {
            ++members;
            EXPECT_NE(listing.find(e.name), std::string::npos) << e.name << "\n" << listing;
            EXPECT_NE(listing.find(" " + std::to_string(e.orig) + " "), std::string::npos)
                << e.name << "\n"
                << listing;
        }
        // lsar numbers its entries from 0.
        EXPECT_NE(listing.find(std::to_string(members - 1) + ". "), std::string::npos);
        EXPECT_EQ(listing.find(std::to_string(members) + ". "), std::string::npos);
    }
}

}  // namespace
}  // namespace kx
