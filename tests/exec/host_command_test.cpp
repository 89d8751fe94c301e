// Arguments and environments for host programs and our own.
#include "platform/exec/host_command.h"

#include <gtest/gtest.h>

#include "tests/exec/exec_fixture.h"

namespace kx {
namespace {

class HostCommandTest : public test::ExecFixture {
  protected:
    // The base set-up comes first, because it creates the C: folder that these files go into.
    // Their names mix case and contain blanks, so DOS spellings differ from the host's.
    void SetUp() override {
        test::ExecFixture::SetUp();
        std::filesystem::create_directories(dir / "c/Sub Dir");
        test::WriteFile(dir / "c/Read Me.txt", "x");
        test::WriteFile(dir / "c/b.txt", "x");
        test::WriteFile(dir / "c/Sub Dir/inner.txt", "x");
    }
};

// A bare name stays relative and takes its spelling from the disk; one with a drive becomes an
// absolute host path. A new file keeps the typed spelling, a pattern without matches is passed on
// as typed, and /X is left alone as a switch. A carriage return ends the tail.
TEST_F(HostCommandTest, DosNamesBecomeHostNamesAndWildcardsExpand) {
    const std::string c = dir / "c";
    struct Case {
        std::string tail;
        std::vector<std::string> args;
    } cases[] = {
        {" -n /X B.TXT", {"-n", "/X", "b.txt"}},
        {" RE~NUHUG.TXT", {"Read Me.txt"}},
        {" C:\\SU~UUAG1\\INNER.TXT", {c + "/Sub Dir/inner.txt"}},
        {" C:\\NEW.TXT", {c + "/NEW.TXT"}},
        {" *.TXT", {"./b.txt", "./Read Me.txt"}},
        {" C:\\SU~UUAG1\\*.*", {c + "/Sub Dir/inner.txt"}},
        {" *.ZIP missing \x84", {"*.ZIP", "missing", "ä"}},
        {"\tA\t\tB\r ignored", {"A", "B"}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(HostArguments(*dos, k.tail), k.args) << k.tail;
    }
}

TEST_F(HostCommandTest, ExpandedNamesNeverLookLikeOptions) {
    std::filesystem::create_directories(dir / "c/w/KEEPDIR");
    for (const char* f : {"-rf", "--version", "a.tmp"}) test::WriteFile(dir / ("c/w/" + std::string(f)), "x");
    ASSERT_EQ(dos->ChangeDirectory("C:\\W"), DosOk);
    auto args = HostArguments(*dos, " *.*");
    // Three files and the folder KEEPDIR: *.* also matches names without a dot, and folders are
    // included.
    ASSERT_EQ(args.size(), 4u);
    // A leading "./" keeps a file called -rf from being read as an option. The absolute path
    // further down begins with a slash and needs no such prefix.
    for (const std::string& a : args) EXPECT_EQ(a.rfind("./", 0), 0u) << a;
    EXPECT_NE(std::find(args.begin(), args.end(), "./-rf"), args.end());
    auto rooted = HostArguments(*dos, " C:\\W\\*.TMP");
    EXPECT_EQ(rooted, std::vector<std::string>{dir / "c/w/a.tmp"});
}

TEST_F(HostCommandTest, HostProgramsGetTheDosVariablesOverTheHostOnes) {
    EnvironmentBlock block(256);
    // The first entry becomes the host folder and H:\BIN becomes /bin; X: is no drive here, so its
    // entry is dropped. The host's own PATH follows, and /bin, named by both, appears once.
    block.Set("PATH", "C:\\SU~UUAG1;H:\\BIN;X:\\NODRIVE");
    block.Set("TEMP", "C:\\SU~UUAG1");
    block.Set("RAR", "-m5 \x84");
    block.Set("HOME", "C:\\");
    EnvStrings base{"PATH=/bin:/usr/bin", "HOME=/root", "KX_KEYS=Enter",
                    "KX_DOS_TAIL=x",      "LINES=50",   "LANG=C.UTF-8", "KX_DOS_HANDOVER=5"};
    EnvStrings env = HostProgramEnvironment(*dos, block, base, "xterm");
    auto has = [&](const std::string& e) {
        return std::find(env.begin(), env.end(), e) != env.end();
    };
    EXPECT_TRUE(has("PATH=" + (dir / "c/Sub Dir") + ":/bin:/usr/bin"));
    EXPECT_TRUE(has("TEMP=" + (dir / "c/Sub Dir")));
    EXPECT_TRUE(has("RAR=-m5 ä"));
    // The block's value wins over /root, but unlike TEMP it is passed as the DOS text, not turned
    // into a host path.
    EXPECT_TRUE(has("HOME=C:\\"));
    EXPECT_TRUE(has("TERM=xterm"));
    EXPECT_TRUE(has("LANG=C.UTF-8"));
    // Naming a terminal type means the child gets a terminal of its own, so the parent's scripted
    // keys and line count must not reach it.
    for (const char* gone : {"KX_KEYS", "KX_DOS_TAIL", "KX_DOS_HANDOVER", "LINES"}) {
        EXPECT_TRUE(std::none_of(env.begin(), env.end(), [&](const std::string& e) {
            return e.rfind(gone, 0) == 0;
        })) << gone;
    }
    // Without a child terminal the process's own console variables pass on.
    EnvStrings inherited = HostProgramEnvironment(*dos, EnvironmentBlock(16), base, "");
    EXPECT_NE(std::find(inherited.begin(), inherited.end(), "KX_KEYS=Enter"), inherited.end());
}

// Hand-over variables inherited from our own start are removed first. An old number such as 4
// could otherwise point the child at the wrong descriptor; only the new 7 remains, next to
// unrelated variables like HOME.
TEST_F(HostCommandTest, OurProgramsGetOnlyTheNumberOfTheirHandOverFile) {
    EnvStrings env = OwnProgramEnvironment(
        {"KX_DOS_TAIL=old", "KX_DOS_ENV=1:", "KX_DOS_HANDOVER=4", "HOME=/h"}, "", 7);
    EXPECT_EQ(env, (EnvStrings{"HOME=/h", "KX_DOS_HANDOVER=7"}));
}

}  // namespace
}  // namespace kx
