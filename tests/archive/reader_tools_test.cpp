// The readers on archives made by the real tools (zip, arj, jlha, arc): entries, methods,
// dates and totals checked against what the tools' own listings say. Archives are made at
// test time in a temporary folder; a test whose tool is missing is skipped and names it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <regex>
#include <sstream>

#include "archive/archive_kind.h"
#include "archive/archive_reader.h"
#include "tests/archive/fixture_builder.h"
#include "tests/archive/test_support.h"

namespace kx {
namespace {

using testing::Dos;
using testing::HaveTool;
using testing::ReadAll;
using testing::RunTool;
using testing::RunToolOutput;
using testing::TempDir;
using testing::WriteFile;

// 2024-05-17 10:20:30 UTC: an even second, so DOS times keep it exactly.
constexpr std::time_t SourceTime = 1715941230;

std::string WordText(size_t words) {
    static const char* const Words[] = {"alpha",  "beta",   "gamma",  "delta", "archive",
                                        "header", "method", "packed", "size",  "entry"};
    uint32_t state = 2;
    std::string out;
    for (size_t i = 0; i < words; ++i) {
        state = state * 1103515245u + 12345u;
        out += Words[(state >> 16) % 10];
        out += ' ';
    }
    return out;
}

std::string NoiseBytes(size_t n) {
    uint32_t state = 7;
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        out.push_back(static_cast<char>(state >> 24));
    }
    return out;
}

std::string Numbers() {
    std::string out;
    for (int i = 1; i <= 2000; ++i) out += std::to_string(i) + "\n";
    return out;
}

uint32_t DosOf(const std::tm& t) {
    return Dos(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}
uint32_t LocalDos(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return DosOf(tm);
}
uint32_t UtcDos(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return DosOf(tm);
}

// Sources shared by every archive of this file: small text, a deep file, highly repetitive,
// skewed and incompressible data, so that arc picks each of its methods.
class ToolArchives : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        const auto& d = dir_->path();
        WriteFile(d / "a.txt", std::string("hello world hello world\n"));
        WriteFile(d / "sub/b.dat", std::string("x"));
        WriteFile(d / "sub/deep/num.txt", Numbers());
        WriteFile(d / "rep.txt", std::string(96, 'a'));
        WriteFile(d / "words.txt", WordText(6000));
        WriteFile(d / "rnd.bin", NoiseBytes(3000));
        std::string skew;
        uint32_t state = 1;
        for (int i = 0; i < 4000; ++i) {
            state = state * 1103515245u + 12345u;
            skew.push_back("aaaaaaaaaaaaaaaabbbbbbbbccccdde"[(state >> 16) % 31]);
        }
        WriteFile(d / "skew.txt", skew);
        for (const char* f : {"a.txt", "sub/b.dat", "sub/deep/num.txt", "rep.txt", "words.txt",
                              "rnd.bin", "skew.txt"}) {
            timespec times[2] = {{SourceTime, 0}, {SourceTime, 0}};
            utimensat(AT_FDCWD, (d / f).c_str(), times, 0);
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string Path(const std::string& name) { return *dir_ / name; }
    static int Make(std::vector<std::string> argv) { return RunTool(dir_->path(), argv); }
    static std::string Listing(std::vector<std::string> argv) {
        return RunToolOutput(dir_->path(), argv);
    }

    // Opens with the options ALV and KOLLIX use.
    std::vector<ArchiveEntry> OpenAndRead(const std::string& name, ReaderKind expected) {
        reader_.Options.DeepScan = true;
        reader_.Options.AnyExtension = true;
        reader_.Zone = {0, false};
        EXPECT_TRUE(OpenArchive(reader_, Path(name))) << name;
        EXPECT_EQ(reader_.Kind, expected) << name;
        auto entries = ReadAll(reader_);
        CloseArchive(reader_);
        return entries;
    }

    static TempDir* dir_;
    HostArchiveFileSystem fs_;
    ArchiveReader reader_{fs_};
};

TempDir* ToolArchives::dir_ = nullptr;

// "N files, X bytes uncompressed, Y bytes compressed" and the like: the numbers in order.
std::vector<long> NumbersIn(const std::string& line) {
    std::vector<long> out;
    std::regex number(R"((\d+))");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), number);
         it != std::sregex_iterator(); ++it) {
        out.push_back(std::stol((*it)[1]));
    }
    return out;
}

std::string LastLineWith(const std::string& text, const std::string& key) {
    std::string found;
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        size_t start = text.rfind('\n', at);
        size_t end = text.find('\n', at);
        found = text.substr(start == std::string::npos ? 0 : start + 1,
                            end - (start == std::string::npos ? 0 : start + 1));
        at = end == std::string::npos ? text.size() : end;
    }
    return found;
}

TEST_F(ToolArchives, ZipLocalThenCentralThenEnd) {
    if (!HaveTool("zip") || !HaveTool("zipinfo"))
        GTEST_SKIP() << "needs zip and zipinfo (zip, unzip)";
    ASSERT_EQ(Make({"zip", "-q", "-r", "-z", "z.zip", "a.txt", "sub"}), 0);
    auto entries = OpenAndRead("z.zip", ReaderKind::Zip);
    // a.txt, sub/, sub/b.dat, sub/deep/, sub/deep/num.txt: five locals, five centrals, the end.
    ASSERT_EQ(entries.size(), 11u);
    std::vector<std::pair<std::string, std::string>> names;
    for (size_t i = 0; i < 5; ++i) names.emplace_back(entries[i].Path.str(), entries[i].Name.str());
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{{"", "A.TXT"},
                                                                       {"SUB", ""},
                                                                       {"SUB", "B.DAT"},
                                                                       {"SUB\\DEEP", ""},
                                                                       {"SUB\\DEEP", "NUM.TXT"}}));
    for (size_t i = 0; i < 5; ++i) {
        const ArchiveEntry& local = entries[i];
        const ArchiveEntry& central = entries[i + 5];
        EXPECT_EQ(central.Name, local.Name);
        EXPECT_EQ(central.Method, local.Method + 30) << MethodName(local.Method);
        // The directories were made now; the files carry the source time.
        if (!local.Name.empty()) {
            EXPECT_EQ(local.DateTime, LocalDos(SourceTime)) << local.Name.str();
        }
        EXPECT_EQ(local.Attr, 0);
    }
    EXPECT_EQ(MethodName(entries[4].Method), "Deflated");
    EXPECT_EQ(MethodName(entries[2].Method), "Stored");
    EXPECT_EQ(entries[6].Attr & 0x10, 0x10);  // sub/ carries the directory attribute
    EXPECT_EQ(entries[10].Method, 99);
    EXPECT_EQ(MethodName(99), "");
    // The header chain: each local header lies HeaderLen behind the previous one.
    for (size_t i = 1; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].HeaderPos, entries[i - 1].HeaderPos + entries[i - 1].HeaderLen);
    }

    // zipinfo: "5 files, 8918 bytes uncompressed, 4218 bytes compressed"; the central entries
    // do not count twice.
    auto totals = NumbersIn(LastLineWith(Listing({"zipinfo", "-t", "z.zip"}), "files"));
    ASSERT_GE(totals.size(), 3u);
    EXPECT_EQ(reader_.TotalOrig, totals[1]);
    EXPECT_EQ(reader_.TotalPacked, totals[2]);
}

TEST_F(ToolArchives, ZipWithoutCentralReading) {
    if (!HaveTool("zip"))
        GTEST_SKIP() << "needs zip";
    ASSERT_EQ(Make({"zip", "-q", "zc.zip", "a.txt", "rep.txt"}), 0);
    reader_.Options.ReadZipCentral = false;
    auto entries = OpenAndRead("zc.zip", ReaderKind::Zip);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Name.view(), "REP.TXT");
}

TEST_F(ToolArchives, ZipEncryptedEntry) {
    if (!HaveTool("zip"))
        GTEST_SKIP() << "needs zip";
    // A throw-away password for a test archive made by the peer tool.
    ASSERT_EQ(Make({"zip", "-q", "-P", "fixture", "ze.zip", "a.txt"}), 0);
    reader_.Options.DeepScan = true;
    ASSERT_TRUE(OpenArchive(reader_, Path("ze.zip")));
    ArchiveEntry e;
    ASSERT_TRUE(ReadEntry(reader_, e));
    EXPECT_TRUE(reader_.EntryEncrypted);
    ASSERT_TRUE(ReadEntry(reader_, e));  // central
    EXPECT_TRUE(reader_.EntryEncrypted);
    ASSERT_TRUE(ReadEntry(reader_, e));  // end record
    EXPECT_FALSE(reader_.EntryEncrypted);
}

// Archives whose local headers do not tell the sizes (written as a stream, with data
// descriptors) or tell them in the ZIP64 field: every file once, with the sizes zipinfo shows,
// then the central entries and the end record.
TEST_F(ToolArchives, ZipStreamedAndZip64SizesAsZipinfoShowsThem) {
    if (!HaveTool("zipinfo"))
        GTEST_SKIP() << "needs zipinfo (unzip)";
    const std::vector<std::string> files = {"a.txt", "sub/b.dat", "sub/deep/num.txt", "rep.txt",
                                            "words.txt", "rnd.bin", "skew.txt"};
    struct Maker {
        std::string tool, archive;
        std::vector<std::string> argv;
    } makers[] = {
        {"bsdtar", "stream.zip", {"bsdtar", "--format", "zip", "-cf", "stream.zip"}},
        {"zip", "z64.zip", {"zip", "-q", "-fz", "z64.zip"}},
    };
    int tried = 0;
    for (Maker m : makers) {
        if (!HaveTool(m.tool))
            continue;
        ++tried;
        SCOPED_TRACE(m.archive);
        m.argv.insert(m.argv.end(), files.begin(), files.end());
        ASSERT_EQ(Make(m.argv), 0);
        auto entries = OpenAndRead(m.archive, ReaderKind::Zip);
        ASSERT_EQ(entries.size(), 2 * files.size() + 1);
        std::string info = Listing({"zipinfo", "-l", m.archive});
        for (size_t i = 0; i < files.size(); ++i) {
            const ArchiveEntry& local = entries[i];
            const ArchiveEntry& central = entries[i + files.size()];
            EXPECT_FALSE(local.Central);
            EXPECT_TRUE(central.Central);
            EXPECT_EQ(local.Name, central.Name);
            EXPECT_EQ(local.OrigSize, central.OrigSize);
            EXPECT_EQ(local.PackedSize, central.PackedSize);
            // zipinfo -l: "<mode> <version> <os> <size> <type> <packed> <method> ...".
            std::string line = LastLineWith(info, " " + files[i]);
            std::istringstream words(line);
            std::string mode, version, os, size, type, packed;
            words >> mode >> version >> os >> size >> type >> packed;
            EXPECT_EQ(std::to_string(local.OrigSize), size) << line;
            EXPECT_EQ(std::to_string(local.PackedSize), packed) << line;
        }
        EXPECT_EQ(entries.back().Method, 99);
        auto totals = NumbersIn(LastLineWith(Listing({"zipinfo", "-t", m.archive}), "files"));
        ASSERT_GE(totals.size(), 3u);
        EXPECT_EQ(reader_.TotalOrig, totals[1]);
        EXPECT_EQ(reader_.TotalPacked, totals[2]);
    }
    if (tried == 0)
        GTEST_SKIP() << "needs bsdtar or zip";
}

TEST_F(ToolArchives, ZipSelfExtractorNeedsDeepScan) {
    if (!HaveTool("zip"))
        GTEST_SKIP() << "needs zip";
    // An MZ stub of 2000 bytes with the archive appended and its offsets fixed by zip -A.
    WriteFile(dir_->path() / "sfx.exe", fixtures::MakeMzStub(2000));
    ASSERT_EQ(Make({"zip", "-q", "sfxdata.zip", "a.txt"}), 0);
    auto stub = testing::ReadFileBytes(Path("sfx.exe"));
    auto data = testing::ReadFileBytes(Path("sfxdata.zip"));
    stub.insert(stub.end(), data.begin(), data.end());
    WriteFile(dir_->path() / "sfx.exe", stub);
    ASSERT_EQ(Make({"zip", "-q", "-A", "sfx.exe"}), 0);

    EXPECT_EQ(RecogniseArchiveKind(fs_, Path("sfx.exe")), ArchiveKind::Zip);
    EXPECT_FALSE(OpenArchive(reader_, Path("sfx.exe")));  // EXE refused without DeepScan
    reader_.Options.DeepScan = true;
    ASSERT_TRUE(OpenArchive(reader_, Path("sfx.exe")));
    EXPECT_EQ(reader_.ReadPosition, 2000u);
    ArchiveEntry e;
    ASSERT_TRUE(ReadEntry(reader_, e));
    EXPECT_EQ(e.Name.view(), "A.TXT");
    CloseArchive(reader_);
}

TEST_F(ToolArchives, ArjUnixHostTimesAreUnixTimes) {
    if (!HaveTool("arj"))
        GTEST_SKIP() << "needs arj";
    ASSERT_EQ(Make({"arj", "a", "-y", "u.arj", "a.txt", "sub/b.dat", "words.txt"}), 0);
    auto entries = OpenAndRead("u.arj", ReaderKind::Arj);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Method, 169);  // the main header
    EXPECT_EQ(entries[0].Name.view(), "U.ARJ");
    EXPECT_EQ(entries[1].Name.view(), "A.TXT");
    EXPECT_EQ(entries[2].Name.view(), "B.DAT");
    EXPECT_EQ(entries[2].Path.view(), "SUB");
    EXPECT_EQ(entries[3].Name.view(), "WORDS.TXT");
    EXPECT_EQ(MethodName(entries[3].Method), "ARJ-1");
    for (size_t i = 1; i < entries.size(); ++i) {
        // Zone offset 0 without daylight: the stored Unix time read as UTC.
        EXPECT_EQ(entries[i].DateTime, UtcDos(SourceTime)) << entries[i].Name.str();
    }
    // arj l: "     3 files   <orig> <packed> ratio"
    auto totals = NumbersIn(LastLineWith(Listing({"arj", "l", "u.arj"}), " files "));
    ASSERT_GE(totals.size(), 3u);
    EXPECT_EQ(entries[1].OrigSize + entries[2].OrigSize + entries[3].OrigSize, totals[1]);
    EXPECT_EQ(entries[1].PackedSize + entries[2].PackedSize + entries[3].PackedSize, totals[2]);
}

TEST_F(ToolArchives, ArjDosHostTimesAreDosTimes) {
    if (!HaveTool("arj"))
        GTEST_SKIP() << "needs arj";
    ASSERT_EQ(Make({"arj", "a", "-y", "-2d", "d.arj", "a.txt", "rep.txt"}), 0);
    auto entries = OpenAndRead("d.arj", ReaderKind::Arj);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].DateTime, LocalDos(SourceTime));
    EXPECT_EQ(entries[2].Name.view(), "REP.TXT");
    EXPECT_EQ(entries[2].OrigSize, 96);
    EXPECT_EQ(entries[2].Attr & 0x20, 0x20);
}

struct LzhCase {
    const char* level;
    const char* option;  // jlha's method option
    std::string method;
};

TEST_F(ToolArchives, LzhLevelsAndMethods) {
    if (!HaveTool("jlha") || !HaveTool("lha"))
        GTEST_SKIP() << "needs jlha and lha (jlha-utils)";
    const LzhCase cases[] = {
        {"0", "o5", "LZH -lh5-"}, {"1", "o5", "LZH -lh5-"}, {"2", "o5", "LZH -lh5-"},
        {"0", "o6", "LZS -lz?-"}, {"2", "o7", "LZS -lz?-"}, {"1", "z", "Stored"},
    };
    for (const LzhCase& c : cases) {
        std::string name = std::string("l") + c.level + c.option + ".lzh";
        ASSERT_EQ(Make({"jlha", std::string("a") + c.level + c.option + "q", name, "words.txt",
                        "sub/deep/num.txt"}),
                  0);
        auto entries = OpenAndRead(name, ReaderKind::Lzh);
        ASSERT_EQ(entries.size(), 2u) << name;
        EXPECT_EQ(MethodName(entries[0].Method), c.method) << name;
        std::string level = c.level;
        // Level 0 keeps the directory in the name, level 1 in an extended header this reader
        // does not read, level 2 in the directory record, which keeps its case.
        const char* path = level == "0" ? "SUB\\DEEP\\" : level == "1" ? "" : "sub\\deep\\";
        EXPECT_EQ(entries[1].Path.view(), path) << name;
        EXPECT_EQ(entries[1].Name.view(), level == "2" ? "num.txt" : "NUM.TXT") << name;
        EXPECT_EQ(entries[0].DateTime, level == "2" ? UtcDos(SourceTime) : LocalDos(SourceTime))
            << name;
        // lha v: " Total   2 files  <packed>  <size>  ratio"
        auto totals = NumbersIn(LastLineWith(Listing({"lha", "v", name}), "Total"));
        ASSERT_GE(totals.size(), 3u) << name;
        // At level 1 the packed sizes also count the extended headers; lha leaves them out.
        if (level != "1") {
            EXPECT_EQ(reader_.TotalPacked, totals[1]) << name;
        } else {
            EXPECT_GT(reader_.TotalPacked, totals[1]) << name;
        }
        EXPECT_EQ(reader_.TotalOrig, totals[2]) << name;
    }
}

TEST_F(ToolArchives, ArcMethods) {
    if (!HaveTool("arc"))
        GTEST_SKIP() << "needs arc";
    ASSERT_EQ(Make({"arc", "aw", "t.arc", "rnd.bin", "rep.txt", "skew.txt", "words.txt"}), 0);
    ASSERT_EQ(Make({"arc", "aqw", "q.arc", "words.txt"}), 0);
    EXPECT_EQ(RecogniseArchiveKind(fs_, Path("t.arc")), ArchiveKind::Arc);

    auto entries = OpenAndRead("t.arc", ReaderKind::Arc);
    std::map<std::string, std::string> methods;
    for (const auto& e : entries) methods[e.Name.str()] = std::string(MethodName(e.Method));
    EXPECT_EQ(methods, (std::map<std::string, std::string>{{"REP.TXT", "Packed"},
                                                           {"RND.BIN", "Stored"},
                                                           {"SKEW.TXT", "Squeezed"},
                                                           {"WORDS.TXT", "Crunched"}}));
    // arc v: "Total      4     15989             50%      8115"
    auto totals = NumbersIn(LastLineWith(Listing({"arc", "v", "t.arc"}), "Total"));
    ASSERT_GE(totals.size(), 4u);
    EXPECT_EQ(reader_.TotalOrig, totals[1]);
    EXPECT_EQ(reader_.TotalPacked, totals[3]);
    for (const auto& e : entries) EXPECT_EQ(e.DateTime, LocalDos(SourceTime)) << e.Name.str();

    auto squashed = OpenAndRead("q.arc", ReaderKind::Arc);
    ASSERT_EQ(squashed.size(), 1u);
    EXPECT_EQ(squashed[0].Method, 9);
    EXPECT_EQ(MethodName(9), "Squashed");
}

TEST_F(ToolArchives, RecognisesTheRealArchives) {
    if (!HaveTool("zip") || !HaveTool("arj") || !HaveTool("jlha")) {
        GTEST_SKIP() << "needs zip, arj and jlha";
    }
    ASSERT_EQ(Make({"zip", "-q", "k.zip", "a.txt"}), 0);
    ASSERT_EQ(Make({"arj", "a", "-y", "k.arj", "a.txt"}), 0);
    ASSERT_EQ(Make({"jlha", "a2q", "k.lzh", "a.txt"}), 0);
    EXPECT_EQ(RecogniseArchiveKind(fs_, Path("k.zip")), ArchiveKind::Zip);
    EXPECT_EQ(RecogniseArchiveKind(fs_, Path("k.arj")), ArchiveKind::Arj);
    EXPECT_EQ(RecogniseArchiveKind(fs_, Path("k.lzh")), ArchiveKind::Lzh);
    EXPECT_EQ(RecogniseArchiveKind(fs_, Path("missing.zip")), ArchiveKind::Missing);
}

}  // namespace
}  // namespace kx
