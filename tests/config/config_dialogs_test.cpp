// KOLLIX.CNF on the PC: reading with and without the file, writing, the RAR variable in the
// environment, and the dialogs that change the settings.
#include <gtest/gtest.h>

#include "config/main_config.h"
#include "tests/support/records_pc.h"

namespace kx {
namespace {

using ConfigPc = test::RecordsPc;
using test::ReadFile;
using test::WriteFile;

// RAR is set to -m1 in the environment so that a compression switch still at -m5 proves the
// variable was left alone.
TEST(ReadConfig, WithoutTheFileTheDefaultsAndANotice) {
    ConfigPc pc("", {{"RAR", "-m1"}});
    KollixState& k = pc.kx->K;
    // Both values differ from the state expected of a fresh start: the lister has to fall back to
    // its default, while automatic saving is not reset.
    k.Settings.Lister = "OTHER.EXE";
    k.Settings.AutoSave = true;
    ReadConfig(*pc.kx, false);
    EXPECT_TRUE(k.ConfigMissing);
    EXPECT_NE(pc.ScreenText().find("■■■ Konfigurationsdatei nicht gefunden! Benutze "
                                   "Standardeinstellungen. ■■■"),
              std::string::npos);
    EXPECT_EQ(pc.kx->Tk().TextScreen().AttrAt(4, 12), MakeAttr(12, 0));
    EXPECT_EQ(k.Settings.Lister.view(), "LIST.COM");
    EXPECT_EQ(k.Settings.ArchiveDir.view(), "C:\\KOLLIX");
    EXPECT_EQ(k.Settings.ArchiveName.view(), "C:\\KOLLIX\\NAMENLOS");  // in the archive directory
    EXPECT_EQ(k.State.RarWorkDir.view(), "C:\\TMP");
    EXPECT_TRUE(k.Settings.AutoSave);  // kept
    // The RAR variable is not applied without the file.
    EXPECT_EQ(k.State.CompressionSwitch.view(), "-m5");
    // The restore copy is taken after the defaults are in place, so it holds LIST.COM and not
    // OTHER.EXE. EditSettings falls back on it when a field is emptied.
    EXPECT_EQ(pc.kx->Restore.Lister.view(), "LIST.COM");
}

TEST(ReadConfig, TheFileWithTheRarVariableFromTheEnvironment) {
    ConfigPc pc("", {{"RAR", "-m2 -r"}});
    WriteFile(pc.Host("c/KOLLIX/KOLLIX.CNF"),
              "ARCHIVE=C:\\ARC\\\r\nSTARC=WOCHE\r\nDRUCKER=lpt3\r\nVARIABLE=\r\n");
    KollixState& k = pc.kx->K;
    ReadConfig(*pc.kx, false);
    EXPECT_FALSE(k.ConfigMissing);
    // The backslash at the end of ARCHIVE= is dropped before directory and name are joined, so
    // only one stands between them.
    EXPECT_EQ(k.Settings.ArchiveName.view(), "C:\\ARC\\WOCHE");
    // Ports count from 0, so lpt3 is port 2.
    EXPECT_EQ(k.Settings.PrinterPort, 2);
    // VARIABLE= is empty in the file, so these switches come from the environment's RAR variable.
    EXPECT_EQ(k.State.CompressionSwitch.view(), "-m2");
    EXPECT_EQ(k.Settings.SubdirSwitch.view(), " -r");
    // RAR of started programs no longer carries -r.
    EXPECT_EQ(pc.pc->Environment().Get("RAR"), "-m2 ");
    // The restore copy holds the finished name with its directory, not the bare WOCHE from the
    // file.
    EXPECT_EQ(pc.kx->Restore.ArchiveName.view(), "C:\\ARC\\WOCHE");
}

TEST(ReadConfig, EveryLineEndOfHandEditedFiles) {
    // Old editors end lines with a lone CR, Linux ones with a lone LF, and the last line
    // often with nothing; DOS's own text reading takes each as a line end.
    for (const char* text : {"ARCHIVE=C:\\ARC\rSTARC=WOCHE\rUNTERVERZEICHNISSE=EIN",
                             "ARCHIVE=C:\\ARC\nSTARC=WOCHE\nUNTERVERZEICHNISSE=EIN\n",
                             "ARCHIVE=C:\\ARC\r\nSTARC=WOCHE\r\r\nUNTERVERZEICHNISSE=EIN\x1A"
                             "STFILES=*.TXT"}) {
        SCOPED_TRACE(text);
        ConfigPc pc;
        WriteFile(pc.Host("c/KOLLIX/KOLLIX.CNF"), text);
        KollixState& k = pc.kx->K;
        // A known value, so that an STFILES line taken from behind the 0x1A mark would show.
        k.Settings.FileSpec = "*.*";
        ReadConfig(*pc.kx, false);
        EXPECT_EQ(k.Settings.ArchiveDir.view(), "C:\\ARC");
        EXPECT_EQ(k.Settings.ArchiveName.view(), "C:\\ARC\\WOCHE");
        // This key is on the last line of each text, so the check also covers a last line that
        // ends with nothing or with the end-of-text mark.
        EXPECT_EQ(k.Settings.SubdirSwitch.view(), " -r");
        EXPECT_EQ(k.Settings.FileSpec.view(), "*.*");  // behind the end-of-text mark
    }
}

TEST(WriteConfig, TheFileWithCrLfAndANoticeWindow) {
    ConfigPc pc;
    KollixState& k = pc.kx->K;
    k.Settings.ArchiveName = "C:\\KOLLIX\\NAMENLOS";
    WriteConfig(*pc.kx);
    std::string text = ReadFile(pc.Host("c/KOLLIX/KOLLIX.CNF"));
    std::vector<std::string> expected = ConfigFileLines(k.Settings, k.State);
    std::string joined;
    // The last line gets its CR LF too. The expected text comes from ConfigFileLines itself, so
    // this test covers line ends and file writing, while the contents of the lines are checked in
    // config_file_test.cpp.
    for (const std::string& l : expected) joined += l + "\r\n";
    EXPECT_EQ(text, joined);
    EXPECT_EQ(pc.kx->Tk().OpenWindowCount(), 0);

    // Read back on the next start.
    ConfigPc next;
    // The second PC gets the text by hand, which stands for a new start with nothing left over in
    // memory.
    WriteFile(next.Host("c/KOLLIX/KOLLIX.CNF"), text);
    next.kx->K.Settings.Lister = "X";
    ReadConfig(*next.kx, false);
    EXPECT_EQ(next.kx->K.Settings.Lister.view(), "LIST.COM");
    EXPECT_EQ(next.kx->K.Settings.ArchiveName.view(), "C:\\KOLLIX\\NAMENLOS");
}

TEST(WriteConfig, ADosErrorIsShownAndNothingWritten) {
    // The Enter is for the error window, which has to be closed again before WriteConfig returns.
    ConfigPc pc("Enter");
    pc.kx->K.ConfigFile = "C:\\FEHLT\\KOLLIX.CNF";
    WriteConfig(*pc.kx);
    // The directory in the name does not exist, and WriteConfig must not create it.
    EXPECT_FALSE(std::filesystem::exists(pc.Host("c/FEHLT")));
    EXPECT_EQ(pc.kx->Tk().OpenWindowCount(), 0);

    // Without any name the program folder gets the file.
    ConfigPc unnamed;
    unnamed.kx->K.ConfigFile.clear();
    WriteConfig(*unnamed.kx);
    // The fallback name is also stored in ConfigFile, so later reads and writes use the same file.
    EXPECT_EQ(unnamed.kx->K.ConfigFile.view(), "C:\\KOLLIX\\KOLLIX.CNF");
    EXPECT_TRUE(std::filesystem::exists(unnamed.Host("c/KOLLIX/KOLLIX.CNF")));
}

TEST(EditRarVariable, AppliedUnlessEscaped) {
    // A-D empties the entry field, so the typed text replaces what was there.
    ConfigPc pc("A-D \"-m1 -r\" Enter");
    EditRarVariable(*pc.kx);
    KollixState& k = pc.kx->K;
    // The -r is taken out and becomes the subdirectory switch; the blank in front of it stays,
    // hence "-m1 " with a blank at the end.
    EXPECT_EQ(k.Settings.RarVariable.view(), "-m1 ");
    EXPECT_EQ(k.State.CompressionSwitch.view(), "-m1");
    // The environment gets the shortened variable as well, so programs started later see the same
    // switches.
    EXPECT_EQ(pc.pc->Environment().Get("RAR"), "-m1 ");
    EXPECT_EQ(pc.kx->Tk().OpenWindowCount(), 0);

    ConfigPc esc("A-D \"-m2\" Esc");
    EditRarVariable(*esc.kx);
    // After Esc the typed text is dropped before any switch is taken from it, so the compression
    // stays at -m5.
    EXPECT_EQ(esc.kx->K.Settings.RarVariable.view(), "");
    EXPECT_EQ(esc.kx->K.State.CompressionSwitch.view(), "-m5");
}

TEST(AskConfigName, RenamesInTheSameDirectory) {
    ConfigPc pc("A-D \"neu\" Enter");
    pc.kx->K.ColourFile = "C:\\TMP\\KOLLIX.COL";
    // The extension selects which name is edited: .COL changes ColourFile and leaves ConfigFile
    // alone.
    EXPECT_EQ(AskConfigName(*pc.kx, ".COL"), key::Enter);
    // Only the base name is typed. The directory is kept, the extension is added and the name is
    // stored in upper case.
    EXPECT_EQ(pc.kx->K.ColourFile.view(), "C:\\TMP\\NEU.COL");
    EXPECT_EQ(pc.kx->K.ConfigFile.view(), "C:\\KOLLIX\\KOLLIX.CNF");

    ConfigPc esc("Esc");
    // The closing key is returned so that the caller can tell a confirmed name from an aborted
    // one.
    EXPECT_EQ(AskConfigName(*esc.kx, ".CNF"), key::Esc);
    EXPECT_EQ(esc.kx->K.ConfigFile.view(), "C:\\KOLLIX\\KOLLIX.CNF");
}

TEST(EditSettings, EveryFieldThenBothQuestions) {
    // Archive directory, printer, lister, archive name, file specification, source directory,
    // editor, scanner, RAR variable; then automatic saving J, save now J, the name as it is.
    ConfigPc pc(
        "A-D \"C:\\ARC\" Enter A-D \"lpt2\" Enter A-D Enter A-D \"woche\" Enter Enter "
        "Enter Enter A-D \"SCAN.EXE\" Enter A-D \"-m3\" Enter j j Enter");
    KollixState& k = pc.kx->K;
    pc.kx->Restore.Lister = "LIST.COM";
    // Must differ from the restore value; otherwise an emptied lister field could not be told from
    // an untouched one.
    k.Settings.Lister = "OTHER.COM";
    EditSettings(*pc.kx);
    EXPECT_EQ(k.Settings.ArchiveDir.view(), "C:\\ARC");
    // The dialog ends up with upper case, although ApplyPrinterRule on its own leaves lpt2 as
    // written.
    EXPECT_EQ(k.Settings.Printer.view(), "LPT2");
    EXPECT_EQ(k.Settings.PrinterPort, 1);
    EXPECT_EQ(k.Settings.Lister.view(), "LIST.COM");  // emptied: the restore value
    // The name is joined with the archive directory typed earlier in the same dialog, not with the
    // one in force before it.
    EXPECT_EQ(k.Settings.ArchiveName.view(), "C:\\ARC\\WOCHE");
    EXPECT_EQ(k.Settings.Scanner.view(), "SCAN.EXE");
    EXPECT_EQ(k.State.CompressionSwitch.view(), "-m3");
    EXPECT_TRUE(k.Settings.AutoSave);
    std::string file = ReadFile(pc.Host("c/KOLLIX/KOLLIX.CNF"));
    // The file holds only the base name, because reading puts the archive directory in front
    // again.
    EXPECT_NE(file.find("STARC=WOCHE\r\n"), std::string::npos);
    EXPECT_NE(file.find("AUTOMATISCHES SICHERN=JA\r\n"), std::string::npos);
    EXPECT_EQ(pc.kx->Tk().OpenWindowCount(), 0);
}

TEST(EditSettings, F10SkipsTheRestAndTheSaveQuestionStillComes) {
    // Enter accepts the first field, F10 leaves the others as they are, and n answers the save
    // question.
    ConfigPc pc("Enter F10 n");
    KollixState& k = pc.kx->K;
    k.Settings.AutoSave = true;
    EditSettings(*pc.kx);
    // The flag has to be down again on return, since a value left set would still be there for the
    // next dialog.
    EXPECT_FALSE(pc.kx->Dialogs().EditAborted);
    EXPECT_TRUE(k.Settings.AutoSave);  // the automatic-saving question was skipped
    EXPECT_EQ(k.Settings.Printer.view(), "LPT1");
    EXPECT_FALSE(std::filesystem::exists(pc.Host("c/KOLLIX/KOLLIX.CNF")));
}

TEST(LoadOtherConfig, MainConfigurationIsReadAgain) {
    // Without a file window, and with the pick aborted: the current file again, unsaved
    // changes replaced.
    for (bool picker : {false, true}) {
        // The key h chooses the main configuration, r further down the routines.
        ConfigPc pc("h");
        // The file and the memory hold different editors, so NANO shows that the file was really
        // read again.
        WriteFile(pc.Host("c/KOLLIX/KOLLIX.CNF"), "EDITOR=NANO\r\n");
        pc.kx->K.Settings.Editor = "UNSAVED.EXE";
        if (picker)
            pc.kx->PickFile = [](std::string_view, std::string&) { return false; };
        LoadOtherConfig(*pc.kx);
        EXPECT_EQ(pc.kx->K.Settings.Editor.view(), "NANO") << picker;
        EXPECT_EQ(pc.kx->K.ConfigFile.view(), "C:\\KOLLIX\\KOLLIX.CNF");
    }

    ConfigPc picked("h");
    WriteFile(picked.Host("c/KOLLIX/OTHER.CNF"), "EDITOR=VI\r\n");
    std::string maskSeen;
    picked.kx->PickFile = [&maskSeen](std::string_view mask, std::string& name) {
        maskSeen = mask;
        name = "C:\\KOLLIX\\OTHER.CNF";
        return true;
    };
    LoadOtherConfig(*picked.kx);
    EXPECT_EQ(maskSeen, "C:\\KOLLIX\\*.CNF");
    // The picked file becomes the current one, so a later WriteConfig goes there and not to
    // KOLLIX.CNF.
    EXPECT_EQ(picked.kx->K.ConfigFile.view(), "C:\\KOLLIX\\OTHER.CNF");
    EXPECT_EQ(picked.kx->K.Settings.Editor.view(), "VI");

    bool routines = false;
    ConfigPc other("r");
    // The local starts as false, so it turns true only if the callback is called with true.
    other.kx->ReadRoutines = [&routines](bool choice) { routines = choice; };
    LoadOtherConfig(*other.kx);
    EXPECT_TRUE(routines);

    // A key that is neither choice must read nothing, so the unsaved editor survives.
    ConfigPc none("x");
    none.kx->K.Settings.Editor = "KEPT.EXE";
    LoadOtherConfig(*none.kx);
    EXPECT_EQ(none.kx->K.Settings.Editor.view(), "KEPT.EXE");
}

}  // namespace
}  // namespace kx
