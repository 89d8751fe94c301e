// Extracting, deleting and viewing the entries marked in the list of an archive made by our
// RAR.EXE, and the lines that list, view and print through the capture file.
#include "raropts/archive_view.h"

#include <filesystem>

#include "tests/support/kollix_pc.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// A test calls Make first, with every key the run will need, because `kx` and `pc` exist only
// after its Boot. To start over it drops `kx` before `pc`, removes the old archive and calls Make
// again.
class MarkedEntries : public test::KollixPc {
  protected:
    // T.RAR holds A.TXT, D.TXT, the directory SUB and SUB\B.TXT, SUB\C.TXT; RAR.EXE is the
    // real one.
    void Make(const std::string& keys, const std::string& profile = "") {
        fs::create_directories(dir / "c/SRC/SUB");
        fs::create_directories(dir / "c/ARC");
        fs::create_directories(dir / "c/OUT");
        // Each file holds its own path, with the slash of the host, so the text that comes out
        // tells which entry it came from.
        for (const char* name : {"A.TXT", "D.TXT", "SUB/B.TXT", "SUB/C.TXT"})
            test::WriteFile(fs::path(dir / "c/SRC") / name,
                            std::string("inhalt von ") + name + "\r\n");
        Boot(keys, profile);
        KollixState& k = kx->K;
        // Replaces the program set up by Boot with the real RAR.EXE, since these tests need a true
        // archive.
        k.RarExe = k.ProgramDir.view();
        k.RarExe += "\\RAR.EXE";
        Dos& dos = pc->GetDos();
        // The archive is made from inside SRC, so the stored paths are relative to it: A.TXT and
        // SUB\B.TXT.
        dos.ChangeDirectory("C:\\SRC");
        RunProgram(kx->Launch, std::string(k.RarExe.view()) + " a -r C:\\ARC\\T.RAR *.*", false, 0);
        // These ASSERTs leave only Make, so a test goes on after a failure here; the failure is
        // still reported.
        ASSERT_EQ(kx->Launch.LaunchError, 0);
        ASSERT_TRUE(fs::exists(dir / "c/ARC/T.RAR"));
        // Extraction goes to the current directory, and OUT is where Extracted looks.
        dos.ChangeDirectory("C:\\OUT");
        // The name is given without its extension, so the operations under test have to find T.RAR
        // from it.
        k.Settings.ArchiveName = "C:\\ARC\\T";
        kx->ListSet = KollixListSettings(false, 1);
        kx->ListSet.TextWidth = 47;
    }
    // The list's lines in the order shown, as file names.
    std::vector<std::string> Entries() {
        std::vector<MarkingLine> lines;
        bool oom = false;
        EXPECT_TRUE(ReadMarkingLines(*kx, "C:\\ARC\\T.RAR", lines, oom));
        std::vector<std::string> names;
        // These are bare names without their directory: SUB\B.TXT comes as B.TXT, and SUB has a
        // line of its own.
        for (const auto& l : lines) names.push_back(l.Name);
        return names;
    }
    // Gives the files below OUT as relative host paths. Directories are left out, and the sort is
    // needed because a directory walk has no fixed order.
    std::vector<std::string> Extracted() {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(dir / "c/OUT"))
            if (e.is_regular_file())
                found.push_back(fs::relative(e.path(), dir / "c/OUT").string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

// The hot letters find A.TXT and SUB\B.TXT wherever the list shows them.
constexpr const char* MarkAandB = "\"a\" Tab \"b\" Tab Enter";

TEST_F(MarkedEntries, ExtractsExactlyTheMarkedOnesWithPaths) {
    // The Enter in MarkAandB closes the list; the one added here answers the prompt for a key
    // after RAR's output.
    Make(std::string(MarkAandB) + " Enter");
    // Four files and the line for the directory SUB.
    ASSERT_EQ(Entries().size(), 5u);
    // The mode is RAR's own command letter: 'x' keeps the stored paths, 'e' in the next test drops
    // them.
    kx->K.State.ExtractMode = 'x';
    ExtractMarked(*kx);
    EXPECT_EQ(Extracted(), (std::vector<std::string>{"A.TXT", "SUB/B.TXT"}));
    EXPECT_EQ(test::ReadFile(dir / "c/OUT/SUB/B.TXT"), "inhalt von SUB/B.TXT\r\n");
    // The selection is handed to RAR as a list file, and both the file and the setting that names
    // it remain afterwards.
    EXPECT_EQ(kx->K.Settings.FileSpec.view(), "@C:\\TMP\\KOLLIX.SEL");
    EXPECT_EQ(test::ReadFile(dir / "c/TMP/KOLLIX.SEL"), "A.TXT\r\nB.TXT\r\n");
    // The working file used on the way to the selection must not be left behind.
    EXPECT_FALSE(fs::exists(dir / "c/TMP/KOLLIX.$$$"));
    EXPECT_NE(Screens().find(" Dateien extrahieren "), std::string::npos);
    EXPECT_NE(Screens().find("Bitte beliebige Taste drücken"), std::string::npos);
}

TEST_F(MarkedEntries, ExtractsExactlyTheMarkedOnesWithoutPaths) {
    Make(std::string(MarkAandB) + " Enter");
    kx->K.State.ExtractMode = 'e';
    ExtractMarked(*kx);
    EXPECT_EQ(Extracted(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

TEST_F(MarkedEntries, DeleteRemovesTheMarkedOnesAndEscNothing) {
    Make(std::string(MarkAandB) + " Enter");
    std::vector<std::string> before = Entries();
    DeleteMarked(*kx);
    std::vector<std::string> expected;
    // The expected list is built from the one read before, so the check also covers the order of
    // the entries that stay.
    for (const std::string& name : before)
        if (name != "A.TXT" && name != "B.TXT")
            expected.push_back(name);
    EXPECT_EQ(Entries(), expected);
    // Unlike after extracting, the file specification is back at everything here, as the names in
    // the selection are gone from the archive.
    EXPECT_EQ(kx->K.Settings.FileSpec.view(), "*.*");
    EXPECT_NE(Screens().find(" Dateien löschen "), std::string::npos);

    kx.reset();
    pc.reset();
    // The first half deleted entries from this archive; removing it makes the next Make pack all
    // the files into a new one.
    fs::remove(dir / "c/ARC/T.RAR");
    // DeleteMarked uses the keys up to Esc, and ExtractMarked gets the remaining Tab and F10. Both
    // mark something and then cancel, so neither may act on the marks.
    Make("Tab Tab Esc Tab F10");
    auto size = fs::file_size(dir / "c/ARC/T.RAR");
    DeleteMarked(*kx);
    EXPECT_EQ(Entries().size(), 5u);
    // The size is compared as well as the entries, to catch an archive that was rewritten with the
    // same list.
    EXPECT_EQ(fs::file_size(dir / "c/ARC/T.RAR"), size);
    ExtractMarked(*kx);
    EXPECT_TRUE(Extracted().empty());
}

// A host program as lister that keeps a copy of what it was shown.
std::string CopyingLister(const test::ScratchDir& dir) {
    fs::create_directories(dir / "c/BIN");
    const std::string script = dir / "c/BIN/ZEIGE";
    // The copy is needed because the view deletes the capture file once the lister returns. "$1"
    // is the path the lister was called with.
    test::WriteFile(script, "#!/bin/sh\ncp \"$1\" '" + (dir / "shown.txt") + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    // The same script as above, named the way the DOS side sees it.
    return "C:\\BIN\\ZEIGE";
}

TEST_F(MarkedEntries, ViewShowsExactlyTheMarkedFilesThroughTheLister) {
    // No further Enter here: with a lister there is no prompt for a key.
    Make(MarkAandB);
    kx->K.Settings.Lister = CopyingLister(dir);
    // The view appends to the capture file (what a run cut short left stays in front).
    test::WriteFile(dir / "c/TMP/KOLLIX.TMP", "alt\r\n");
    ViewMarked(*kx);
    EXPECT_EQ(test::ReadFile(dir / "shown.txt"),
              "alt\r\ninhalt von A.TXT\r\ninhalt von SUB/B.TXT\r\n");
    // The capture file has to go after the view, while the list of selected names stays.
    EXPECT_FALSE(fs::exists(dir / "c/TMP/KOLLIX.TMP"));
    EXPECT_EQ(test::ReadFile(dir / "c/TMP/KOLLIX.SEL"), "A.TXT\r\nB.TXT\r\n");
    EXPECT_EQ(kx->K.Settings.FileSpec.view(), "@C:\\TMP\\KOLLIX.SEL");
    EXPECT_NE(Screens().find(" Datei(en) ansehen "), std::string::npos);
}

TEST_F(MarkedEntries, ViewWithoutAListerShowsTheFilesOnTheScreenUntilAKey) {
    Make(std::string(MarkAandB) + " Enter");
    // This lister does not exist, which makes the view fall back to the screen.
    kx->K.Settings.Lister = "C:\\FEHLT.COM";
    ViewMarked(*kx);
    // The last screen: RAR's output under the prompt line, as long as the user wants it.
    auto screens = test::ReadDumpScreens(dir / "dump.txt");
    // Guards the call of back() below, which must not be made on an empty list.
    ASSERT_FALSE(screens.empty());
    std::string shown;
    for (const std::string& row : screens.back()) shown += row + "\n";
    // The leading line break ties the text to the start of a row, and the blank after the name is
    // the padding of that row.
    EXPECT_NE(shown.find("\ninhalt von A.TXT "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\ninhalt von SUB/B.TXT "), std::string::npos) << shown;
    // An unmarked file must not show up, so the view was limited to the marked ones.
    EXPECT_EQ(shown.find("inhalt von D.TXT"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Bitte beliebige Taste drücken"), std::string::npos) << shown;
}

// Every file of T.RAR in the archive's order, as RAR prints it.
constexpr const char* AllPrinted =
    "inhalt von D.TXT\r\ninhalt von A.TXT\r\ninhalt von SUB/C.TXT\r\ninhalt von SUB/B.TXT\r\n";

TEST_F(MarkedEntries, PrintGoesToTheFileOrThePortThePrinterNames) {
    struct Case {
        const char* printer;  // DRUCKER= as the configuration made it
        uint8_t port;
        std::string profile;
        const char* printout;  // host file below the scratch folder
    };
    // Ports count from zero: LPT1 is 0, LPT2 is 1, and 255 goes with a printer name that is a
    // file. PRN has port 0 too, so its output must arrive through the profile's entry for LPT1.
    const Case cases[] = {
        {"C:\\OUT\\DRUCK.TXT", 255, "", "c/OUT/DRUCK.TXT"},
        {"LPT1", 0, "[printers]\nLPT1_file = " + (dir / "lpt1.prn") + "\n", "lpt1.prn"},
        {"PRN", 0, "[printers]\nLPT1_command = tee -a " + (dir / "prn.prn") + "\n", "prn.prn"},
        {"LPT2", 1, "[printers]\nLPT2_command = tee -a " + (dir / "lpt2.prn") + "\n", "lpt2.prn"},
    };
    // Text already in the file must survive, which shows that printing to LPT1_file appends.
    test::WriteFile(dir / "lpt1.prn", "vorher\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        kx.reset();
        pc.reset();
        fs::remove(dir / "c/ARC/T.RAR");
        Make("Enter", c.profile);
        kx->K.Settings.Printer = c.printer;
        kx->K.Settings.PrinterPort = c.port;
        PrintFiles(*kx);
        // Only the case that prints to lpt1.prn finds earlier text there; the others start without
        // a file.
        const std::string before = std::string(c.printout) == "lpt1.prn" ? "vorher\r\n" : "";
        EXPECT_EQ(test::ReadFile(dir / c.printout), before + AllPrinted);
        // A printer that is ready must not bring up the request to make it ready.
        EXPECT_EQ(Screens().find("Drucker bereit"), std::string::npos);
    }
}

TEST_F(MarkedEntries, PrinterNotReadyAsksUntilCancelled) {
    struct Case {
        const char* state;
        const char* keys;
        std::size_t asked;
    } cases[] = {
        {"offline", "Esc", 1}, {"paper", "Enter F10", 2}, {"offline", "Enter Enter MouseR", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        kx.reset();
        pc.reset();
        fs::remove(dir / "c/ARC/T.RAR");
        // The screens are counted below, so those of the case before must not be in the dump any
        // more.
        fs::remove(dir / "dump.txt");
        Make(c.keys, std::string("[printers]\nLPT1 = ") + c.state +
                         "\nLPT1_file = " + (dir / "lpt1.prn") + "\n");
        kx->K.Settings.Printer = "LPT1";
        kx->K.Settings.PrinterPort = 0;
        PrintFiles(*kx);
        // Enter asks again, while Esc, F10 and the right mouse button give up. "Enter F10" thus
        // shows the request twice: once at first and once after Enter.
        std::size_t asked = 0;
        for (const auto& screen : test::ReadDumpScreens(dir / "dump.txt"))
            for (const std::string& row : screen)
                if (row.find("Machen Sie bitte den Drucker bereit !") != std::string::npos)
                    ++asked;
        EXPECT_EQ(asked, c.asked);
        // After cancelling, nothing may have been printed, not even an empty file.
        EXPECT_FALSE(fs::exists(dir / "lpt1.prn"));
    }
}

TEST_F(MarkedEntries, APrintCommandThatFailsIsReported) {
    // One that cannot be started, and one that ends in failure (with a message of its own,
    // which stays off the screen).
    fs::create_directories(dir / "c/BIN");
    test::WriteFile(dir / "c/BIN/lp", "#!/bin/sh\necho 'lp: kein Standardziel' >&2\nexit 1\n");
    fs::permissions(dir / "c/BIN/lp", fs::perms::owner_all);
    // Each command must lead to the same DOS error on the screen, whether it never started or
    // ended with exit code 1.
    for (std::string command : {std::string("kx-no-such-print-command"), dir / "c/BIN/lp"}) {
        SCOPED_TRACE(command);
        kx.reset();
        pc.reset();
        fs::remove(dir / "c/ARC/T.RAR");
        // Without this the message of the first command would still be in the dump and satisfy the
        // checks for the second.
        fs::remove(dir / "dump.txt");
        Make("Enter", "[printers]\nLPT1_command = " + command + "\n");
        kx->K.Settings.Printer = "LPT1";
        kx->K.Settings.PrinterPort = 0;
        PrintFiles(*kx);
        // 29 is the DOS number for a write fault, which the German text checked next says in
        // words.
        EXPECT_NE(Screens().find("DOS-Fehler Nr. 29"), std::string::npos) << Screens();
        EXPECT_NE(Screens().find("Schreibfehler"), std::string::npos);
        EXPECT_EQ(Screens().find("kein Standardziel"), std::string::npos);
    }
}

TEST_F(MarkedEntries, TestShowsRarsVerdictUntilAKey) {
    // One Enter for the prompt after each of the two test runs.
    Make("Enter Enter");
    TestArchive(*kx);
    EXPECT_NE(Screens().find("All OK"), std::string::npos) << Screens();
    // One byte changed near the end, inside the last file's packed data.
    std::string bytes = test::ReadFile(dir / "c/ARC/T.RAR");
    // Inverting all eight bits always changes the byte, whatever it held.
    bytes[bytes.size() - 30] = static_cast<char>(bytes[bytes.size() - 30] ^ 0xFF);
    test::WriteFile(dir / "c/ARC/T.RAR", bytes);
    // The good verdict of the first run must leave the dump, or the check below that "All OK" is
    // absent would find it.
    fs::remove(dir / "dump.txt");
    TestArchive(*kx);
    EXPECT_NE(Screens().find("the data is damaged"), std::string::npos) << Screens();
    EXPECT_EQ(Screens().find("All OK"), std::string::npos);
}

TEST_F(MarkedEntries, NoRarArchiveOrNoArchiveIsReported) {
    Make("Enter Enter");
    // The file exists but holds no archive, which is reported as nothing found or empty; once it
    // is removed, the message is that the archive does not exist.
    test::WriteFile(dir / "c/ARC/T.RAR", "kein Archiv");
    ExtractMarked(*kx);
    EXPECT_NE(Screens().find("Keine Datei gefunden bzw. Archiv leer."), std::string::npos);
    fs::remove(dir / "c/ARC/T.RAR");
    ListArchive(*kx);
    EXPECT_NE(Screens().find("Archiv existiert nicht !"), std::string::npos);
    // Neither of the two failures may have left a file behind in OUT.
    EXPECT_TRUE(Extracted().empty());
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// The probe stands in for RAR.EXE and reports every line it was given.
class Capture : public test::KollixPc {};

// Every tail the probe was started with, in order.
std::vector<std::string> Tails(const std::string& report) {
    std::vector<std::string> tails;
    // Each tail stands between "TAIL=[" and a bracket at the end of its line. The search goes on
    // one character after the last find, so repeated starts of the probe give one entry each.
    for (std::size_t at = report.find("TAIL=["); at != std::string::npos;
         at = report.find("TAIL=[", at + 1)) {
        std::size_t end = report.find('\n', at);
        // Six characters go for the opening and one for the closing bracket: with "TAIL=[l x]" at
        // 0 the line ends at 10, so three characters from 6 on give "l x".
        tails.push_back(report.substr(at + 6, end - at - 7));
    }
    return tails;
}

TEST_F(Capture, ListingWithoutAListerRunsRarDirectlyWithTheTail) {
    Boot("Enter");
    // An empty file is enough: the archive has to exist for the operation to start, and the probe
    // only reports its command line.
    test::WriteFile(dir / "c/NAMENLOS.RAR", "");
    kx->K.Settings.Lister = "C:\\FEHLT.COM";
    ListArchive(*kx);
    // The tail is compared character by character, so the order of the switches and the two blanks
    // in a row count as well.
    EXPECT_EQ(Tails(test::ReadFile(dir / "probe.txt")),
              (std::vector<std::string>{"l -c- -y C:\\NAMENLOS.RAR *.* -s-  -m5 -wC:\\TMP"}));
    EXPECT_NE(Screens().find("Bitte beliebige Taste drücken"), std::string::npos);
}

TEST_F(Capture, TestRunsWithTheTailButWithoutTheSfxSwitch) {
    Boot("Enter");
    test::WriteFile(dir / "c/NAMENLOS.RAR", "");
    kx->K.Settings.FileSpec = "*.TXT";
    // Set so that the tail below can show the switch being left out of a test run.
    kx->K.State.SfxSwitch = "-sfx";
    TestArchive(*kx);
    EXPECT_EQ(Tails(test::ReadFile(dir / "probe.txt")),
              (std::vector<std::string>{"t -c- C:\\NAMENLOS.RAR *.TXT -s-  -m5 -wC:\\TMP"}));
    // Leaving the switch out applies to this one run; the setting itself must be as before.
    EXPECT_EQ(kx->K.State.SfxSwitch.view(), "-sfx");
}

TEST_F(Capture, WithAListerTheCaptureFileIsShownAndDeleted) {
    struct Case {
        void (*op)(Kollix&);
        const char* rarTail;
    };
    const Case cases[] = {
        // Through the command processor, which hands on the blank after the program word.
        {ListArchive, " l -c- -y -std C:\\NAMENLOS.RAR *.*"},
        {ListArchiveVerbose, " v -y -std C:\\NAMENLOS.RAR *.*"},
        {ViewFiles, " p -y C:\\NAMENLOS.RAR *.*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rarTail);
        kx.reset();
        pc.reset();
        // The check below expects exactly two starts, so the report of the case before has to go.
        std::filesystem::remove(dir / "probe.txt");
        // No keys are prepared, since a run with a lister does not wait for one.
        Boot("");
        test::WriteFile(dir / "c/NAMENLOS.RAR", "");
        // The probe serves as the lister too.
        kx->K.Settings.Lister = kx->K.RarExe;
        c.op(*kx);
        // The order matters: RAR runs first and fills the capture file, then the lister is started
        // with that file's path.
        EXPECT_EQ(Tails(test::ReadFile(dir / "probe.txt")),
                  (std::vector<std::string>{c.rarTail, "C:\\TMP\\KOLLIX.TMP"}));
        EXPECT_FALSE(std::filesystem::exists(dir / "c/TMP/KOLLIX.TMP"));
    }
}

}  // namespace
}  // namespace kx
