// The built RAR.EXE run with the lines the front end builds (with its standard switch tail
// " -s-  -m3 -r -wC:\TMP"): archiving, extracting, deleting, captures through '>' and '>>'.
#include <gtest/gtest.h>

#include "tests/rar/rar_program_util.h"

namespace kx::rar::test {
namespace {

const std::string Tail = " -s-  -m3 -r -wC:\\TMP";
const std::string Archive = "C:\\ARC\\NAMENLOS.RAR";

// A source tree as a Linux user has it: long mixed-case names, a subdirectory with a blank,
// an empty file and an empty directory; times on even seconds, as DOS keeps them.
void MakeSources(const RarPc& pc) {
    pc.Write("DATEN/Brief an Oma.txt", "Liebe Oma,\r\nviele Grüße\r\n");
    pc.Write("DATEN/README.TXT", "Kollix\r\n");
    pc.Write("DATEN/Sub Dir/tief.dat", std::string(70000, 'x') + "Ende");
    pc.Write("DATEN/LEER.DAT", "");
    pc.MakeDir("DATEN/Leer");
    pc.MakeDir("ARC");
    SetMtime(pc.Host("DATEN/Brief an Oma.txt"), 1995, 3, 5, 14, 7, 30);
    SetMtime(pc.Host("DATEN/README.TXT"), 2001, 2, 3, 4, 5, 6);
    SetMtime(pc.Host("DATEN/Sub Dir/tief.dat"), 2024, 12, 24, 23, 59, 58);
    SetMtime(pc.Host("DATEN/LEER.DAT"), 1999, 12, 31, 23, 0, 0);
}

int64_t ListedSize(const std::string& listing, const std::string& name) {
    for (const ParsedEntry& e : ParseRarList(listing)) {
        if (e.name == name)
            return e.origSize;
    }
    return -1;
}

TEST(RarLines, ArchiveCommandUpdatesFreshensMovesExtractsAndDeletes) {
    RarPc pc;
    MakeSources(pc);
    auto add = pc.Run(" a " + Archive + " *.*" + Tail, "DATEN");
    ASSERT_EQ(add.exitCode, 0) << add.out << add.err;
    const std::string first = pc.Read("ARC/NAMENLOS.RAR");
    ASSERT_EQ(first.substr(0, 7), std::string("Rar!\x1A\x07\x00", 7));

    // u with nothing newer leaves the archive as it was.
    auto same = pc.Run(" u " + Archive + " *.*" + Tail, "DATEN");
    EXPECT_EQ(same.exitCode, 0) << same.out << same.err;
    EXPECT_EQ(pc.Read("ARC/NAMENLOS.RAR"), first);

    // f takes the newer README.TXT but not the new file; u then takes the new one.
    pc.Write("DATEN/README.TXT", "Kollix, neu\r\n");
    SetMtime(pc.Host("DATEN/README.TXT"), 2002, 2, 3, 4, 5, 6);
    pc.Write("DATEN/Neu.txt", "neu");
    auto freshen = pc.Run(" f " + Archive + " *.*" + Tail, "DATEN");
    EXPECT_EQ(freshen.exitCode, 0) << freshen.out << freshen.err;
    auto listed = pc.Run(" l -c- -std " + Archive);
    EXPECT_EQ(ListedSize(listed.out, "README.TXT"), 13) << listed.out;
    EXPECT_EQ(ListedSize(listed.out, "NEU.TXT"), -1) << listed.out;
    auto update = pc.Run(" u " + Archive + " *.*" + Tail, "DATEN");
    EXPECT_EQ(update.exitCode, 0) << update.out << update.err;
    EXPECT_NE(pc.Run(" l -c- -std " + Archive).out.find("NEU.TXT"), std::string::npos);

    // m deletes its sources only after the archive is written.
    pc.Write("DATEN/Weg damit.txt", "bewegt");
    auto move = pc.Run(" m " + Archive + " WE~592YV.TXT" + Tail, "DATEN");
    EXPECT_EQ(move.exitCode, 0) << move.out << move.err;
    EXPECT_FALSE(pc.Exists("DATEN/Weg damit.txt"));

    // x writes the real names, the bytes and the dates; e drops the paths.
    pc.MakeDir("OUT");
    auto x = pc.Run(" x " + Archive + " *.*" + Tail, "OUT");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    for (const char* name : {"Brief an Oma.txt", "README.TXT", "Sub Dir/tief.dat", "LEER.DAT"}) {
        EXPECT_EQ(pc.Read(std::string("OUT/") + name), pc.Read(std::string("DATEN/") + name))
            << name;
        EXPECT_EQ(MtimeOf(pc.Host(std::string("OUT/") + name)),
                  MtimeOf(pc.Host(std::string("DATEN/") + name)))
            << name;
    }
    EXPECT_EQ(pc.Read("OUT/Weg damit.txt"), "bewegt");
    EXPECT_TRUE(pc.Exists("OUT/Leer"));
    pc.MakeDir("FLAT");
    auto e = pc.Run(" e " + Archive + " *.*" + Tail, "FLAT");
    EXPECT_EQ(e.exitCode, 0) << e.out << e.err;
    EXPECT_TRUE(pc.Exists("FLAT/tief.dat"));
    EXPECT_FALSE(pc.Exists("FLAT/Sub Dir"));

    auto del = pc.Run(" d " + Archive + " README.TXT" + Tail, "DATEN");
    EXPECT_EQ(del.exitCode, 0) << del.out << del.err;
    auto after = pc.Run(" l -c- -std " + Archive);
    EXPECT_EQ(after.out.find("README.TXT"), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("BR~PVPFY.TXT"), std::string::npos) << after.out;
}

TEST(RarLines, RoutineAndMarkedEntryLines) {
    RarPc pc;
    MakeSources(pc);
    // The routine line puts its switches before the archive and the file names.
    auto routine = pc.Run(" u -s- -y -wC:\\TMP  -r -m3  " + Archive + " *.*", "DATEN");
    ASSERT_EQ(routine.exitCode, 0) << routine.out << routine.err;
    // The marking list writes the names a -std listing showed, one a line with CR LF.
    pc.Write("TMP/KOLLIX.$$$", "BR~PVPFY.TXT\r\nTIEF.DAT\r\n");
    pc.MakeDir("OUT");
    auto x = pc.Run(" x -s- " + Archive + " -wC:\\TMP @C:\\TMP\\KOLLIX.$$$", "OUT");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_TRUE(pc.Exists("OUT/Brief an Oma.txt"));
    EXPECT_TRUE(pc.Exists("OUT/Sub Dir/tief.dat"));
    EXPECT_FALSE(pc.Exists("OUT/README.TXT"));
    // A real name in a list file selects as well as the DOS one.
    pc.Write("TMP/KOLLIX.$$$", "Brief an Oma.txt\r\n");
    auto d = pc.Run(" d -s- " + Archive + " -wC:\\TMP @C:\\TMP\\KOLLIX.$$$");
    ASSERT_EQ(d.exitCode, 0) << d.out << d.err;
    auto listed = pc.Run(" l -c- -std " + Archive);
    EXPECT_EQ(listed.out.find("BR~PVPFY.TXT"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("README.TXT"), std::string::npos) << listed.out;
}

TEST(RarLines, CapturesThroughTheirOwnRedirection) {
    RarPc pc;
    MakeSources(pc);
    pc.Write("TMP/KOMMENT.TXT", "Archivkommentar\r\n");
    ASSERT_EQ(pc.Run(" a " + Archive + " *.*" + Tail, "DATEN").exitCode, 0);
    ASSERT_EQ(pc.Run(" c -c- -tk " + Archive + " =C:\\TMP\\KOMMENT.TXT" + Tail).exitCode, 0);

    // List capture: DOS names, nothing on standard output.
    auto list = pc.Run(" l -c- -y -std " + Archive + " *.*>C:\\TMP\\KOLLIX.TMP");
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "");
    std::string captured = pc.Read("TMP/KOLLIX.TMP");
    EXPECT_NE(captured.find("\r\n Name "), std::string::npos) << captured;
    EXPECT_NE(captured.find(" BR~PVPFY.TXT "), std::string::npos) << captured;
    EXPECT_EQ(captured.find("Archivkommentar"), std::string::npos) << "-c- shows no comment";

    // Verbose capture: paths, and the comment since -c- is not given.
    auto verbose = pc.Run(" v -y -std " + Archive + " *.*>C:\\TMP\\KOLLIX.TMP");
    EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
    captured = pc.Read("TMP/KOLLIX.TMP");
    EXPECT_NE(captured.find("Archivkommentar\r\n"), std::string::npos) << captured;
    EXPECT_NE(captured.find(" SU~UUAG1\\TIEF.DAT "), std::string::npos) << captured;

    // View captures: ">>" appends, ">" replaces; only the file's bytes land there.
    pc.Write("TMP/KOLLIX.SEL", "README.TXT\r\n");
    pc.Write("TMP/KOLLIX.TMP", "");
    for (int i = 0; i < 2; ++i) {
        auto view =
            pc.Run(" p -c- -y -std " + Archive + " @C:\\TMP\\KOLLIX.SEL>>C:\\TMP\\KOLLIX.TMP");
        EXPECT_EQ(view.exitCode, 0) << view.err;
    }
    EXPECT_EQ(pc.Read("TMP/KOLLIX.TMP"), "Kollix\r\nKollix\r\n");
    auto viewFiles = pc.Run(" p -y " + Archive + " README.TXT >C:\\TMP\\KOLLIX.TMP");
    EXPECT_EQ(viewFiles.exitCode, 0) << viewFiles.err;
    EXPECT_EQ(pc.Read("TMP/KOLLIX.TMP"), "Kollix\r\n");

    // Printing goes to the printer device; no printer takes the data yet, and that is said,
    // rather than the printout vanishing. No file appears.
    auto print = pc.Run(" p " + Archive + " *.*>LPT1", "TMP");
    EXPECT_NE(print.exitCode, 0) << print.err;
    EXPECT_NE(print.err.find("DOS error 29"), std::string::npos) << print.err;
    EXPECT_FALSE(pc.Exists("TMP/LPT1"));

    // Without a lister the plain lines show the real names on the screen.
    auto plain = pc.Run(" l -c- -y " + Archive + " *.*" + Tail);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find(" Brief an Oma.txt "), std::string::npos) << plain.out;
    auto test = pc.Run(" t -c- " + Archive + " *.*" + Tail);
    EXPECT_EQ(test.exitCode, 0) << test.err;
    EXPECT_NE(test.out.find("All OK"), std::string::npos) << test.out;
}

// The capture lines as they normally run: through the command processor, which finds the
// program by its folder (the program folder is drive Z:) and carries out '>' and '>>'.
TEST(RarLines, CapturesThroughTheCommandProcessor) {
    RarPc pc;
    MakeSources(pc);
    ASSERT_EQ(pc.Run(" a " + Archive + " *.*" + Tail, "DATEN").exitCode, 0);
    auto list = pc.RunCommandCom("Z:\\RAR l -c- -y -std " + Archive + " *.*>C:\\TMP\\KOLLIX.TMP");
    if (!list)
        GTEST_SKIP() << "COMMAND.COM is not built";
    EXPECT_EQ(list->exitCode, 0) << list->out << list->err;
    std::vector<ParsedEntry> entries = ParseRarList(pc.Read("TMP/KOLLIX.TMP"));
    EXPECT_EQ(entries.size(), 6u) << pc.Read("TMP/KOLLIX.TMP");
    auto view =
        pc.RunCommandCom("Z:\\RAR p -c- -y -std " + Archive + " README.TXT>>C:\\TMP\\KOLLIX.TMP");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->exitCode, 0) << view->err;
    const std::string captured = pc.Read("TMP/KOLLIX.TMP");
    EXPECT_EQ(captured.substr(captured.size() - 8), "Kollix\r\n");
}

TEST(RarLines, SwitchesFromTheVariableRarGiveWayToTheLine) {
    RarPc pc;
    MakeSources(pc);
    ASSERT_EQ(pc.Run(" a " + Archive + " *.*" + Tail, "DATEN").exitCode, 0);
    pc.MakeDir("FLAT");
    auto flat = pc.Run(" x " + Archive + " tief.dat", "FLAT", "", std::string("-ep -y"));
    EXPECT_EQ(flat.exitCode, 0) << flat.err;
    EXPECT_TRUE(pc.Exists("FLAT/tief.dat"));
    pc.MakeDir("PATHS");
    auto paths = pc.Run(" x " + Archive + " tief.dat -ep-", "PATHS", "", std::string("-ep -y"));
    EXPECT_EQ(paths.exitCode, 0) << paths.err;
    EXPECT_TRUE(pc.Exists("PATHS/Sub Dir/tief.dat"));
}

}  // namespace
}  // namespace kx::rar::test
