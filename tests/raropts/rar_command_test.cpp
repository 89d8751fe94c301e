// RAR command lines as KOLLIX builds and runs them: the switch tail, the source directory,
// the /DEBUG report, the commands that leave the sfx switch out, and the password question.
#include "raropts/rar_command.h"

#include <filesystem>

#include "tests/support/kollix_pc.h"

namespace kx {
namespace {

using test::KollixPc;

// The tail begins with its own blank so it can be appended straight to a command. The blank before
// the sfx switch is written even when the switch is empty, which is why the first case expects two
// blanks between -s- and -m5. The subdirectory switch has no such slot and must bring its own
// leading blank, as " -r" does.
TEST(StandardTail, SwitchesInTheirOrder) {
    struct Case {
        const char* sfx;
        const char* subdirs;
        const char* tail;
    } cases[] = {
        {"", "", " -s-  -m5 -wC:\\TMP"},
        {"-sfx", "", " -s- -sfx -m5 -wC:\\TMP"},
        {"-sfxIDOS.SFX", " -r", " -s- -sfxIDOS.SFX -m5 -r -wC:\\TMP"},
    };
    for (const Case& c : cases) {
        // A new state for each case keeps the switches of the previous one out. The test never
        // sets -m5, so it comes from the defaults of KollixState.
        KollixState k;
        k.State.RarWorkDir = "C:\\TMP";
        k.State.SfxSwitch = c.sfx;
        k.Settings.SubdirSwitch = c.subdirs;
        EXPECT_EQ(StandardTail(k), c.tail) << "sfx [" << c.sfx << "]";
    }
}

// Masking keeps the length: "geheim" becomes six asterisks and "mein pw" seven, the blank
// included. That blank is why the password itself is passed in, as a search for the end of the
// switch would stop after "mein".
TEST(MaskPassword, EveryCharacterOfThePasswordAndNothingElse) {
    EXPECT_EQ(MaskPassword("RAR a X.RAR *.* -pgeheim -s-", "geheim"),
              "RAR a X.RAR *.* -p****** -s-");
    EXPECT_EQ(MaskPassword("RAR a X.RAR *.* -s-", ""), "RAR a X.RAR *.* -s-");
    // A password with a blank, and one the user typed into the file specification.
    EXPECT_EQ(MaskPassword("RAR x X.RAR *.* -pmein pw -s-", "mein pw"),
              "RAR x X.RAR *.* -p******* -s-");
    // A -p switch is masked up to the next blank even when its text is not the given password, and
    // in either letter case. The line at the end with an empty password shows that this does not
    // depend on one being set.
    EXPECT_EQ(MaskPassword("RAR a X.RAR *.TXT -Pandere -pgeheim -s-", "geheim"),
              "RAR a X.RAR *.TXT -P****** -p****** -s-");
    EXPECT_EQ(MaskPassword("RAR a X.RAR *.* -pandere -s-", ""), "RAR a X.RAR *.* -p****** -s-");
    // The variable is masked by the switch alone, as no password is passed in. A bare -P has
    // nothing behind it to hide and stays as it is.
    EXPECT_EQ(MaskRarVariable("-m3 -pabc -wC:\\TMP"), "-m3 -p*** -wC:\\TMP");
    EXPECT_EQ(MaskRarVariable("-P -m3"), "-P -m3");
}

// RunRarCommand appends the standard tail to the command, enters the source directory for the run
// and returns to the directory it started from. No keys are queued because without the debug
// report a successful run asks for none.
TEST_F(KollixPc, RunsInTheSourceDirectoryAndComesBack) {
    std::filesystem::create_directories(dir / "c/QUELLE");
    Boot("");
    kx->K.Settings.SourceDir = "C:\\QUELLE";
    RunRarCommand(*kx, "a C:\\NAMENLOS.RAR *.*");
    EXPECT_EQ(Tail(), "a C:\\NAMENLOS.RAR *.* -s-  -m5 -wC:\\TMP");
    EXPECT_EQ(RanIn(), "C:\\QUELLE");
    EXPECT_EQ(pc->GetDos().CurrentDirectoryPath().value, "C:\\");
}

TEST_F(KollixPc, SourceDirectoryThatCannotBeEnteredRunsNothing) {
    // The Enter answers the error message. DOS error 3 is "path not found", and the command must
    // stop there, because RAR would otherwise pack *.* of whatever directory is current.
    Boot("Enter");
    kx->K.Settings.SourceDir = "C:\\FEHLT";
    RunRarCommand(*kx, "a C:\\NAMENLOS.RAR *.*");
    EXPECT_FALSE(RarRan());
    EXPECT_NE(Screens().find("DOS-Fehler Nr. 3"), std::string::npos) << Screens();
}

TEST_F(KollixPc, DebugReportMasksThePasswordAndEscSkipsRar) {
    std::filesystem::create_directories(dir / "c/QUELLE");
    Boot("Esc");
    kx->K.Switches.Debug = true;
    kx->K.Settings.SourceDir = "C:\\QUELLE";
    // The password is given both here and in the command. The expected line holds it once, so
    // RunRarCommand uses this field for masking and does not append it.
    kx->Rar.PasswordSwitch = " -pgeheim";
    RunRarCommand(*kx, "a C:\\NAMENLOS.RAR *.* -pgeheim");
    std::string screens = Screens();
    EXPECT_NE(screens.find("Es wird versucht, folgenden RAR-Befehl auszuführen:"),
              std::string::npos)
        << screens;
    EXPECT_NE(Screens(true).find("a C:\\NAMENLOS.RAR *.* -p****** -s-  -m5 -wC:\\TMP"),
              std::string::npos)
        << screens;
    EXPECT_EQ(screens.find("geheim"), std::string::npos);
    EXPECT_NE(screens.find("Die Umgebungsvariable \"RAR\" hat den Wert:"), std::string::npos);
    EXPECT_NE(screens.find("Bitte Taste drücken... ([Esc] = Abbruch)"), std::string::npos);
    // Esc at the report leaves before RAR starts, yet the starting directory must be current again
    // afterwards.
    EXPECT_FALSE(RarRan());
    EXPECT_EQ(pc->GetDos().CurrentDirectoryPath().value, "C:\\");
}

TEST_F(KollixPc, DebugReportAfterTheRunShowsLengthAndExitCode) {
    // Two keys are needed, one for the report before the run and one for the report after it. The
    // word EXIT=3 in the command makes the run end with code 3.
    Boot("Enter Enter");
    kx->K.Switches.Debug = true;
    RunRarCommand(*kx, "t C:\\NAMENLOS.RAR EXIT=3");
    std::string screens = Screens();
    EXPECT_NE(Tail().find("t C:\\NAMENLOS.RAR EXIT=3"), std::string::npos);
    EXPECT_NE(screens.find("Die Länge der Kommandozeile betrug "), std::string::npos) << screens;
    EXPECT_NE(screens.find("RAR hat folgenden Fehlercode ausgegeben: 3"), std::string::npos);
}

// ArchiveCommand puts together the letter, the archive name with its extension and *.*, then the
// tail. Only a, u, f and m may carry the sfx switch; x, e and d get the empty slot with its two
// blanks.
TEST_F(KollixPc, OnlyArchivingCarriesTheSfxSwitch) {
    struct Case {
        char letter;
        const char* line;
    } cases[] = {
        {'a', "a C:\\NAMENLOS.EXE *.* -s- -sfxIDOS.SFX -m5 -wC:\\TMP"},
        {'u', "u C:\\NAMENLOS.EXE *.* -s- -sfxIDOS.SFX -m5 -wC:\\TMP"},
        {'f', "f C:\\NAMENLOS.EXE *.* -s- -sfxIDOS.SFX -m5 -wC:\\TMP"},
        {'m', "m C:\\NAMENLOS.EXE *.* -s- -sfxIDOS.SFX -m5 -wC:\\TMP"},
        {'x', "x C:\\NAMENLOS.EXE *.* -s-  -m5 -wC:\\TMP"},
        {'e', "e C:\\NAMENLOS.EXE *.* -s-  -m5 -wC:\\TMP"},
        {'d', "d C:\\NAMENLOS.EXE *.* -s-  -m5 -wC:\\TMP"},
    };
    for (const Case& c : cases) {
        // The record of the previous run is removed, so a case in which RAR does not start cannot
        // pass on old data.
        std::filesystem::remove(dir / "probe.txt");
        Boot("Enter");
        kx->K.State.SfxSwitch = "-sfxIDOS.SFX";
        kx->K.State.ArchiveExt = "EXE";
        ArchiveCommand(*kx, c.letter);
        EXPECT_EQ(Tail(), c.line) << c.letter;
        // Leaving the switch out must not lose the setting: it has to be unchanged after x, e and
        // d as well, ready for the next archiving command.
        EXPECT_EQ(kx->K.State.SfxSwitch.view(), "-sfxIDOS.SFX") << c.letter;
        EXPECT_NE(Screens().find("Bitte beliebige Taste drücken ...."), std::string::npos);
    }
}

TEST_F(KollixPc, PasswordIsAskedTwiceUntilBothAgree) {
    // The keys in order: two entries that differ, Enter for the message about it, two equal
    // entries, and a last Enter for the prompt after the run.
    Boot("\"eins\" Enter \"zwei\" Enter Enter \"geheim\" Enter \"geheim\" Enter Enter");
    kx->K.State.PasswordMode = true;
    ArchiveCommand(*kx, 'a');
    std::string screens = Screens();
    EXPECT_NE(screens.find("Geben Sie bitte das Paßwort ein »»»"), std::string::npos) << screens;
    EXPECT_NE(screens.find("Bitte noch einmal zur Bestätigung »"), std::string::npos);
    EXPECT_NE(screens.find("Paßwörter stimmen nicht überein! Bitte nochmal eingeben."),
              std::string::npos);
    EXPECT_EQ(screens.find("geheim"), std::string::npos) << "the entry is masked";
    EXPECT_EQ(Tail(), "a C:\\NAMENLOS.RAR *.* -pgeheim -s-  -m5 -wC:\\TMP");
    EXPECT_TRUE(kx->K.State.PasswordMode);
    // The password lasts for one command only, while the mode stays on, so the next command asks
    // again.
    EXPECT_TRUE(kx->Rar.PasswordSwitch.empty());
}

TEST_F(KollixPc, EscAtThePasswordEndsWithoutRar) {
    Boot("Esc");
    kx->K.State.PasswordMode = true;
    ArchiveCommand(*kx, 'x');
    EXPECT_FALSE(RarRan());
}

TEST_F(KollixPc, EncryptedArchiveAsksForExtractingButNotForDeleting) {
    // Written by RARLAB's RAR with encrypted data (see fixtures/README.md).
    std::filesystem::copy_file(
        std::string(KX_SOURCE_DIR) +
            "/tests/raropts/fixtures/test_read_format_rar4_solid_encrypted.rar",
        dir / "c/GEHEIM.RAR");
    // Password mode is not switched on here, so the question comes from the encrypted entry found
    // in the archive. Deleting needs no password, hence the single Enter further down.
    Boot("\"password\" Enter \"password\" Enter Enter");
    kx->K.Settings.ArchiveName = "C:\\GEHEIM";
    ArchiveCommand(*kx, 'x');
    EXPECT_TRUE(kx->Reader.EntryEncrypted);
    EXPECT_EQ(Tail(), "x C:\\GEHEIM.RAR *.* -ppassword -s-  -m5 -wC:\\TMP");

    std::filesystem::remove(dir / "probe.txt");
    Boot("Enter");
    kx->K.Settings.ArchiveName = "C:\\GEHEIM";
    ArchiveCommand(*kx, 'd');
    EXPECT_EQ(Tail(), "d C:\\GEHEIM.RAR *.* -s-  -m5 -wC:\\TMP");
}

// A selected directory takes the place of the source directory for one command. Both it and the
// subdirectory switch are empty afterwards, so the next command does not inherit the selection.
TEST_F(KollixPc, SelectedDirectoryIsHonouredOnceAndDropsSubdirectories) {
    std::filesystem::create_directories(dir / "c/AUSWAHL");
    Boot("Enter");
    kx->Rar.SelectedDir = "C:\\AUSWAHL";
    kx->K.Settings.SubdirSwitch = " -r";
    ArchiveCommand(*kx, 'u');
    EXPECT_EQ(RanIn(), "C:\\AUSWAHL");
    EXPECT_TRUE(kx->K.Settings.SubdirSwitch.empty());
    EXPECT_TRUE(kx->Rar.SelectedDir.empty());
    EXPECT_EQ(pc->GetDos().CurrentDirectoryPath().value, "C:\\");
}

TEST_F(KollixPc, MissingRarIsReportedAndNothingRuns) {
    Boot("Enter");
    kx->K.RarExeMissing = true;
    ArchiveCommand(*kx, 'a');
    EXPECT_FALSE(RarRan());
    EXPECT_NE(Screens().find("Datei RAR.EXE nicht gefunden !"), std::string::npos);
}

}  // namespace
}  // namespace kx
