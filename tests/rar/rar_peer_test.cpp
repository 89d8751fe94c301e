// Our archives against independent readers: unrar, 7-Zip (with its RAR codec) and bsdtar
// list, test and extract them with the names, sizes, dates and bytes we stored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>

#include "outside/rar/rar_dostime.h"
#include "tests/rar/rar_test_util.h"
#include "tests/support/run_program.h"

namespace kx::rar {
namespace {

namespace fs = std::filesystem;
using kx::test::ReadFile;
using kx::test::RunProgram;
using kx::test::ScratchDir;
using kx::test::WriteFile;
using test::TestFile;

using kx::test::FindTool;

// Peers interpret DOS times as local time: run them in UTC and compare with UTC.
const std::map<std::string, std::optional<std::string>> PeerEnv = {
    {"TZ", "UTC"}, {"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}};

// Both the listings and the extraction go through here, so they share PeerEnv. With another time
// zone the listed times would no longer match Iso, nor the file times UtcFromDos.
kx::test::ProgramRun RunPeer(const std::string& tool, const std::vector<std::string>& args) {
    return RunProgram(tool, args, PeerEnv, true, 120);
}

// Gives exactly 19 characters, such as "2007-08-09 10:11:12", the same form and length the unrar
// and 7z parsers cut out. DOS times count seconds in twos, so the dates this file passes to
// DosTime have even seconds.
std::string Iso(uint32_t dosTime) {
    DosDateTime t = UnpackDosTime(dosTime);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

// struct tm counts years from 1900 and months from 0, so August 2007 becomes 107 and 7. timegm
// reads the fields as UTC whatever zone the test itself runs in; mktime would shift the result by
// the local offset.
std::time_t UtcFromDos(uint32_t dosTime) {
    DosDateTime t = UnpackDosTime(dosTime);
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    return timegm(&tm);
}

// The defaults matter: an item whose block shows no size line keeps -1 and is compared as a
// directory.
struct Listed {
    int64_t size = -1;  // -1 for directories
    std::string mtime;  // "YYYY-MM-DD HH:MM:SS", empty where the tool shows none
};
using Listing = std::map<std::string, Listed>;

// Returns what follows the key, or an empty string both when the key is missing and when nothing
// follows it. The key may stand anywhere in the line, so callers include the leading blanks of the
// tool's column layout: "        Size: 17" gives "17".
std::string After(const std::string& line, const std::string& key) {
    auto at = line.find(key);
    return at == std::string::npos ? "" : line.substr(at + key.size());
}

// unrar lt: blocks of "Name: ", "Type: ", "Size: ", "mtime: " lines.
Listing ParseUnrar(const std::string& out) {
    Listing l;
    std::stringstream in(out);
    // name carries over from line to line: a Name line opens an item, and the size and time lines
    // after it belong to that item. While name is empty, those lines are ignored, which skips
    // whatever is printed ahead of the first item.
    std::string line, name;
    while (std::getline(in, line)) {
        if (!After(line, "        Name: ").empty()) {
            name = After(line, "        Name: ");
            l[name] = {};
        } else if (!name.empty() && !After(line, "        Size: ").empty()) {
            // stoll keeps 64 bits, which the test with the 5 GiB entry relies on.
            l[name].size = std::stoll(After(line, "        Size: "));
        } else if (!name.empty() && !After(line, "       mtime: ").empty()) {
            // Cutting at 19 characters drops the fraction of a second that may follow, since Iso
            // has none.
            l[name].mtime = After(line, "       mtime: ").substr(0, 19);
        }
    }
    return l;
}

// 7z l -slt: "Path = ", "Folder = ", "Size = ", "Modified = " per item.
Listing ParseSevenZip(const std::string& out) {
    Listing l;
    std::stringstream in(out);
    std::string line, name;
    // 7z describes the archive itself first, with a Path line of its own. Items begin after the
    // row of dashes; without this switch the archive would be counted as one more entry.
    bool items = false;
    // Remembered from the Folder line until the Size line of the same item, so the parser depends
    // on Folder being printed before Size.
    bool folder = false;
    while (std::getline(in, line)) {
        if (line == "----------")
            items = true;
        if (!items)
            continue;
        // rfind with position 0 tests for a prefix only. This keeps "Packed Size = " from being
        // taken for "Size = ".
        if (line.rfind("Path = ", 0) == 0) {
            name = line.substr(7);
            l[name] = {};
        } else if (line.rfind("Folder = ", 0) == 0) {
            folder = line == "Folder = +";
        } else if (line.rfind("Size = ", 0) == 0) {
            // For a folder the text after the key is not converted at all, so an empty size there
            // cannot make stoll throw.
            l[name].size = folder ? -1 : std::stoll(line.substr(7));
        } else if (line.rfind("Modified = ", 0) == 0) {
            // The key is 11 characters long and the time without its fraction is 19. An item with
            // no time yields an empty string.
            l[name].mtime = line.substr(11, 19);
        }
    }
    return l;
}

// bsdtar -tv: mode, links, owner, group, size, month, day, year or time, then the name.
Listing ParseBsdtar(const std::string& out) {
    Listing l;
    std::stringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        std::string mode, links, owner, group, month, day, when, name;
        int64_t size = 0;
        // A line that does not begin with these eight fields, with a number in fifth place, is no
        // entry and is passed over.
        if (!(fields >> mode >> links >> owner >> group >> size >> month >> day >> when))
            continue;
        // The rest of the line is taken whole, because reading the name with >> would end it at
        // its first blank. Only the one separating blank is removed, so blanks inside a name
        // survive.
        std::getline(fields, name);
        if (!name.empty() && name[0] == ' ')
            name.erase(0, 1);
        // The first letter of the mode tells directories apart. The time stays empty because the
        // columns carry either a year or a time of day, not both, which is why bsdtar listings are
        // checked without times.
        l[name] = {mode[0] == 'd' ? -1 : size, ""};
    }
    return l;
}

// name becomes part of the archive's file name and of the target directory, so it must be unique
// within Variants. Otherwise two variants would extract into the same place and one could hide
// what the other left out.
struct Variant {
    const char* name;
    uint16_t mainFlags;
    int level;  // -m0..-m5
};

// The parameter is the name of the reader. googletest builds a new fixture for each parameter, so
// the sample files and the scratch directory are not shared between readers.
class RarPeers : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        files_ = test::SampleFiles();
        // A file whose size is not a multiple of anything, one of a few hundred KB.
        files_.push_back({"Daten/Unterordner/Tief/x.dat",
                          test::Pattern(300001, 7),
                          false,
                          test::DosTime(2007, 8, 9, 10, 11, 12),
                          DosAttr::Archive,
                          {}});
        // Text with near and far repeats: every kind of match the LZ coder writes.
        Bytes text;
        // Multiplying by 7919 scatters the numbers, so neighbouring lines share their words but
        // not their digits. For i = 5 the line is "Zeile 39595 des Archivs 5 Eintrag". The text
        // ends long before the product would overflow an int.
        for (int i = 0; text.size() < 900000; ++i) {
            std::string line = "Zeile " + std::to_string(i * 7919 % 100000) + " des Archivs " +
                               std::to_string(i % 37) + (i % 5 ? " ab\r\n" : " Eintrag\r\n");
            text.insert(text.end(), line.begin(), line.end());
            if (i % 1000 == 999) {
                // The first 20000 bytes are copied out before being appended, because a vector may
                // not insert a range of itself: growing it would invalidate the iterators. 1000
                // lines have at least 26000 bytes, so the range exists at the first repeat. The
                // distance back to the original grows with each repeat, which gives the far
                // matches.
                Bytes head(text.begin(), text.begin() + 20000);
                text.insert(text.end(), head.begin(), head.end());
            }
        }
        files_.push_back({"Daten/Text.txt", text, false, test::DosTime(2008, 1, 2, 3, 4, 6),
                          DosAttr::Archive, {}});
        // The position is fixed, so files_ must already hold at least six entries at this point;
        // insertion beyond the end would be undefined. Changing the number of sample files moves
        // this directory relative to the others.
        files_.insert(
            files_.begin() + 6,
            {"Daten/Unterordner/Tief", {}, true, test::DosTime(2007, 8, 9, 10, 11, 12), 0, {}});
        // Greek shares one high byte, CJK and the euro sign need both: every operation of the
        // Unicode name field.
        files_.push_back({"Daten/Ελληνικά-日本語-€.txt",
                          test::ToBytes("mehrsprachig"),
                          false,
                          test::DosTime(2001, 1, 2, 3, 4, 6),
                          DosAttr::Archive,
                          {}});
    }

    // Packs the same files_ for each variant, so the two check functions can compare any reader's
    // result with that one list. The comment put in here is what the unrar listing is searched for
    // later.
    std::string Write(const Variant& v) {
        ArchiveOptions options;
        options.mainFlags = v.mainFlags;
        options.methodLevel = v.level;
        options.comment = test::ToBytes("Kollix-Archivkommentar\r\n");
        Bytes bytes = test::BuildArchive(files_, options);
        std::string path = dir_ / (std::string(v.name) + ".rar");
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // Equal counts plus finding each name mean that nothing is missing and nothing is extra. Names
    // are compared byte by byte in UTF-8, hence the UTF-8 locale in PeerEnv. A failed ASSERT
    // leaves only this function; the calling test still goes on to extract. raw is the tool's
    // output, shown on failure.
    void CheckListing(const Listing& listed, bool withTimes, const std::string& raw) {
        ASSERT_EQ(listed.size(), files_.size()) << raw;
        for (const TestFile& f : files_) {
            auto it = listed.find(f.name);
            ASSERT_NE(it, listed.end()) << f.name << "\n" << raw;
            int64_t size = f.directory ? -1 : static_cast<int64_t>(f.data.size());
            EXPECT_EQ(it->second.size, size) << f.name;
            if (withTimes) {
                EXPECT_EQ(it->second.mtime, Iso(f.dosTime)) << f.name;
            }
        }
    }

    // For directories only their existence is checked; content and time are compared for files
    // alone. A missing file ends the check, since the comparisons after it would have nothing to
    // read.
    void CheckExtracted(const std::string& target) {
        for (const TestFile& f : files_) {
            std::string path = target + "/" + f.name;
            if (f.directory) {
                EXPECT_TRUE(fs::is_directory(path)) << path;
                continue;
            }
            ASSERT_TRUE(fs::is_regular_file(path)) << path;
            EXPECT_EQ(ReadFile(path), std::string(f.data.begin(), f.data.end())) << path;
            struct stat st;
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mtime, UtcFromDos(f.dosTime)) << path;
        }
    }

    std::vector<TestFile> files_;
    ScratchDir dir_;
};

// Plain archives run through levels 0 to 5, solid ones through a selection. "solid stored" also
// reaches bsdtar, because the skip in the test asks for a level above 0.
const Variant Variants[] = {
    {"stored", 0, 0},         {"m1", 0, 1},   {"m2", 0, 2},
    {"m3", 0, 3},             {"m4", 0, 4},   {"m5", 0, 5},
    {"locked", MainFlag::Lock, 3},  {"solid stored", MainFlag::Solid, 0},
    {"solid m1", MainFlag::Solid, 1}, {"solid m3", MainFlag::Solid, 3},
    {"solid m5", MainFlag::Solid, 5},
};

// For one reader, each variant is packed, listed, extracted into a directory of its own and
// compared with files_. unrar and 7z also run their own test command; for bsdtar the extraction
// has to stand in for it.
TEST_P(RarPeers, ListTestAndExtractEveryVariant) {
    const std::string peer = GetParam();
    const std::string tool = FindTool(peer);
    if (tool.empty())
        GTEST_SKIP() << peer << " is not installed";
    for (const Variant& v : Variants) {
        SCOPED_TRACE(v.name);
        // bsdtar reads no file that continues a solid group.
        if (peer == "bsdtar" && (v.mainFlags & MainFlag::Solid) && v.level > 0)
            continue;
        std::string archive = Write(v);
        std::string target = dir_ / (std::string(v.name) + "-" + peer);
        fs::create_directory(target);
        if (peer == "unrar") {
            auto list = RunPeer(tool, {"lt", archive});
            // A failed listing ends the test here, as parsing its output would only add misleading
            // failures.
            ASSERT_EQ(list.exitCode, 0) << list.out;
            EXPECT_NE(list.out.find("Kollix-Archivkommentar"), std::string::npos) << list.out;
            CheckListing(ParseUnrar(list.out), true, list.out);
            auto t = RunPeer(tool, {"t", archive});
            EXPECT_EQ(t.exitCode, 0) << t.out;
            EXPECT_NE(t.out.find("All OK"), std::string::npos) << t.out;
            // The slash at the end tells unrar that the last argument is the destination directory
            // and not a file to pick from the archive. -y answers its questions, as nobody is
            // there to do so.
            auto x = RunPeer(tool, {"x", "-y", archive, target + "/"});
            ASSERT_EQ(x.exitCode, 0) << x.out;
        } else if (peer == "7z") {
            auto list = RunPeer(tool, {"l", "-slt", archive});
            ASSERT_EQ(list.exitCode, 0) << list.out;
            CheckListing(ParseSevenZip(list.out), true, list.out);
            auto t = RunPeer(tool, {"t", archive});
            EXPECT_EQ(t.exitCode, 0) << t.out;
            EXPECT_NE(t.out.find("Everything is Ok"), std::string::npos) << t.out;
            // 7z wants the directory joined to -o without a blank, so both are one argument.
            auto x = RunPeer(tool, {"x", "-y", "-o" + target, archive});
            ASSERT_EQ(x.exitCode, 0) << x.out;
        } else {
            auto list = RunPeer(tool, {"-tvf", archive});
            ASSERT_EQ(list.exitCode, 0) << list.out;
            CheckListing(ParseBsdtar(list.out), false, list.out);
            auto x = RunPeer(tool, {"-xf", archive, "-C", target});
            ASSERT_EQ(x.exitCode, 0) << x.out;
        }
        CheckExtracted(target);
    }
}

// The last argument makes the reader's name the end of the test name, as in ".../unrar".
// googletest accepts only letters, digits and underscores there, so a reader such as "7-zip" would
// need its name changed first.
INSTANTIATE_TEST_SUITE_P(Readers, RarPeers, ::testing::Values("unrar", "7z", "bsdtar"),
                         [](const auto& info) { return std::string(info.param); });

// A file longer than the 4 MiB window, made of one repeated block so that matches run
// everywhere, also across each multiple of 4 MiB: every reader gives back every byte.
TEST(RarPeerLarge, FileLongerThanTheWindowExtractsWhole) {
    ScratchDir dir;
    // The block length is no divisor of 4 MiB: 1024 blocks make 4191232 bytes, so the window's end
    // falls 3072 bytes into the next block. The matches therefore cross that border instead of
    // ending on it.
    const Bytes block = test::Pattern(4093, 11);
    // Filled with whole blocks until it has at least 4494304 bytes, which takes 1099 of them, or
    // 4498207 bytes.
    Bytes data;
    while (data.size() < (4u << 20) + 300000) data.insert(data.end(), block.begin(), block.end());
    ArchiveOptions options;
    options.methodLevel = 3;
    Bytes bytes = test::BuildArchive(
        {{"LANG.DAT", data, false, test::DosTime(2009, 4, 5, 6, 7, 8), DosAttr::Archive, {}}},
        options);
    const std::string archive = dir / "long.rar";
    WriteFile(archive, std::string(bytes.begin(), bytes.end()));
    const std::string expected(data.begin(), data.end());
    // One archive serves the three readers. A missing one is passed over with continue, because
    // GTEST_SKIP would end the test for the others too.
    for (const char* peer : {"unrar", "7z", "bsdtar"}) {
        SCOPED_TRACE(peer);
        const std::string tool = FindTool(peer);
        if (tool.empty())
            continue;
        const std::string target = dir / peer;
        fs::create_directory(target);
        std::vector<std::string> args =
            std::string(peer) == "unrar" ? std::vector<std::string>{"x", "-y", archive, target + "/"}
            : std::string(peer) == "7z"  ? std::vector<std::string>{"x", "-y", "-o" + target, archive}
                                         : std::vector<std::string>{"-xf", archive, "-C", target};
        auto x = RunPeer(tool, args);
        ASSERT_EQ(x.exitCode, 0) << x.out;
        // Compared inside EXPECT_TRUE so that a difference does not print several megabytes of
        // both strings.
        EXPECT_TRUE(ReadFile(target + "/LANG.DAT") == expected);
    }
}

// A stored file of more than 4 GiB in a sparse archive: the 64-bit size fields must be where
// the readers look for them. Only the headers are read.
TEST(RarPeerLarge, SixtyFourBitSizesListRight) {
    const std::string sevenZip = FindTool("7z");
    const std::string unrar = FindTool("unrar");
    if (sevenZip.empty() && unrar.empty())
        GTEST_SKIP() << "neither 7z nor unrar is installed";
    ScratchDir dir;
    // 5368709137 bytes, which needs the upper 32 bits: the high half is 1 and the low half
    // 1073741841. A reader that missed the high half would list the latter number.
    const uint64_t size = (5ull << 30) + 17;
    FileHeader file;
    // The entry is stored, so its packed and unpacked sizes are equal. Its data is not read by a
    // listing, so no checksum is set.
    file.packSize = file.unpSize = size;
    file.rawName = test::ToBytes("HUGE.BIN");
    file.attr = DosAttr::Archive;
    file.dosTime = test::DosTime(1995, 3, 5, 14, 7, 30);
    Bytes head(Signature.begin(), Signature.end());
    Bytes main = EncodeMainHeader({});
    Bytes fileHead = EncodeFileHeader(file);
    head.insert(head.end(), main.begin(), main.end());
    head.insert(head.end(), fileHead.begin(), fileHead.end());
    std::string path = dir / "huge.rar";
    WriteFile(path, std::string(head.begin(), head.end()));
    Bytes end = EncodeEndHeader({});
    {
        // Mode "r+b" keeps the headers just written; "wb" would empty the file.
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // Seeking past the end and writing there leaves a hole that takes up almost no disk space.
        // The end block must lie exactly packSize bytes behind the headers, because that is where
        // a reader continues after skipping the data.
        ASSERT_EQ(fseeko(f, static_cast<off_t>(head.size() + size), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(end.data(), 1, end.size(), f), end.size());
        std::fclose(f);
    }
    if (!sevenZip.empty()) {
        auto list = RunPeer(sevenZip, {"l", "-slt", path});
        EXPECT_EQ(list.exitCode, 0) << list.out;
        // If the name is missing from the listing, operator[] adds an entry with size -1, so the
        // comparison fails cleanly and prints the output.
        EXPECT_EQ(ParseSevenZip(list.out)["HUGE.BIN"].size, static_cast<int64_t>(size)) << list.out;
    }
    if (!unrar.empty()) {
        auto list = RunPeer(unrar, {"lt", path});
        EXPECT_EQ(list.exitCode, 0) << list.out;
        EXPECT_EQ(ParseUnrar(list.out)["HUGE.BIN"].size, static_cast<int64_t>(size)) << list.out;
    }
}

}  // namespace
}  // namespace kx::rar
