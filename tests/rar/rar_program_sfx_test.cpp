// The built RAR.EXE's self-extracting archives: made with -sfx and s, kept by updates, run
// on the host into the current directory and nowhere else, read by 7-Zip and unrar.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/rar/rar_program_util.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar::test {
namespace {

namespace fs = std::filesystem;

// Makes self-extracting archives with RAR.EXE and starts them as ordinary host programs. The
// archives are created below C: through RarPc, and RunSfx then runs the same file by its host path
// with `cwd` as current directory, which is where the module extracts. It creates that folder
// first, as a process cannot start in a missing one. The results are read back through the same
// RarPc. The test with a password starts the module through setsid or RunOnTerminal instead,
// because there it matters whether a terminal is present.
kx::test::ProgramRun RunSfx(const RarPc& pc, const std::string& sfx, const std::string& cwd,
                            std::vector<std::string> args = {}) {
    fs::create_directories(pc.Host(cwd));
    return kx::test::RunProgram(pc.Host(sfx), args, {}, true, 60, pc.Host(cwd));
}

TEST(RarSfx, MadeArchivesRunOnTheHostAndPeersReadThem) {
    RarPc pc;
    const Bytes big = Pattern(70001, 3);
    pc.Write("SRC/Unter/gross.bin", std::string(big.begin(), big.end()));
    pc.Write("SRC/klein.txt", "klein");
    pc.MakeDir("ARC");
    auto a = pc.Run(" a -r -sfx C:\\ARC\\S.EXE *.*", "SRC");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    struct stat st;
    ASSERT_EQ(::stat(pc.Host("ARC/S.EXE").c_str(), &st), 0);
    // Without the execute bit the host could not start the file in RunSfx.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    // The literal is split because E is a hexadecimal digit: written in one piece, the escape
    // would swallow it and no longer mean the byte 7f.
    EXPECT_EQ(pc.Read("ARC/S.EXE").substr(0, 4), "\x7f" "ELF");
    // Three entries: the two files and the folder `Unter`.
    EXPECT_EQ(ParseRarList(pc.Run(" l -c- -std C:\\ARC\\S.EXE").out).size(), 3u);
    auto run = RunSfx(pc, "ARC/S.EXE", "OUT");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Compared inside EXPECT_TRUE so that a failure does not print 70001 binary bytes.
    EXPECT_TRUE(pc.Read("OUT/Unter/gross.bin") == std::string(big.begin(), big.end()));
    EXPECT_EQ(pc.Read("OUT/klein.txt"), "klein");
    // Existing files stay unless -o+ is given.
    pc.Write("OUT/klein.txt", "eigen");
    EXPECT_EQ(RunSfx(pc, "ARC/S.EXE", "OUT").exitCode, 0);
    EXPECT_EQ(pc.Read("OUT/klein.txt"), "eigen");
    EXPECT_EQ(RunSfx(pc, "ARC/S.EXE", "OUT", {"-o+"}).exitCode, 0);
    EXPECT_EQ(pc.Read("OUT/klein.txt"), "klein");
    EXPECT_NE(RunSfx(pc, "ARC/S.EXE", "OUT", {"-l"}).out.find("klein.txt"), std::string::npos);
    // An update keeps the module in front.
    pc.Write("SRC/neu.txt", "neu");
    ASSERT_EQ(pc.Run(" a C:\\ARC\\S.EXE neu.txt", "SRC").exitCode, 0);
    EXPECT_EQ(pc.Read("ARC/S.EXE").substr(0, 4), "\x7f" "ELF");
    // A new folder, so neu.txt can only come from the updated archive and no file left by the runs
    // above gets in the way.
    EXPECT_EQ(RunSfx(pc, "ARC/S.EXE", "OUT2").exitCode, 0);
    EXPECT_EQ(pc.Read("OUT2/neu.txt"), "neu");
    // 7-Zip lists and unrar tests, but both print the entry names, so finding the file added last
    // shows that they got past the module to the updated archive.
    for (const auto& [tool, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"7z", {"l"}}, {"unrar", {"t"}}}) {
        const std::string path = kx::test::FindTool(tool);
        if (path.empty())
            continue;
        std::vector<std::string> argv = args;
        argv.push_back(pc.Host("ARC/S.EXE"));
        auto r = kx::test::RunProgram(path, argv, {{"LC_ALL", "C.UTF-8"}});
        EXPECT_NE(r.out.find("neu.txt"), std::string::npos) << tool << r.out;
    }
    // Repair writes a plain archive.
    auto repair = pc.Run(" r C:\\ARC\\S.EXE", "ARC");
    EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    // The signature stands at the very beginning, so no module precedes it.
    EXPECT_EQ(pc.Read("ARC/$RECOVER.RAR").substr(0, 4), "Rar!");
}

TEST(RarSfx, ConvertingKeepsExtractionInsideAndNamesOnlyModulesOfTheProgramFolder) {
    RarPc pc;
    const uint32_t t = DosTime(2000, 1, 1, 0, 0, 0);
    Bytes bytes = BuildArchive({{"../../flucht.txt", ToBytes("a"), false, t, DosAttr::Archive, {}},
                                {"/etc/absolut.txt", ToBytes("b"), false, t, DosAttr::Archive, {}}});
    pc.Write("ARC/BOESE.RAR", std::string(bytes.begin(), bytes.end()));
    auto s = pc.Run(" s C:\\ARC\\BOESE.RAR");
    ASSERT_EQ(s.exitCode, 0) << s.out << s.err;
    // The module runs two folders deep, so that a followed `../../flucht.txt` would land in the
    // root of C:, and one with a single `..` left in IN. Both places are checked below.
    auto run = RunSfx(pc, "ARC/BOESE.EXE", "IN/OUT");
    EXPECT_EQ(pc.Read("IN/OUT/flucht.txt"), "a");
    EXPECT_EQ(pc.Read("IN/OUT/etc/absolut.txt"), "b");
    EXPECT_FALSE(pc.Exists("flucht.txt"));
    EXPECT_FALSE(pc.Exists("IN/flucht.txt"));
    // Twice is refused; a module from elsewhere is never taken.
    EXPECT_NE(pc.Run(" s C:\\ARC\\BOESE.RAR").exitCode, 0);
    pc.Write("SRC/a.txt", "a");
    // The first module does not exist. The second does, as it was made by the conversion above, so
    // its refusal is about where it lies and not about a missing file.
    for (const char* line : {" a -sfxKEINES.SFX C:\\ARC\\N.EXE a.txt",
                             " a -sfx..\\..\\ARC\\BOESE.EXE C:\\ARC\\N.EXE a.txt"}) {
        auto r = pc.Run(line, "SRC");
        EXPECT_NE(r.exitCode, 0) << line;
        EXPECT_NE(r.err.find("sfx module"), std::string::npos) << r.err;
        // The module has to be checked before the archive is created, or a failed command would
        // leave a file behind.
        EXPECT_FALSE(pc.Exists("ARC/N.EXE")) << line;
    }
}

TEST(RarSfx, ASetCanBeginWithTheModule) {
    RarPc pc;
    const Bytes big = Pattern(300001, 4);
    pc.Write("SRC/gross.bin", std::string(big.begin(), big.end()));
    pc.MakeDir("ARC");
    // The first volume has to hold the module as well as data, and 100 is less than that needs.
    auto tooSmall = pc.Run(" a -v100 -sfx C:\\ARC\\V.EXE gross.bin", "SRC");
    EXPECT_NE(tooSmall.exitCode, 0);
    EXPECT_NE(tooSmall.err.find("too small"), std::string::npos) << tooSmall.err;
    // With nothing left over, the next command creates the set from the start and does not meet a
    // partial V.EXE.
    EXPECT_FALSE(pc.Exists("ARC/V.EXE"));
    auto a = pc.Run(" a -v400 -sfx C:\\ARC\\V.EXE gross.bin", "SRC");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    // A second volume proves that 400 has room for the module but not for the whole file besides,
    // so the set really is split.
    EXPECT_TRUE(pc.Exists("ARC/V.r00"));
    pc.MakeDir("OUT");
    auto x = pc.Run(" x -vv -y C:\\ARC\\V.EXE *.* -ep-", "OUT", "\n\n");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_TRUE(pc.Read("OUT/gross.bin") == std::string(big.begin(), big.end()));
    const std::string unrar = kx::test::FindTool("unrar");
    if (!unrar.empty()) {
        // Only the first volume is named; unrar has to find the following ones from its name, and
        // it ends with 0 only if the file is complete across them.
        auto r = kx::test::RunProgram(unrar, {"t", pc.Host("ARC/V.EXE")}, {});
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
}

TEST(RarSfx, AnEncryptedOneAsksOnTheTerminalAndWithoutOneSaysWhy) {
    // setsid -w runs the module without a controlling terminal, as from cron or a service.
    const std::string setsid = kx::test::FindTool("setsid");
    if (setsid.empty())
        GTEST_SKIP() << "setsid is not installed";
    RarPc pc;
    // Long enough that a wrong key gives data no encoder wrote, not only a CRC error.
    std::string secret;
    for (int i = 0; i < 2000; ++i) secret += "Zeile " + std::to_string(i) + "\n";
    pc.Write("SRC/geheim.txt", secret);
    pc.MakeDir("ARC");
    ASSERT_EQ(pc.Run(" a -sfx -pApfel C:\\ARC\\G.EXE geheim.txt", "SRC").exitCode, 0);
    fs::create_directories(pc.Host("OUT"));
    // Extracting and testing both need the password, so both must fail in the same way. With -w
    // setsid waits for the module and passes on its exit code, which is the 3 expected below.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-w", pc.Host("ARC/G.EXE")},
          std::vector<std::string>{"-w", pc.Host("ARC/G.EXE"), "-t"}}) {
        auto run = kx::test::RunProgram(setsid, args, {}, true, 60, pc.Host("OUT"));
        EXPECT_EQ(run.exitCode, 3) << run.out;
        EXPECT_NE(run.out.find("encrypted"), std::string::npos) << run.out;
    }
    // The refusal must come before any output file is created.
    EXPECT_TRUE(fs::is_empty(pc.Host("OUT")));
    // On a terminal: a wrong password is named as the likely cause and leaves no file.
    int exitCode = -1;
    std::string shown =
        pc.RunOnTerminal(pc.Host("ARC/G.EXE"), {}, "OUT", "Password: ", {"Birne"}, exitCode);
    EXPECT_EQ(exitCode, 3) << shown;
    EXPECT_NE(shown.find("wrong password?"), std::string::npos) << shown;
    // The terminal output must not echo what was typed at the password prompt.
    EXPECT_EQ(shown.find("Birne"), std::string::npos) << shown;
    // Also a condition for the next run: with no geheim.txt present, the right password meets no
    // existing file that would be kept.
    EXPECT_TRUE(fs::is_empty(pc.Host("OUT")));
    shown = pc.RunOnTerminal(pc.Host("ARC/G.EXE"), {}, "OUT", "Password: ", {"Apfel"}, exitCode);
    EXPECT_EQ(exitCode, 0) << shown;
    EXPECT_EQ(pc.Read("OUT/geheim.txt"), secret);
}

}  // namespace
}  // namespace kx::rar::test
