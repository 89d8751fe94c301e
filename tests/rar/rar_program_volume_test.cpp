// The built RAR.EXE with volume sets: sizes kept, names counted on, every volume walked by
// ours and by unrar and 7-Zip, new-style sets of others, missing volumes, and -vv.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/name_table.h"
#include "tests/rar/rar_program_util.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar::test {
namespace {

namespace fs = std::filesystem;

struct Tree {
    std::string big, small;
};

Tree MakeSource(const RarPc& pc) {
    const Bytes big = Pattern(250001, 5);
    Tree t{std::string(big.begin(), big.end()), "klein\n"};
    pc.Write("SRC/Daten/gross.bin", t.big);
    pc.Write("SRC/klein.txt", t.small);
    return t;
}

bool PeerReads(const RarPc& pc, const std::string& tool, std::vector<std::string> args,
               const std::string& archive, const Tree& t, const std::string& out) {
    const std::string path = kx::test::FindTool(tool);
    if (path.empty())
        return true;
    fs::create_directories(pc.Host(out));
    args.push_back(pc.Host(archive));
    auto r = kx::test::RunProgram(path, args, {{"LC_ALL", "C.UTF-8"}}, true, 60, pc.Host(out));
    EXPECT_EQ(r.exitCode, 0) << tool << " " << r.out;
    return pc.Read(out + "/Daten/gross.bin") == t.big && pc.Read(out + "/klein.txt") == t.small;
}

TEST(RarVolumes, SetsKeepTheirSizeAndEveryReaderWalksThem) {
    RarPc pc;
    const Tree t = MakeSource(pc);
    pc.MakeDir("ARC");
    auto a = pc.Run(" a -r -v100 C:\\ARC\\DATEN.000 *.*", "SRC");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    const std::vector<std::string> names = {"DATEN.000", "DATEN.001", "DATEN.002"};
    for (const std::string& name : names) {
        ASSERT_TRUE(pc.Exists("ARC/" + name)) << name;
        EXPECT_LE(fs::file_size(pc.Host("ARC/" + name)), 100000u) << name;
    }
    EXPECT_FALSE(pc.Exists("ARC/DATEN.003"));
    pc.MakeDir("OUT");
    auto x = pc.Run(" x C:\\ARC\\DATEN.000", "OUT");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_TRUE(pc.Read("OUT/Daten/gross.bin") == t.big);
    EXPECT_EQ(ParseRarList(pc.Run(" l -c- -std C:\\ARC\\DATEN.000").out).size(), 3u);
    EXPECT_TRUE(PeerReads(pc, "unrar", {"x", "-y"}, "ARC/DATEN.000", t, "UNRAR"));
    EXPECT_TRUE(PeerReads(pc, "7z", {"x", "-y", "-trar"}, "ARC/DATEN.000", t, "7Z"));
}

TEST(RarVolumes, RarNamesCountOnAndEncryptedSetsDecryptEverywhere) {
    RarPc pc;
    const Tree t = MakeSource(pc);
    pc.MakeDir("ARC");
    // Lower case as 7-Zip looks for the next volumes: it counts on in lower case.
    auto a = pc.Run(" a -r -v60 -pVolumen C:\\ARC\\satz.rar *.*", "SRC");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    for (const char* name : {"satz.rar", "satz.r00", "satz.r01", "satz.r02"})
        EXPECT_TRUE(pc.Exists(std::string("ARC/") + name)) << name;
    pc.MakeDir("OUT");
    auto x = pc.Run(" x -pVolumen C:\\ARC\\satz.rar", "OUT");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_TRUE(pc.Read("OUT/Daten/gross.bin") == t.big);
    EXPECT_TRUE(PeerReads(pc, "unrar", {"x", "-y", "-pVolumen"}, "ARC/satz.rar", t, "UNRAR"));
    EXPECT_TRUE(PeerReads(pc, "7z", {"x", "-y", "-pVolumen"}, "ARC/satz.rar", t, "7Z"));
}

TEST(RarVolumes, AVolumeMissingInTheMiddleIsAnErrorAndLeavesNoPart) {
    RarPc pc;
    MakeSource(pc);
    pc.MakeDir("ARC");
    ASSERT_EQ(pc.Run(" a -r -v100 C:\\ARC\\DATEN.000 *.*", "SRC").exitCode, 0);
    fs::remove(pc.Host("ARC/DATEN.001"));
    pc.MakeDir("OUT");
    auto x = pc.Run(" x C:\\ARC\\DATEN.000", "OUT");
    EXPECT_NE(x.exitCode, 0);
    EXPECT_NE(x.err.find("DATEN.001"), std::string::npos) << x.err;
    EXPECT_NE(x.err.find("missing"), std::string::npos) << x.err;
    EXPECT_FALSE(pc.Exists("OUT/Daten/gross.bin"));
    // A set is made anew, never over an old one.
    auto again = pc.Run(" a -r -v100 C:\\ARC\\DATEN.000 *.*", "SRC");
    EXPECT_NE(again.exitCode, 0);
    EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
}

TEST(RarVolumes, PauseAsksBeforeEachNextVolumeAndTheRestoreLineReadsSetsAndSingles) {
    RarPc pc;
    const Tree t = MakeSource(pc);
    pc.MakeDir("ARC");
    auto a = pc.Run(" a -r -vv -v100 C:\\ARC\\DATEN.000 *.*", "SRC", "\n\n\n\n");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    std::size_t asked = 0;
    for (std::size_t at = a.err.find("Insert a new disk"); at != std::string::npos;
         at = a.err.find("Insert a new disk", at + 1))
        ++asked;
    EXPECT_EQ(asked, 2u) << a.err;
    // The restore line of the front end, on the set and on a single archive.
    pc.Write("OUT/klein.txt", "alt");
    auto x = pc.Run(" x -vv -o+ -y C:\\ARC\\DATEN.000 *.* -ep-", "OUT", "\n\n\n\n");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_TRUE(pc.Read("OUT/Daten/gross.bin") == t.big);
    EXPECT_EQ(pc.Read("OUT/klein.txt"), t.small);
    // A volume gone with the input at its end: the set ends there, it is not asked for forever.
    fs::rename(pc.Host("ARC/DATEN.001"), pc.Host("ARC/WEG.001"));
    pc.MakeDir("OUT3");
    auto gone = pc.Run(" x -vv -y C:\\ARC\\DATEN.000 *.* -ep-", "OUT3");
    EXPECT_EQ(gone.exitCode, 6) << gone.out << gone.err;
    EXPECT_FALSE(fs::exists(pc.Host("OUT3/Daten/gross.bin")));
    ASSERT_EQ(pc.Run(" a C:\\ARC\\EINZELN.RAR klein.txt", "SRC").exitCode, 0);
    pc.MakeDir("OUT2");
    auto single = pc.Run(" x -vv -y C:\\ARC\\EINZELN.RAR *.* -ep-", "OUT2");
    EXPECT_EQ(single.exitCode, 0) << single.out << single.err;
    EXPECT_EQ(pc.Read("OUT2/klein.txt"), t.small);
}

TEST(RarVolumes, NewStyleSetsOfOthersAreWalkedFromTheirFirstVolume) {
    RarPc pc;
    std::vector<std::string> names;
    for (int i = 1; i <= 4; ++i) {
        names.push_back("test_read_format_rar_multivolume.part000" + std::to_string(i) + ".rar");
        pc.Write("SET/" + names.back(), kx::test::ReadFile(std::string(KX_SOURCE_DIR) +
                                                          "/tests/rar/real/" + names.back()));
    }
    // The first volume by the DOS name its drive gives it; the others follow by real name.
    const NameTable table(names);
    auto l = pc.Run(" l -c- -std C:\\SET\\" + table.ShortNameFor(names[0]));
    ASSERT_EQ(l.exitCode, 0) << l.out << l.err;
    std::vector<ParsedEntry> entries = ParseRarList(l.out);
    ASSERT_GE(entries.size(), 2u) << l.out;
    EXPECT_EQ(entries[0].origSize, 241647978);
    // Every entry once: the big one is not listed again from the volumes it continues in.
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_NE(entries[i].name, entries[0].name);
    fs::remove(pc.Host("SET/" + names[2]));
    auto broken = pc.Run(" l -c- C:\\SET\\" + table.ShortNameFor(names[0]));
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_NE(broken.err.find("missing"), std::string::npos) << broken.err;
}

}  // namespace
}  // namespace kx::rar::test
