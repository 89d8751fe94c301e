// ALV's argument forms, messages, page prompt, keys and end, run headless on small ARC and ZIP
// fixtures built from the published layouts (tests/archive's fixture builder).
#include <gtest/gtest.h>

#include <filesystem>

#include "alv/viewer.h"
#include "platform/pc/virtual_pc.h"
#include "tests/alv/alv_harness.h"
#include "tests/archive/fixture_builder.h"
#include "tests/archive/test_support.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using test::AlvPc;
using test::AnyScreenHas;
using test::ListingsOf;
using test::ScreensWith;
using test::TextOf;

const std::string NoMatch = "Keine entsprechende(n) Datei(en) gefunden !";
const std::string PagePrompt = "Mehr? (ESC = Nächste, F10 = Abbruch) ...";

// An ARC archive of n stored members M1 .. Mn, 10 bytes each.
void PutArc(const fs::path& file, int members) {
    std::vector<fixtures::Member> m;
    for (int i = 1; i <= members; ++i) m.push_back({"M" + std::to_string(i), std::string(10, 'x')});
    testing::WriteFile(file, fixtures::MakeArc(m, std::vector<uint8_t>(m.size(), 2)));
}

class AlvRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pc_ = new AlvPc(false, false); }
    static void TearDownTestSuite() { delete pc_; }
    static AlvPc* pc_;
};

AlvPc* AlvRun::pc_ = nullptr;

TEST_F(AlvRun, WithoutArgumentListsNamenlosZip) {
    fs::path work = pc_->WorkDir("noarg");
    auto missing = pc_->Alv({}, "Enter", work);
    EXPECT_EQ(missing.exitCode, 0) << missing.out;
    EXPECT_TRUE(AnyScreenHas(missing, "NAMENLOS.ZIP : keine bekannte Archiv-Datei !"));
    EXPECT_TRUE(AnyScreenHas(missing, "Bitte Taste drücken (F10 = Abbruch)..."));

    PutArc(work / "NAMENLOS.ZIP", 2);
    auto present = pc_->Alv({}, "Enter", work);
    EXPECT_EQ(present.exitCode, 0);
    auto listings = ListingsOf(present);
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0].title, "NAMENLOS.ZIP");
    EXPECT_EQ(listings[0].entries.size(), 2u);
}

TEST_F(AlvRun, DirectoryListsEachFileOrSaysItIsNoArchive) {
    fs::path dir = pc_->WorkDir("adir");
    PutArc(dir / "A.ARC", 1);
    testing::WriteFile(dir / "B.TXT", std::string("just text"));
    PutArc(dir / "C.ARC", 3);
    // Typed in lower case, as a directory without dot: every file in it, in search order.
    auto run = pc_->Alv({"c:\\work\\adir"}, "Enter Enter Enter");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    auto listings = ListingsOf(run);
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0].title, "A.ARC");
    EXPECT_EQ(listings[1].title, "C.ARC");
    EXPECT_EQ(listings[1].entries.size(), 3u);
    EXPECT_TRUE(AnyScreenHas(run, "B.TXT : keine bekannte Archiv-Datei !"));
}

TEST_F(AlvRun, NameWithoutDotSearchesAnyExtension) {
    fs::path work = pc_->WorkDir("nodot");
    PutArc(work / "TEST.ARC", 1);
    auto found = pc_->Alv({"test"}, "Enter", work);
    auto listings = ListingsOf(found);
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0].title, "TEST.ARC");

    auto none = pc_->Alv({"OTHER"}, "Enter", work);
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_TRUE(AnyScreenHas(none, NoMatch));
    EXPECT_TRUE(AnyScreenHas(none, "Bitte Taste drücken..."));
}

TEST_F(AlvRun, DirectoryThatCannotBeEnteredMatchesNothing) {
    fs::path work = pc_->WorkDir("nodir");
    PutArc(work / "HERE.ARC", 1);
    // HERE.ARC matches *.ARC where ALV starts, but the user asked for another directory.
    auto run = pc_->Alv({"MISSING\\*.ARC"}, "Enter", work);
    EXPECT_TRUE(AnyScreenHas(run, NoMatch));
    EXPECT_TRUE(ListingsOf(run).empty());
}

TEST_F(AlvRun, WildcardListsEveryMatchUntilF10) {
    fs::path work = pc_->WorkDir("wild");
    PutArc(work / "ONE.ARC", 1);
    PutArc(work / "TWO.ARC", 2);
    auto both = pc_->Alv({"*.ARC"}, "Enter Enter", work);
    auto listings = ListingsOf(both);
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(listings[0].title, "ONE.ARC");
    EXPECT_EQ(listings[1].title, "TWO.ARC");

    auto stopped = pc_->Alv({"*.ARC"}, "F10", work);
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_EQ(ListingsOf(stopped).size(), 1u);

    // F10 at the not-an-archive message ends the program too.
    testing::WriteFile(work / "A.TXT", std::string("text"));
    auto atMessage = pc_->Alv({"*.*"}, "F10", work);
    EXPECT_EQ(atMessage.exitCode, 0);
    EXPECT_TRUE(AnyScreenHas(atMessage, "A.TXT : keine bekannte Archiv-Datei !"));
    EXPECT_TRUE(ListingsOf(atMessage).empty());
}

TEST_F(AlvRun, PagePromptAfterEveryEighteenLines) {
    fs::path work = pc_->WorkDir("pages");
    PutArc(work / "E18.ARC", 18);
    PutArc(work / "E19.ARC", 19);

    // Exactly 18 lines: one prompt, after the 18th, then the totals.
    auto exact = pc_->Alv({"E18.ARC"}, "Enter Enter", work);
    EXPECT_EQ(ScreensWith(exact, PagePrompt), 1);
    auto listings = ListingsOf(exact);
    ASSERT_EQ(listings.size(), 1u);
    ASSERT_EQ(listings[0].entries.size(), 18u);
    EXPECT_EQ(listings[0].entries.front().name, "M1");
    EXPECT_EQ(listings[0].totals[0], 180);

    // A 19th line scrolls the first one away.
    auto more = pc_->Alv({"E19.ARC"}, "Enter Enter", work);
    EXPECT_EQ(ScreensWith(more, PagePrompt), 1);
    listings = ListingsOf(more);
    ASSERT_EQ(listings.size(), 1u);
    ASSERT_EQ(listings[0].entries.size(), 18u);
    EXPECT_EQ(listings[0].entries.front().name, "M2");
    EXPECT_EQ(listings[0].entries.back().name, "M19");

    // Esc (or the right button) at the prompt goes on with the next archive, F10 ends.
    for (const char* key : {"Esc", "MouseR"}) {
        auto skipped = pc_->Alv({"E*.ARC"}, std::string(key) + " Enter Enter", work);
        listings = ListingsOf(skipped);
        ASSERT_EQ(listings.size(), 1u) << key;
        EXPECT_EQ(listings[0].title, "E19.ARC") << key;
    }
    auto ended = pc_->Alv({"E*.ARC"}, "F10", work);
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_TRUE(ListingsOf(ended).empty());
    EXPECT_EQ(ScreensWith(ended, PagePrompt), 1);
}

TEST_F(AlvRun, NamesAlignAtTheirDotAndGrownEntriesRateNegative) {
    fs::path work = pc_->WorkDir("lines");
    // A name with a short extension, 400 bytes that took 500 in the archive under a name
    // without extension (not first: the opener takes a grown first entry for no header).
    std::vector<fixtures::Member> members = {
        {"A.B", std::string(10, 'b')},
        {"README", std::string(500, 'r'), 0x5A21, 0x6000, 400},
        {"ABCDEFGH.TXT", std::string(30, 'c'), 0x5A21, 0x6000, 60},
    };
    testing::WriteFile(work / "L.ARC", fixtures::MakeArc(members, {2, 2, 2}));
    auto run = pc_->Alv({"L.ARC"}, "Enter", work);
    auto listings = ListingsOf(run);
    ASSERT_EQ(listings.size(), 1u);
    ASSERT_EQ(listings[0].entries.size(), 3u);
    EXPECT_EQ(listings[0].entries[0].rate, 0);
    EXPECT_EQ(listings[0].entries[1].rate, -25);
    EXPECT_EQ(listings[0].entries[2].rate, 50);
    EXPECT_EQ(listings[0].entries[0].date, " 1. 1. 25");
    // The name column is 13 wide, then three blanks and the day in two.
    std::string screen = TextOf(run.screens.at(0));
    for (std::string name : {"README" + std::string(7, ' '), "A" + std::string(7, ' ') + ".B   ",
                             std::string("ABCDEFGH.TXT ")}) {
        EXPECT_NE(screen.find("│  " + name + "    1. 1. 25"), std::string::npos) << screen;
    }
}

// The end routine puts the start directory back, whatever directory the argument entered.
TEST(AlvEnd, StartDirectoryAndCursorComeBack) {
    test::ScratchDir dir;
    fs::path c = fs::path(dir.path()) / "c";
    fs::create_directories(c / "WORK/SUB");
    PutArc(c / "WORK/SUB/X.ARC", 1);
    ProfileResult profile = ParseMachineProfile("[drives]\nC = " + c.string() + "\n",
                                                (fs::path(dir.path()) / "pc.ini").string(),
                                                fs::path(dir.path()) / "state");
    ASSERT_TRUE(profile.ok()) << profile.error;
    ProgramStart start;
    start.programFile = c / "WORK/ALV.EXE";
    start.programPath = "C:\\WORK\\ALV.EXE";
    start.commandTail = " SUB\\*.ARC";
    ConsoleOptions console;
    console.headless = true;
    console.keys = "Enter Enter";
    DosHandOver noParent;
    noParent.environment = EnvironmentBlock::FromEntries({{"COMSPEC", "C:\\COMMAND.COM"}}, 256);
    // The PC starts in C:\WORK.
    VirtualPc pc(profile.profile, start, console, noParent);
    ASSERT_EQ(pc.GetDos().SetCurrentDrive('C'), DosOk);
    ASSERT_EQ(pc.GetDos().ChangeDirectory("C:\\WORK"), DosOk);
    pc.Tk().SetCursorPos(7, 9);
    EXPECT_EQ(alv::AlvMain(pc), 0);
    auto cwd = pc.GetDos().CurrentDirectoryPath();
    ASSERT_TRUE(cwd.ok());
    EXPECT_EQ(cwd.value, "C:\\WORK");
    EXPECT_EQ(pc.Tk().GetCursorShape(), CursorShape::Normal);
    EXPECT_EQ(pc.Tk().CursorColumn(), 7);
    EXPECT_EQ(pc.Tk().CursorRow(), 9);
    EXPECT_EQ(pc.Tk().OpenWindowCount(), 0);
}

}  // namespace
}  // namespace kx
