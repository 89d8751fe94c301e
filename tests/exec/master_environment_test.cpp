// The master environment: built-in variables, the profile's, and changes kept over runs.
#include "platform/exec/master_environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/exec/exec_fixture.h"

namespace kx {
namespace {

// Checks which variables a DOS program starts with: built-in defaults first, then the profile's,
// then changes made through Set, with the later source winning. Each Load builds its result afresh
// from the profile and the state folder, so a change made on one object is expected in the next
// one loaded, carried there by state/master.env. The last test follows the result on to
// StartEnvironment, which chooses between this block and the one a parent hands over.
class MasterEnvironmentTest : public test::ExecFixture {};

TEST_F(MasterEnvironmentTest, DefaultsNameTheProgramFolderAndTheHostPath) {
    std::filesystem::create_directories(dir / "c/kollix");
    // Only the absolute folders /usr/bin and /bin turn up in the expected PATH, as H: paths behind
    // the program's own folder; the relative entry and /no/such are left out.
    auto vars = DefaultMasterVariables(*dos, dir / "c/kollix", "/usr/bin:relative:/no/such:/bin");
    std::map<std::string, std::string> m(vars.begin(), vars.end());
    EXPECT_EQ(m["COMSPEC"], "C:\\KOLLIX\\COMMAND.COM");
    EXPECT_EQ(m["PATH"], "C:\\KOLLIX;H:\\USR\\BIN;H:\\BIN");
    EXPECT_EQ(m["PROMPT"], "$P$G");
}

TEST_F(MasterEnvironmentTest, ProfileVariablesWinAndChangesOutliveTheProgram) {
    profile.environment = {{"COMSPEC", "C:\\4DOS.COM"}, {"TMPARC", "C:\\TMP"}};
    MasterEnvironment first = MasterEnvironment::Load(profile, *dos, dir / "c");
    EXPECT_EQ(first.Block().Get("COMSPEC"), "C:\\4DOS.COM");
    EXPECT_EQ(first.Block().Get("TMPARC"), "C:\\TMP");
    EXPECT_GE(first.Block().FreeBytes(), MasterSpareBytes);
    // The name is given in lower case but stored and found again as RCNF.
    ASSERT_TRUE(first.Set("rcnf", "C:\\KOLLIX\\KOLLIX.CNF"));
    // An empty value removes the variable. The file still keeps the line TMPARC=, because without
    // it the profile's C:\TMP would return at the next Load.
    ASSERT_TRUE(first.Set("TMPARC", ""));

    MasterEnvironment next = MasterEnvironment::Load(profile, *dos, dir / "c");
    EXPECT_EQ(next.Block().Get("RCNF"), "C:\\KOLLIX\\KOLLIX.CNF");
    EXPECT_EQ(next.Block().Get("TMPARC"), std::nullopt);
    EXPECT_EQ(next.Block().Get("COMSPEC"), "C:\\4DOS.COM");
    EXPECT_EQ(test::ReadFile(dir / "state/master.env"), "RCNF=C:\\KOLLIX\\KOLLIX.CNF\nTMPARC=\n");
}

TEST_F(MasterEnvironmentTest, TheHostsRarVariableCountsUnlessThePcSetsItsOwn) {
    ::setenv("RAR", "-m5 -zGrüße", 1);
    // The host's UTF-8 text arrives in CP437, ü as 81 and ß as E1. The literal is split because
    // the hex escape would otherwise take in the following e.
    EXPECT_EQ(MasterEnvironment::Load(profile, *dos, dir / "c").Block().Get("RAR"),
              "-m5 -zGr\x81\xE1" "e");
    profile.environment = {{"RAR", "-m1"}};
    EXPECT_EQ(MasterEnvironment::Load(profile, *dos, dir / "c").Block().Get("RAR"), "-m1");
    // The removal outweighs both other sources: the profile still says -m1 and the host variable
    // is still set.
    ASSERT_TRUE(MasterEnvironment::Load(profile, *dos, dir / "c").Set("RAR", ""));
    EXPECT_EQ(MasterEnvironment::Load(profile, *dos, dir / "c").Block().Get("RAR"), std::nullopt);
    ::unsetenv("RAR");
}

TEST_F(MasterEnvironmentTest, ProfileFixesTheSizeUnlessTheVariablesNeedMore) {
    profile.envSizeBytes = 2000;
    EXPECT_EQ(MasterEnvironment::Load(profile, *dos, dir / "c").Block().Size(), 2000u);
    profile.envSizeBytes = 160;
    profile.environment = {{"LANG", std::string(300, 'x')}};
    MasterEnvironment grown = MasterEnvironment::Load(profile, *dos, dir / "c");
    EXPECT_EQ(grown.Block().Get("LANG"), std::string(300, 'x'));
    // LANG= with 300 characters and its closing zero needs 306 bytes, more than the 160 asked for.
    // The block grows just enough, without the spare room a block of unfixed size gets.
    EXPECT_EQ(grown.Block().FreeBytes(), 0u);
}

TEST_F(MasterEnvironmentTest, TheBuiltInPcHasAPrivateTemporaryFolder) {
    HostPath base = dir / "c/tmp";
    std::filesystem::create_directories(base);
    HostPath temp = PrivateTempDirectory(base);
    ASSERT_EQ(temp, base / ("kollix-" + std::to_string(::geteuid())));
    struct stat st {};
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    MasterEnvironment master = MasterEnvironment::Load(profile, *dos, dir / "c", temp);
    ASSERT_TRUE(master.Block().Get("TEMP"));
    EXPECT_EQ(dos->DosToHost(*master.Block().Get("TEMP")).value, temp);
    // A link planted where the folder should be is not taken for it.
    HostPath other = dir / "c/other";
    // The link's target is a real folder, so a check that followed links would accept it.
    std::filesystem::create_directories(other / "elsewhere");
    ::symlink((other / "elsewhere").c_str(), (other / temp.filename()).c_str());
    EXPECT_EQ(PrivateTempDirectory(other), HostPath());
}

TEST_F(MasterEnvironmentTest, AProgramStartsWithWhatItsParentHandedOver) {
    MasterEnvironment master = MasterEnvironment::Load(profile, *dos, dir / "c");
    EnvironmentBlock fromMaster = StartEnvironment(DosHandOver{}, master);
    EXPECT_EQ(fromMaster.Entries(), master.Block().Entries());
    EXPECT_EQ(fromMaster.Size() % 16, 0u);
    DosHandOver handOver;
    // A handed-over block replaces the master's completely; nothing is merged into it.
    handOver.environment = EnvironmentBlock::FromEntries({{"ONLY", "THIS"}}, 64);
    EXPECT_EQ(StartEnvironment(handOver, master).Entries(), std::vector<std::string>{"ONLY=THIS"});
}

}  // namespace
}  // namespace kx
