// What the built RAR.EXE writes from a Linux tree, read by unrar, 7-Zip and bsdtar and by
// RAR.EXE itself: real names, sizes, dates and bytes, in every archive variant.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/rar/rar_program_util.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar::test {
namespace {

namespace fs = std::filesystem;

using kx::test::FindTool;

// Peers read DOS times as local time: they run in UTC like RAR.EXE here.
const std::map<std::string, std::optional<std::string>> PeerEnv = {
    {"TZ", "UTC"}, {"LC_ALL", "C.UTF-8"}, {"LANG", "C.UTF-8"}};

// Packs a host tree with RAR.EXE, unpacks it with the installed readers and compares the results
// with the source. MakeTree fills SRC with awkward cases: long, mixed-case and non-Latin names, an
// empty file, an empty folder and a larger binary in nested folders. The parameterized test
// archives SRC, adds comments and a lock as its Variant asks, and gives each reader a target
// folder of its own, which ExpectSameTree checks against SRC. RAR.EXE reads back last. The readers
// share one archive file, so changes to it must be finished before the first of them starts.
void MakeTree(const RarPc& pc) {
    pc.Write("SRC/README.md", "# Kollix\n");
    pc.Write("SRC/MixedCase.Long.Name.txt", "gemischt");
    pc.Write("SRC/Projekt/Größe März.txt", "Umlaute im Namen");
    pc.Write("SRC/Projekt/Ελληνικά-日本語-€.txt", "mehrsprachig");
    pc.Write("SRC/Projekt/leer.dat", "");
    pc.MakeDir("SRC/Projekt/Leerer Ordner");
    Bytes big = Pattern(300001, 7);
    pc.Write("SRC/Projekt/Unter/Tief/daten.bin", std::string(big.begin(), big.end()));
    // DOS times count in steps of two seconds, so the six files get 2, 4, ... 12: each time
    // survives the archive exactly and differs from the others, which shows up a time given to the
    // wrong file.
    int second = 0;
    for (const auto& entry : fs::recursive_directory_iterator(pc.Host("SRC"))) {
        if (entry.is_regular_file())
            SetMtime(entry.path(), 2003, 4, 5, 6, 7, second += 2);
    }
}

// Every file and directory of the source tree is in `target` with the same bytes and time.
void ExpectSameTree(const std::string& source, const std::string& target, const std::string& who) {
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path rel = fs::relative(entry.path(), source);
        const fs::path there = fs::path(target) / rel;
        // A folder only has to exist; its time is not compared. This is what shows that `Leerer
        // Ordner` was stored as an entry of its own, as no file inside would bring it back.
        if (entry.is_directory()) {
            EXPECT_TRUE(fs::is_directory(there)) << who << ": " << rel;
            continue;
        }
        // A failed ASSERT leaves only this helper: the remaining entries are not compared, but the
        // calling test goes on with the next reader.
        ASSERT_TRUE(fs::is_regular_file(there)) << who << ": " << rel;
        EXPECT_EQ(kx::test::ReadFile(there), kx::test::ReadFile(entry.path()))
            << who << ": " << rel;
        EXPECT_EQ(MtimeOf(there), MtimeOf(entry.path())) << who << ": " << rel;
    }
}

struct Variant {
    // Becomes the suffix of the test name, so it may hold only letters, digits and underscores,
    // and no two variants may share it.
    const char* name;
    // Pasted into the command line as it stands and also compared with "-s+" to leave bsdtar out.
    std::string solidSwitch;
    bool comments;
    bool locked;
};

class RarProgramPeers : public ::testing::TestWithParam<Variant> {};

TEST_P(RarProgramPeers, ReadWhatRarExeWrote) {
    const Variant& v = GetParam();
    RarPc pc;
    MakeTree(pc);
    pc.MakeDir("ARC");
    const std::string archive = "C:\\ARC\\PEER.RAR";
    // Run from SRC with a relative mask, so the stored names begin below SRC and each target
    // folder can be compared with SRC directly.
    auto add = pc.Run(" a " + archive + " *.* " + v.solidSwitch + "  -m3 -r -wC:\\TMP", "SRC");
    ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
    if (v.comments) {
        pc.Write("TMP/K.TXT", "Kollix-Archivkommentar\r\n");
        ASSERT_EQ(pc.Run(" c -c- -tk " + archive + " =C:\\TMP\\K.TXT").exitCode, 0);
        // The file comment comes from the console input, where a line with a single dot ends it.
        ASSERT_EQ(pc.Run(" cf -c- " + archive + " README.MD", "", "Zur Datei\n.\n").exitCode, 0);
    }
    // Locking has to come last, because RAR refuses changes to a locked archive and the comments
    // could no longer be added.
    if (v.locked) {
        ASSERT_EQ(pc.Run(" k -c- " + archive).exitCode, 0);
    }
    const std::string host = pc.Host("ARC/PEER.RAR");
    const std::string source = pc.Host("SRC");
    unsigned peers = 0;

    if (std::string unrar = FindTool("unrar"); !unrar.empty()) {
        ++peers;
        auto t = kx::test::RunProgram(unrar, {"t", host}, PeerEnv);
        EXPECT_EQ(t.exitCode, 0) << t.out;
        EXPECT_NE(t.out.find("All OK"), std::string::npos) << t.out;
        if (v.comments) {
            EXPECT_NE(t.out.find("Kollix-Archivkommentar"), std::string::npos) << t.out;
        }
        // The closing slash makes unrar take the argument as the target folder and not as the name
        // of a file to extract.
        auto x = kx::test::RunProgram(unrar, {"x", "-y", host, pc.Host("UNRAR") + "/"}, PeerEnv);
        ASSERT_EQ(x.exitCode, 0) << x.out;
        ExpectSameTree(source, pc.Host("UNRAR"), "unrar");
    }
    if (std::string sevenZip = FindTool("7z"); !sevenZip.empty()) {
        ++peers;
        auto t = kx::test::RunProgram(sevenZip, {"t", host}, PeerEnv);
        EXPECT_EQ(t.exitCode, 0) << t.out;
        EXPECT_NE(t.out.find("Everything is Ok"), std::string::npos) << t.out;
        auto x =
            kx::test::RunProgram(sevenZip, {"x", "-y", "-o" + pc.Host("SEVENZIP"), host}, PeerEnv);
        ASSERT_EQ(x.exitCode, 0) << x.out;
        ExpectSameTree(source, pc.Host("SEVENZIP"), "7z");
    }
    // bsdtar reads only the first file of a solid archive.
    if (std::string bsdtar = FindTool("bsdtar"); !bsdtar.empty() && v.solidSwitch != "-s+") {
        ++peers;
        // bsdtar changes into the folder given with -C and does not create it.
        pc.MakeDir("BSDTAR");
        auto x = kx::test::RunProgram(bsdtar, {"-xf", host, "-C", pc.Host("BSDTAR")}, PeerEnv);
        ASSERT_EQ(x.exitCode, 0) << x.out;
        ExpectSameTree(source, pc.Host("BSDTAR"), "bsdtar");
    }
    // GTEST_SKIP returns from the test, so without a peer the reading back by RAR.EXE below does
    // not run either.
    if (peers == 0)
        GTEST_SKIP() << "no peer reader is installed";

    // RAR.EXE reads back what the peers read.
    auto t = pc.Run(" t -c- " + archive);
    EXPECT_EQ(t.exitCode, 0) << t.err;
    pc.MakeDir("BACK");
    auto x = pc.Run(" x -c- " + archive, "BACK");
    ASSERT_EQ(x.exitCode, 0) << x.err;
    ExpectSameTree(source, pc.Host("BACK"), "RAR.EXE");
}

INSTANTIATE_TEST_SUITE_P(Variants, RarProgramPeers,
                         ::testing::Values(Variant{"plain", "-s-", false, false},
                                           Variant{"comments", "-s-", true, false},
                                           Variant{"locked", "-s-", true, true},
                                           Variant{"solid", "-s+", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx::rar::test
