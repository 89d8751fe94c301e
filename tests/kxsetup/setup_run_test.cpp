// KXSETUP run as a user runs it, headless, in an installation folder on a virtual PC whose
// boot drive C: is a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/cp437.h"
#include "tests/support/run_program.h"

namespace kx {
namespace {

using test::ReadFile;
using test::WriteFile;

// The dialog up to "Alle Angaben okay", every entry taken as offered.
const std::string AllOffered = "Enter Enter Enter Enter Enter Enter Enter";

// Each test plays the dialog with a key script and then looks at what is left: the files on the
// drives, the dumped screens and the master environment. The order of the keys has to match the
// questions exactly, since one question more or less shifts all later answers.
class SetupRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "c/KOLLIX");
        std::filesystem::create_directories(dir / "d");
        std::filesystem::create_directories(dir / "e");
        Profile("");
    }
    // Drives A to E, with C: as the boot drive.
    void Profile(const std::string& more) {
        // Each call replaces the whole profile, so settings of an earlier call are gone. The extra
        // text follows the drive list and therefore has to open a section of its own.
        WriteFile(dir / "pc.ini", "[drives]\nC = " + (dir / "c") + "\nD = " + (dir / "d") +
                                      "\nE = " + (dir / "e") + "\n" + more);
    }
    test::ProgramRun Run(const std::string& keys, const std::string& cwd = "c/KOLLIX") {
        // The old dump goes first, so that Screens() cannot show the screens of an earlier run.
        // Drives and state are kept, which lets a second run build on the first.
        std::filesystem::remove(dir / "dump.txt");
        return test::RunProgram(test::BuildDir() + "/bin/kxsetup", {},
                                {{"KX_SCREEN", "headless"},
                                 {"KX_KEYS", keys},
                                 {"KX_DUMP", dir / "dump.txt"},
                                 {"KOLLIX_MACHINE", dir / "pc.ini"},
                                 {"XDG_STATE_HOME", dir / "state"},
                                 {"RCNF", std::nullopt}},
                                true, 60, dir / cwd);
    }
    std::string Screens() { return ReadFile(dir / "dump.txt"); }
    std::string Config() { return ReadFile(dir / "c/KOLLIX/KOLLIX.CNF"); }
    bool HasLine(const std::string& text, const std::string& line) {
        // The configuration is stored in code page 437, so the expected line is converted first.
        // With the CR LF in the search the value has to end there and cannot be the start of a
        // longer one.
        return text.find(Cp(line) + "\r\n") != std::string::npos;
    }
    std::string Master() { return ReadFile(dir / "state/kollix/master.env"); }

    test::ScratchDir dir;
};

TEST_F(SetupRun, FirstRunWritesConfigAndSystemFiles) {
    // The drives reach to E:, so the RAM disk would become F:, the letter given to the CD-ROM
    // here. That brings up the warning, which takes one Enter of its own.
    Profile("[drivers]\ncdrom = F\n");
    WriteFile(dir / "c/CONFIG.SYS", "FILES=30\r\n");
    WriteFile(dir / "c/AUTOEXEC.BAT", "@ECHO OFF\r\n");
    // Okay, save, RAM disk yes with the proposal, the CD-ROM warning, variables, AUTOEXEC.BAT,
    // no restart.
    auto run = Run(AllOffered + " J J J Enter Enter J J N");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::string cnf = Config();
    // The same 44 lines that SetupConfigLines returns, each with its line end.
    EXPECT_EQ(std::count(cnf.begin(), cnf.end(), '\n'), 44);
    for (const char* line :
         {"ARCHIVE=C:\\ARCHIVE", "LISTER=LIST.COM", "EDITOR=ZMEDIT.COM", "SCANNER=F-PROT.EXE",
          "DRUCKER=LPT1", "STARC=NAMENLOS", "STFILES=*.*", "AUTOMATISCHES SICHERN=NEIN"})
        EXPECT_TRUE(HasLine(cnf, line)) << line;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "c/ARCHIVE"));

    // 4096 KB of free EMS give a proposal of half, 2048. The .OLD files keep the text from before
    // the run.
    EXPECT_EQ(ReadFile(dir / "c/CONFIG.SYS"),
              "FILES=30\r\nDEVICE=C:\\KOLLIX\\RAMTREIB.SYS /D2048/S512/E128\r\n");
    EXPECT_EQ(ReadFile(dir / "c/CONFIG.OLD"), "FILES=30\r\n");
    EXPECT_EQ(ReadFile(dir / "c/AUTOEXEC.BAT"),
              "@ECHO OFF\r\nSET RCNF=C:\\KOLLIX\\KOLLIX.CNF\r\nSET RROU=C:\\KOLLIX\\KOLLIX.ROU\r\n"
              "SET RCOL=C:\\KOLLIX\\KOLLIX.COL\r\nSET FF=CDE\r\nSET TMPARC=F:\r\n");
    EXPECT_EQ(ReadFile(dir / "c/AUTOEXEC.OLD"), "@ECHO OFF\r\n");
    // TMPARC stands in AUTOEXEC.BAT but not here: CONFIG.SYS is only read at startup, so the RAM
    // disk drive does not exist yet.
    EXPECT_EQ(Master(),
              "RCNF=C:\\KOLLIX\\KOLLIX.CNF\nRROU=C:\\KOLLIX\\KOLLIX.ROU\n"
              "RCOL=C:\\KOLLIX\\KOLLIX.COL\nFF=CDE\n");
    std::string screens = Screens();
    EXPECT_NE(screens.find("Es wurden 4096 kBytes freier EMS-Speicher festgestellt."),
              std::string::npos);
    EXPECT_NE(screens.find("Vorschlag: 2048 kBytes."), std::string::npos);
    EXPECT_NE(screens.find("RAM-Disk kollidiert eventuell mit CD-ROM-Laufwerksbuchstabe!"),
              std::string::npos);
    EXPECT_EQ(screens.find("Warmstart"), std::string::npos);
}

TEST_F(SetupRun, CommentAnswersAndASecondRunAppendAgain) {
    WriteFile(dir / "c/CONFIG.SYS", "FILES=30\r\n");
    WriteFile(dir / "c/AUTOEXEC.BAT", "@ECHO OFF\r\n");
    // K to the RAM disk with an entry of 100; no variables now; K to AUTOEXEC.BAT.
    auto run = Run(AllOffered + " J J K A-D \"100\" Enter N K N");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // K writes the same lines with REM in front, and the entry of 100 is rounded up to 112.
    EXPECT_EQ(ReadFile(dir / "c/CONFIG.SYS"),
              "FILES=30\r\nREM DEVICE=C:\\KOLLIX\\RAMTREIB.SYS /D112/S512/E128\r\n");
    std::string autoexec = ReadFile(dir / "c/AUTOEXEC.BAT");
    EXPECT_NE(autoexec.find("REM SET FF=CDE\r\nREM SET TMPARC=F:\r\n"), std::string::npos);
    // Saying no to the variables leaves the master environment unwritten, although AUTOEXEC.BAT
    // gets its lines.
    EXPECT_FALSE(std::filesystem::exists(dir / "state/kollix/master.env"));
    EXPECT_EQ(Screens().find("A C H T U N G"), std::string::npos);

    std::string afterFirst = ReadFile(dir / "c/CONFIG.SYS");
    // The same folder again, now with J. The setup does not look for its own earlier line; it
    // appends another one below.
    run = Run(AllOffered + " J J J Enter N J N");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The backup is replaced in each run, so it holds the text from before the second run and no
    // longer the first original.
    EXPECT_EQ(ReadFile(dir / "c/CONFIG.OLD"), afterFirst);
    EXPECT_EQ(ReadFile(dir / "c/CONFIG.SYS"),
              afterFirst + "DEVICE=C:\\KOLLIX\\RAMTREIB.SYS /D2048/S512/E128\r\n");
}

TEST_F(SetupRun, SecondRunKeepsTheValuesItDoesNotAsk) {
    // The dialog does not ask for most of these keys, so their values must pass from the old file
    // through the record into the new one. On the way they are normalized: "ja" becomes JA and
    // LPT2: loses its colon.
    WriteFile(dir / "c/KOLLIX/KOLLIX.CNF",
              "STQUELL=C:\\QUELLE\r\nVARIABLE=-m3 -r\r\nUNTERVERZEICHNISSE=EIN\r\n"
              "AUTOMATISCHES SICHERN=ja\r\nINSTALL-SFX=IDOS.SFX\r\nSCANNER-PARAMETER=/ALL\r\n"
              "LISTER=C:\\UTIL\\LIST.COM\r\nDRUCKER=LPT2:\r\n");
    auto run = Run(AllOffered + " J J N N N N");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::string cnf = Config();
    for (const char* line : {"STQUELL=C:\\QUELLE", "VARIABLE=-m3 -r", "UNTERVERZEICHNISSE=EIN",
                             "AUTOMATISCHES SICHERN=JA", "INSTALL-SFX=IDOS.SFX",
                             "SCANNER-PARAMETER=/ALL", "LISTER=C:\\UTIL\\LIST.COM", "DRUCKER=LPT2"})
        EXPECT_TRUE(HasLine(cnf, line)) << line << "\n" << cnf;
}

TEST_F(SetupRun, NoAtTheConfirmationReadsTheFileAgain) {
    WriteFile(dir / "c/KOLLIX/KOLLIX.CNF", "LISTER=AUS.DATEI\r\n");
    // Pass one replaces the lister; N brings the file's value back; pass two takes it.
    auto run = Run("A-D \"ANDERS.COM\" Enter Enter Enter Enter Enter Enter Enter N " + AllOffered +
                   " J J N N N N");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(HasLine(Config(), "LISTER=AUS.DATEI")) << Config();
}

TEST_F(SetupRun, LeavingWritesNothing) {
    WriteFile(dir / "c/CONFIG.SYS", "FILES=30\r\n");
    // The scripts leave at different depths: after one, four and six entries, and at the
    // confirmation itself.
    const std::string escapes[] = {"Enter F10", "Enter Enter Enter Enter F10",
                                   "Enter Enter Enter Enter Enter Enter F10", AllOffered + " Esc"};
    for (const std::string& keys : escapes) {
        // All rounds share one folder, so a file written by any of them would also fail the rounds
        // after it. Leaving counts as a normal end with code 0.
        auto run = Run(keys);
        EXPECT_EQ(run.exitCode, 0) << keys << run.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "c/KOLLIX/KOLLIX.CNF")) << keys;
        EXPECT_EQ(ReadFile(dir / "c/CONFIG.SYS"), "FILES=30\r\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "c/CONFIG.OLD"));
    }
}

TEST_F(SetupRun, NoRamDiskOfferWithSrdiskOrLittleEms) {
    WriteFile(dir / "c/CONFIG.SYS", "FILES=30\r\n");
    for (const char* profile :
         {"[drivers]\nsrdisk = yes\n", "[pc]\nems_kb = 1008\n", "[pc]\nems_kb = 0\n"}) {
        Profile(profile);
        // One N less than in the run below, because the RAM disk question does not come up.
        auto run = Run(AllOffered + " J J N N N");
        EXPECT_EQ(run.exitCode, 0) << profile << run.out;
        EXPECT_EQ(Screens().find("RAM-Disk einrichten"), std::string::npos) << profile;
    }
    // 1024 KB is enough for the offer while 1008 is not. The additional N declines it, so
    // CONFIG.SYS stays unchanged.
    Profile("[pc]\nems_kb = 1024\n");
    auto run = Run(AllOffered + " J J N N N N");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(Screens().find("Es wurden 1024 kBytes freier EMS-Speicher festgestellt."),
              std::string::npos);
    EXPECT_EQ(ReadFile(dir / "c/CONFIG.SYS"), "FILES=30\r\n");
}

TEST_F(SetupRun, MissingSystemFilesAreLeftAlone) {
    // Each question is answered with J, yet neither a system file nor a backup may appear where
    // there was none.
    auto run = Run(AllOffered + " J J J Enter J J N");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    for (const char* name : {"CONFIG.SYS", "CONFIG.OLD", "AUTOEXEC.BAT", "AUTOEXEC.OLD"})
        EXPECT_FALSE(std::filesystem::exists(dir / ("c/" + std::string(name)))) << name;
    // Without the DEVICE line there is no RAM disk letter for TMPARC.
    EXPECT_EQ(Master().find("TMPARC"), std::string::npos);
}

TEST_F(SetupRun, ArchiveDirectoryThatCannotBeMadeIsAskedAgain) {
    WriteFile(dir / "c/BELEGT", "eine Datei");
    auto run =
        Run("Enter Enter Enter Enter A-D \"C:\\BELEGT\" Enter Enter A-D \"D:\\\" Enter "
            "Enter Enter J J N N N N");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::string screens = Screens();
    EXPECT_NE(screens.find("Das angebene Verzeichnis für Archive"), std::string::npos);
    EXPECT_NE(screens.find("Möglicherweise existiert bereits eine Datei diesen Namens."),
              std::string::npos);
    EXPECT_TRUE(HasLine(Config(), "ARCHIVE=D:\\"));
    // The failed attempt must not have replaced the file by a directory.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "c/BELEGT"));
}

TEST_F(SetupRun, TooLittleMemoryEndsWith255) {
    // 1 KB holds not even the program's PSP.
    for (const char* kb : {"400", "1"}) {
        SCOPED_TRACE(kb);
        // The value is the size of the whole conventional memory. With 400 KB less than the
        // required 300 KB is free for the program, so this ends like the extreme case of 1 KB.
        Profile(std::string("[pc]\nconventional_kb = ") + kb + "\n");
        // No keys are needed: the check comes before the dialog, and its message goes to the
        // normal output and not to the screen.
        auto run = Run("");
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_EQ(run.out,
                  "\nNicht genug freier Speicher!\n\nKXSETUP benötigt mindestens 300 kByte.\n\n"
                  " Wenn Sie dieses Programm von einer Benutzeroberfläche\n aus starten, stellen "
                  "Sie sicher, daß genügend Speicher\n vorhanden ist oder laden Sie es von der "
                  "DOS-Ebene.\n\n");
    }
}

TEST_F(SetupRun, ConfigurationNamedByRcnfIsTakenOver) {
    WriteFile(dir / "d/KOLLIX.CNF", "EDITOR=D:\\ED.COM\r\n");
    Profile("[env]\nRCNF = D:\\KOLLIX.CNF\n");
    auto run = Run("F10");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The file is taken over before the first entry, so it is there although F10 leaves at once.
    // It is still the one line from D:, not the 44 lines that saving would write.
    EXPECT_EQ(Config(), "EDITOR=D:\\ED.COM\r\n");
}

TEST_F(SetupRun, SmallEnvironmentTellsHowToEnlargeIt) {
    // FILL takes 96 of the 160 bytes with its name, equals sign and final zero, so at most 64 are
    // left. RCNF, RROU and RCOL need 26 each, 78 together.
    Profile("[pc]\nenv_size = 160\n[env]\nFILL = " + std::string(90, 'x') + "\n");
    auto run = Run(AllOffered + " J J N Enter Enter N N");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::string screens = Screens();
    EXPECT_NE(screens.find("Es ist nicht genug Platz im Environment für die Umgebungsvariablen."),
              std::string::npos);
    EXPECT_NE(screens.find("Bitte sorgen Sie durch die Zeile \"SHELL="), std::string::npos);
    // Nothing is written when the set does not fit, not even the variables that would have found
    // room.
    EXPECT_FALSE(std::filesystem::exists(dir / "state/kollix/master.env"));
}

TEST_F(SetupRun, KollixStartedAfterwardsReadsTheWrittenFile) {
    // These are the fifth, sixth and seventh entries: archive directory, archive name and file
    // mask. Of the later questions only saving and the variables get a J.
    auto run =
        Run("Enter Enter Enter Enter A-D \"C:\\ABLAGE\" Enter A-D \"MEINARCH\" Enter A-D "
            "\"*.TXT\" Enter J J N J N N");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // KOLLIX finds the file through RCNF, which the setup left in the master environment.
    std::filesystem::remove(dir / "dump.txt");
    auto kollix = test::RunProgram(test::BuildDir() + "/bin/kollix", {},
                                   {{"KX_SCREEN", "headless"},
                                    {"KX_KEYS", "Wait:1500"},
                                    {"KX_DUMP", dir / "dump.txt"},
                                    {"KOLLIX_MACHINE", dir / "pc.ini"},
                                    {"XDG_STATE_HOME", dir / "state"},
                                    {"RCNF", std::nullopt}},
                                   true, 60, dir / "c");
    // The script only waits and has no key that leaves KOLLIX, so 124 is the expected end here and
    // not a failure.
    EXPECT_EQ(kollix.exitCode, 124) << kollix.out;
    std::string screens = Screens();
    EXPECT_NE(screens.find(" C:\\ABLAGE\\MEINARCH "), std::string::npos) << screens;
    EXPECT_NE(screens.find(" *.TXT "), std::string::npos);
}

TEST_F(SetupRun, RestartEndsTheSessionOfTheVirtualPc) {
    // Leaving with F10 ends without a restart; the message must come from the J in the second run
    // alone.
    auto run = Run("Enter F10");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(Screens().find("Warmstart"), std::string::npos);
    // Saving and all changes are declined and only the last question gets J, so the restart does
    // not depend on anything having been written.
    run = Run(AllOffered + " J N N N N J");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::string screens = Screens();
    EXPECT_NE(screens.find("Führe Warmstart durch. Bitte warten..."), std::string::npos);
    EXPECT_NE(screens.find("Warmstart: Die Sitzung des virtuellen PCs ist beendet."),
              std::string::npos);
}

}  // namespace
}  // namespace kx
