// KXSETUP's file texts: KOLLIX.CNF written and read back, the RAM disk arithmetic, the lines
// for CONFIG.SYS and AUTOEXEC.BAT, and appending to a system file.
#include <gtest/gtest.h>

#include <filesystem>

#include "kxsetup/setup.h"
#include "platform/text/cp437.h"
#include "tests/support/run_program.h"

namespace kx::setup {
namespace {

TEST(SetupConfig, FortyFourLinesWithEachKeyUnderItsComment) {
    SetupRecord s;
    s.ArchiveDir = "D:\\ARC";
    s.ArchiveName = "C:\\X\\NAME.RAR";
    s.SubdirSwitch = " -r";
    s.AutoSave = true;
    s.InstallSfxModule = "IDOS.SFX";
    auto lines = SetupConfigLines(s);
    ASSERT_EQ(lines.size(), 44u);
    // Cp turns each box character into its single code page byte. The frame is 1 + 46 + 1 columns
    // wide behind 11 blanks, and the text of the second line fills the same 46 columns.
    EXPECT_EQ(lines[0], std::string(11, ' ') + Cp("┌") + std::string(46, '\xC4') + Cp("┐"));
    EXPECT_EQ(Cp437ToUtf8(lines[1]), "           │  Standardkonfigurationsdatei für KOLLIX.EXE  │");
    EXPECT_EQ(lines[2], std::string(11, ' ') + Cp("└") + std::string(46, '\xC4') + Cp("┘"));
    // Line numbers count from 1 as in an editor, so the checks below subtract 1 for the index.
    const std::pair<int, const char*> expected[] = {
        {5, "Aufbau:  Schlüsselwort=Parameter"},
        {8, "AUTOMATISCHES SICHERN=JA"},
        {11, "ARCHIVE=D:\\ARC"},
        {14, "DRUCKER=LPT1"},
        {22, "Virenscanner (empfohlen: F-Prot von Norrlund):"},
        {26, "SCANNER-PARAMETER=C:"},
        // Written as entered, not cut to a base name.
        {29, "STARC=C:\\X\\NAME.RAR"},
        {38, "UNTERVERZEICHNISSE=EIN"},
        {40, "Von RAR zu benutzende Umgebungsvariable \"RAR\":"},
        {44, "INSTALL-SFX=IDOS.SFX"},
    };
    for (const auto& [line, text] : expected) EXPECT_EQ(Cp437ToUtf8(lines[line - 1]), text) << line;
    for (int empty : {4, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42})
        EXPECT_EQ(lines[empty - 1], "") << empty;
    s.SubdirSwitch = "";
    s.AutoSave = false;
    s.InstallSfxModule = "";
    lines = SetupConfigLines(s);
    EXPECT_EQ(lines[7], "AUTOMATISCHES SICHERN=NEIN");
    EXPECT_EQ(lines[37], "UNTERVERZEICHNISSE=AUS");
    EXPECT_EQ(lines[43], "INSTALL-SFX=");
}

// The writer and the parser must agree on each key and on the translated values: " -r" goes
// through EIN and AutoSave through JA before they come back.
TEST(SetupConfig, WrittenFileReadsBackWithTheReadingRulesOfKollix) {
    SetupRecord s;
    s.ArchiveDir = "C:\\ARCHIVE";
    s.Lister = "C:\\UTIL\\LIST.COM";
    s.Editor = "ZMEDIT.COM";
    s.Scanner = "F-PROT.EXE";
    s.ScannerParams = "/ALL";
    s.Printer = "C:\\DRUCK.TXT";
    s.ArchiveName = "NAMENLOS";
    s.FileSpec = "*.TXT *.DOC";
    s.SourceDir = "C:\\DATEN";
    s.RarVariable = "-m3 -wC:\\TMP";
    s.SubdirSwitch = " -r";
    s.AutoSave = true;
    s.InstallSfxModule = "IDOS.SFX";
    SetupRecord back;
    // The empty second argument stands for the variable RAR. It plays no part here, because the
    // VARIABLE line has a value.
    ParseSetupConfig(SetupConfigLines(s), "", back);
    EXPECT_EQ(back.ArchiveDir, s.ArchiveDir);
    EXPECT_EQ(back.Lister, s.Lister);
    EXPECT_EQ(back.Editor, s.Editor);
    EXPECT_EQ(back.Scanner, s.Scanner);
    EXPECT_EQ(back.ScannerParams, s.ScannerParams);
    EXPECT_EQ(back.Printer, s.Printer);
    EXPECT_EQ(back.ArchiveName, s.ArchiveName);
    EXPECT_EQ(back.FileSpec, s.FileSpec);
    EXPECT_EQ(back.SourceDir, s.SourceDir);
    EXPECT_EQ(back.RarVariable, s.RarVariable);
    EXPECT_EQ(back.SubdirSwitch, s.SubdirSwitch);
    EXPECT_TRUE(back.AutoSave);
    EXPECT_EQ(back.InstallSfxModule, s.InstallSfxModule);
}

TEST(SetupConfig, ReadingRules) {
    SetupRecord s;
    // Set beforehand, so that the empty INSTALL-SFX line can be seen to leave it alone.
    s.InstallSfxModule = "ALT.SFX";
    const std::vector<std::string> lines = {
        "   archive=D:\\ARC   ",  // blanks stripped, key in any case
        "XLISTER=NEIN.COM",       // a key counts only at the start
        "SCANNER-PARAMETER=/NOMEM",
        "UNTERVERZEICHNISSE=ein",  // only EIN exactly
        "AUTOMATISCHES SICHERN=ja",
        "INSTALL-SFX=",  // empty: the module stays
        "DRUCKER=lpt2:",
        "STARC=" + std::string(20, 'N'),
        "STQUELL=C:\\" + std::string(80, 'Q'),
        "VARIABLE=",
    };
    ParseSetupConfig(lines, "-m1", s);
    EXPECT_EQ(s.ArchiveDir.str(), "D:\\ARC");
    EXPECT_EQ(s.Lister.str(), "");
    // SCANNER-PARAMETER begins with the letters of SCANNER but must not fill it; the whole key up
    // to the equals sign has to match.
    EXPECT_EQ(s.Scanner.str(), "");
    EXPECT_EQ(s.ScannerParams.str(), "/NOMEM");
    // EIN is compared exactly, so the small "ein" leaves the switch off, while "ja" for the
    // automatic saving is taken in any case.
    EXPECT_EQ(s.SubdirSwitch.str(), "");
    EXPECT_TRUE(s.AutoSave);
    EXPECT_EQ(s.InstallSfxModule.str(), "ALT.SFX");
    // The final colon goes, but the letters stay as typed. Only PRN is put into capitals, as the
    // table further down shows.
    EXPECT_EQ(s.Printer.str(), "lpt2");
    // Overlong values are cut to the field without an error: 20 characters become 14 here, and the
    // 83 of STQUELL become 67.
    EXPECT_EQ(s.ArchiveName.size(), 14u);
    EXPECT_EQ(s.SourceDir.size(), 67u);
    EXPECT_EQ(s.RarVariable.str(), "-m1");  // an empty VARIABLE= takes the variable RAR

    for (const auto& [printer, stored] :
         std::vector<std::pair<std::string, std::string>>{{"PRN:", "PRN"},
                                                          {"prn", "PRN"},
                                                          {"LPT1:", "LPT1"},
                                                          {"C:\\OUT.TXT", "C:\\OUT.TXT"},
                                                          {"COM1", "COM1"}}) {
        // Only a colon at the end of a device name is dropped; the one behind the drive letter in
        // C:\OUT.TXT stays.
        EXPECT_EQ(ApplyPrinterRule(printer), stored) << printer;
    }
}

TEST(SetupSystemFiles, RamDiskProposalAndEntry) {
    // From 2048 KB on the proposal is half of the free memory, below that two thirds rounded up to
    // a multiple of 16. So 1500 gives 1000 and then 1008, 2047 gives 1364 and then 1376, but 2048
    // drops to 1024.
    const std::pair<uint16_t, uint16_t> proposals[] = {{1500, 1008}, {4096, 2048}, {1024, 688},
                                                       {2048, 1024}, {2047, 1376}, {32768, 16384}};
    for (const auto& [freeKb, proposal] : proposals)
        EXPECT_EQ(RamDiskProposal(freeKb), proposal) << freeKb;
    // A value that is already a multiple of 16 stays as it is.
    EXPECT_EQ(RoundUpTo16(100), 112);
    EXPECT_EQ(RoundUpTo16(112), 112);
    EXPECT_EQ(RoundUpTo16(16), 16);
}

TEST(SetupSystemFiles, LinesForConfigSysAndAutoexec) {
    EXPECT_EQ(DeviceLine("", "C:\\KOLLIX", 2048),
              "DEVICE=C:\\KOLLIX\\RAMTREIB.SYS /D2048/S512/E128");
    // A root directory already ends in a backslash, so no second one is put before the driver
    // name. The prefix goes in front of the line unchanged, its blank included.
    EXPECT_EQ(DeviceLine("REM ", "C:\\", 112), "REM DEVICE=C:\\RAMTREIB.SYS /D112/S512/E128");
    auto lines = AutoexecLines("REM ", "C:\\KOLLIX", "CDE", 'F');
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "REM SET RCNF=C:\\KOLLIX\\KOLLIX.CNF");
    EXPECT_EQ(lines[1], "REM SET RROU=C:\\KOLLIX\\KOLLIX.ROU");
    EXPECT_EQ(lines[2], "REM SET RCOL=C:\\KOLLIX\\KOLLIX.COL");
    EXPECT_EQ(lines[3], "REM SET FF=CDE");
    EXPECT_EQ(lines[4], "REM SET TMPARC=F:");
    // Drive 0 means no RAM disk: the TMPARC line is left out and the other four stay.
    EXPECT_EQ(AutoexecLines("", "C:\\KOLLIX", "C", 0).size(), 4u);
    // The argument counts drives from A:, but the letters begin at C, so two drives or fewer give
    // an empty list.
    EXPECT_EQ(DriveLettersFor(5), "CDE");
    EXPECT_EQ(DriveLettersFor(3), "C");
    EXPECT_EQ(DriveLettersFor(2), "");
}

TEST(SetupSystemFiles, AppendedLinesStandOnTheirOwnLineBeforeAnyEndOfFileMark) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "c");
    std::string profile = "[drives]\nC = " + (dir / "c") + "\n";
    ProfileResult r = ParseMachineProfile(profile, dir / "pc.ini", dir / "state");
    ASSERT_TRUE(r.ok()) << r.error;
    // AppendLines goes through the DOS layer and takes a DOS path, while the test writes and reads
    // the same file from the host side.
    Dos dos(r.profile, DosStartup{HostPath(dir / "c"), std::nullopt, {}});
    const std::pair<std::string, std::string> cases[] = {
        {"FILES=30\r\n", "FILES=30\r\nNEU\r\n"},
        {"FILES=30", "FILES=30\r\nNEU\r\n"},
        {"FILES=30\r\n\x1A", "FILES=30\r\nNEU\r\n"},
        {"FILES=30\x1A", "FILES=30\r\nNEU\r\n"},
        {"", "NEU\r\n"},
    };
    // A last line without an end gets CR LF first, or NEU would run into FILES=30. The 1A mark is
    // dropped, since DOS readers stop there and would miss the new line. An empty file gets no
    // blank line in front.
    for (const auto& [before, after] : cases) {
        test::WriteFile(dir / "c/CONFIG.SYS", before);
        EXPECT_EQ(AppendLines(dos, "C:\\CONFIG.SYS", {"NEU"}), DosOk);
        EXPECT_EQ(test::ReadFile(dir / "c/CONFIG.SYS"), after) << before;
    }
    // A missing file is reported to the caller as an error.
    EXPECT_EQ(AppendLines(dos, "C:\\FEHLT.SYS", {"NEU"}), DosFileNotFound);
}

}  // namespace
}  // namespace kx::setup
