// The built RAR.EXE on the maintenance lines: lock, en, comments and their export, repair
// into $RECOVER.RAR, re-dating with m -tl; refusals and exit codes.
#include <gtest/gtest.h>

#include "tests/rar/rar_program_util.h"

namespace kx::rar::test {
namespace {

// A later switch on the same line wins over an earlier one: WithArchive appends -m0 after this
// tail's -m3 and gets stored data.
const std::string Tail = " -s-  -m3 -r -wC:\\TMP";
const std::string Archive = "C:\\ARC\\WARTUNG.RAR";

// Packs three files, one of them in a subdirectory, and hands back the same pc. The archive lies
// in ARC, outside the DATEN folder being packed, so *.* can't pick it up. The check inside is an
// EXPECT because gtest's ASSERT macros need a function returning void; a failed packing is
// reported but does not stop the calling test.
RarPc& WithArchive(RarPc& pc) {
    pc.Write("DATEN/Erster Brief.txt", "eins\r\n");
    pc.Write("DATEN/ZWEI.TXT", std::string(5000, 'z'));
    pc.Write("DATEN/Unter/drei.txt", "drei");
    // The seconds are even because DOS file times step by two. Unter/drei.txt is the newest of the
    // three, and the -tl test expects its date on the archive.
    SetMtime(pc.Host("DATEN/Erster Brief.txt"), 1996, 6, 7, 8, 9, 10);
    SetMtime(pc.Host("DATEN/ZWEI.TXT"), 1997, 7, 8, 9, 10, 12);
    SetMtime(pc.Host("DATEN/Unter/drei.txt"), 1998, 8, 9, 10, 11, 14);
    pc.MakeDir("ARC");
    // Stored, so that a test can damage a known byte of a file's data.
    auto add = pc.Run(" a " + Archive + " *.*" + Tail + " -m0", "DATEN");
    EXPECT_EQ(add.exitCode, 0) << add.out << add.err;
    return pc;
}

TEST(RarMaintenance, LockedArchiveRefusesEveryChange) {
    RarPc pc;
    WithArchive(pc);
    auto lock = pc.Run(" k -c- " + Archive);
    ASSERT_EQ(lock.exitCode, 0) << lock.err;
    const std::string locked = pc.Read("ARC/WARTUNG.RAR");
    // The comment file has to exist, or the c line would end with 6 for a missing file instead of
    // 4 for the lock.
    pc.Write("TMP/K.TXT", "Kommentar");
    for (const std::string& line :
         {" a " + Archive + " *.*" + Tail, " d " + Archive + " ZWEI.TXT" + Tail,
          " c -c- -tk " + Archive + " =C:\\TMP\\K.TXT" + Tail, " k -c- " + Archive}) {
        auto run = pc.Run(line, "DATEN");
        EXPECT_EQ(run.exitCode, 4) << line << "\n" << run.err;
        // Comparing the bytes after each line also catches a command that returns 4 but has
        // already rewritten the archive. Locking a second time counts as a change too.
        EXPECT_EQ(pc.Read("ARC/WARTUNG.RAR"), locked) << line;
    }
    // Reading still works, and en says what the archive is.
    auto info = pc.Run(" en -c- " + Archive);
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("locked"), std::string::npos) << info.out;
    // The directory is the entry for Unter, counted apart from the files.
    EXPECT_NE(info.out.find("3 files, 1 directories"), std::string::npos) << info.out;
    EXPECT_EQ(pc.Run(" t -c- " + Archive + " *.*" + Tail).exitCode, 0);
}

TEST(RarMaintenance, ArchiveCommentFromFileConsoleAndNulAndItsExport) {
    RarPc pc;
    WithArchive(pc);
    // An old date, so that a rewrite stamping the current time would show up in the year below.
    SetMtime(pc.Host("ARC/WARTUNG.RAR"), 2000, 1, 2, 3, 4, 6);
    // The closing \x1A is the DOS end-of-file mark. It ends the text and is not stored: the export
    // further down comes back without it.
    pc.Write("TMP/KOMMENT.TXT", "Zeile eins\r\nZeile zwei\r\n\x1A");
    auto c = pc.Run(" c -c- -tk " + Archive + " =C:\\TMP\\KOMMENT.TXT" + Tail);
    ASSERT_EQ(c.exitCode, 0) << c.err;
    // -tk: the archive keeps its date.
    struct tm tm {};
    std::time_t t = MtimeOf(pc.Host("ARC/WARTUNG.RAR"));
    gmtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2000);
    EXPECT_EQ(tm.tm_sec, 6);

    auto cw = pc.Run(" cw -c- -std " + Archive + " !>NUL", "ARC");
    EXPECT_EQ(cw.exitCode, 0) << cw.err;
    EXPECT_EQ(cw.out, "");
    EXPECT_EQ(pc.Read("ARC/!"), "Zeile eins\r\nZeile zwei\r\n");

    // Typed on the console: lines up to the one holding ".".
    auto typed = pc.Run(" c -tk " + Archive + Tail, "", "Getippt\nzweite Zeile\n.\nnicht mehr\n");
    EXPECT_EQ(typed.exitCode, 0) << typed.err;
    ASSERT_EQ(pc.Run(" cw -c- -std " + Archive + " !>NUL", "ARC").exitCode, 0);
    // The console input has bare LF, the export CR LF. The "." line and what follows it are left
    // out.
    EXPECT_EQ(pc.Read("ARC/!"), "Getippt\r\nzweite Zeile\r\n");

    // NUL reads as empty, and an empty comment takes the stored one away; the next export
    // therefore replaces the typed text in "!" with nothing.
    auto removed = pc.Run(" c -c- -tk " + Archive + " =NUL" + Tail);
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    ASSERT_EQ(pc.Run(" cw -c- -std " + Archive + " !>NUL", "ARC").exitCode, 0);
    EXPECT_EQ(pc.Read("ARC/!"), "");
    EXPECT_EQ(pc.Run(" c -c- -tk " + Archive + " =C:\\TMP\\FEHLT.TXT" + Tail).exitCode, 6);
}

TEST(RarMaintenance, FileCommentsAskedOnTheConsole) {
    RarPc pc;
    WithArchive(pc);
    auto cf = pc.Run(" cf -c- " + Archive + " ZWEI.TXT -s-  -m3 -wC:\\TMP", "", "Zu ZWEI\n.\n");
    ASSERT_EQ(cf.exitCode, 0) << cf.err;
    EXPECT_NE(cf.err.find("Comment for ZWEI.TXT"), std::string::npos) << cf.err;
    auto v = pc.Run(" v -c- " + Archive);
    const std::size_t entry = v.out.find(" ZWEI.TXT ");
    ASSERT_NE(entry, std::string::npos) << v.out;
    // The search starts at the entry's name, so the comment must be listed after it and not merely
    // somewhere in the output.
    EXPECT_NE(v.out.find("Zu ZWEI", entry), std::string::npos) << v.out;
    // Everything else is still there and intact.
    EXPECT_EQ(pc.Run(" t -c- " + Archive + " *.*").exitCode, 0);
}

TEST(RarMaintenance, RepairWritesRecoverRarIntoTheCurrentDirectory) {
    RarPc pc;
    WithArchive(pc);
    std::string bytes = pc.Read("ARC/WARTUNG.RAR");
    // Damage the second file header: its CRC no longer matches.
    std::size_t second = bytes.find("ZWEI.TXT");
    ASSERT_NE(second, std::string::npos);
    // ZWEI.TXT becomes ZXEI.TXT: the length stays the same, so only this header is bad and
    // everything after it keeps its offset.
    bytes[second + 1] = 'X';
    pc.Write("ARC/KAPUTT.RAR", bytes);
    auto t = pc.Run(" t -c- C:\\ARC\\KAPUTT.RAR *.*");
    EXPECT_EQ(t.exitCode, 3) << t.err;
    auto r = pc.Run(" r -c- C:\\ARC\\KAPUTT.RAR", "ARC");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(pc.Exists("ARC/$RECOVER.RAR"));
    auto back = pc.Run(" t -c- C:\\ARC\\$RECOVER.RAR");
    EXPECT_EQ(back.exitCode, 0) << back.err;
    // Only the two undamaged files are required in the repaired archive.
    EXPECT_NE(back.out.find("Erster Brief.txt"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("drei.txt"), std::string::npos) << back.out;

    // A self-extracting file becomes a plain archive; the line sends the messages to NUL.
    std::string sfx = "MZ" + std::string(0x10000 - 2, '\0') + pc.Read("ARC/WARTUNG.RAR");
    // "MZ" and 65534 zero bytes put the archive's marker at offset 65536, so r has to search for
    // it well past the start.
    pc.Write("ARC/SFX.EXE", sfx);
    pc.MakeDir("WORK");
    auto convert = pc.Run(" r -std -c- -y C:\\ARC\\SFX.EXE>NUL", "WORK");
    ASSERT_EQ(convert.exitCode, 0) << convert.err;
    EXPECT_EQ(convert.out, "");
    std::string plain = pc.Read("WORK/$RECOVER.RAR");
    // The length 7 is given because the marker ends in a zero byte, which would otherwise cut the
    // string at six.
    EXPECT_EQ(plain.substr(0, 7), std::string("Rar!\x1A\x07\x00", 7));
    EXPECT_EQ(pc.Run(" t -c- C:\\WORK\\$RECOVER.RAR").exitCode, 0);
}

TEST(RarMaintenance, MoveWithTlRedatesTheArchiveToItsNewestFile) {
    RarPc pc;
    WithArchive(pc);
    pc.MakeDir("KOLLIX/RARTMP");
    auto x = pc.Run(" x -c- " + Archive, "KOLLIX/RARTMP");
    ASSERT_EQ(x.exitCode, 0) << x.err;
    // With the old archive gone, m has to build a new one, and its date can only come from this
    // run.
    std::remove(pc.Host("ARC/WARTUNG.RAR").c_str());
    // The archive named without its extension, as the re-dating line has it.
    auto m = pc.Run(" m -tl -c- -s-  -m3 -r -wC:\\TMP C:\\ARC\\WARTUNG", "KOLLIX/RARTMP");
    ASSERT_EQ(m.exitCode, 0) << m.err;
    std::time_t t = MtimeOf(pc.Host("ARC/WARTUNG.RAR"));
    struct tm tm {};
    gmtime_r(&t, &tm);
    // These are the fields of drei.txt, 1998-08-09 10:11. tm_year counts from 1900 and tm_mon from
    // 0, so August is held as 7.
    EXPECT_EQ(tm.tm_year + 1900, 1998);
    EXPECT_EQ(tm.tm_mon + 1, 8);
    EXPECT_EQ(tm.tm_mday, 9);
    EXPECT_EQ(tm.tm_hour, 10);
    EXPECT_EQ(tm.tm_min, 11);
    EXPECT_FALSE(pc.Exists("KOLLIX/RARTMP/ZWEI.TXT"));
    // m removes the emptied subdirectory along with the files.
    EXPECT_FALSE(pc.Exists("KOLLIX/RARTMP/Unter"));
    EXPECT_EQ(pc.Run(" t -c- " + Archive).exitCode, 0);
}

struct ExitCase {
    const char* what;
    std::string tail;
    int exitCode;
};

TEST(RarMaintenance, ExitCodesAndHelp) {
    RarPc pc;
    WithArchive(pc);
    std::string bytes = pc.Read("ARC/WARTUNG.RAR");
    // Stored data makes the run of 5000 z findable in the archive. Changing its byte 100 breaks
    // the data CRC and leaves the headers intact.
    bytes[bytes.find(std::string(5000, 'z')) + 100] = 'y';
    pc.Write("ARC/CRC.RAR", bytes);
    pc.Write("ARC/TEXT.RAR", "kein Archiv");
    // The first bytes of a RAR 5.0 archive: its marker, then a main header.
    pc.Write("ARC/NEU.RAR", std::string("Rar!\x1A\x07\x01\x00\x33\x92\xB5\xE5\x0A\x01\x05\x06\x00", 17));
    const ExitCase cases[] = {
        {"a RAR 5.0 archive", " t C:\\ARC\\NEU.RAR", 9},
        {"data CRC", " t -c- C:\\ARC\\CRC.RAR", 3},
        {"extracting bad data", " x -y C:\\ARC\\CRC.RAR ZWEI.TXT C:\\OUT\\", 3},
        {"not an archive", " l C:\\ARC\\TEXT.RAR", 2},
        {"no archive", " l C:\\ARC\\FEHLT.RAR", 6},
        {"unknown command", " z C:\\ARC\\WARTUNG.RAR", 7},
        {"unknown switch", " l -qq C:\\ARC\\WARTUNG.RAR", 7},
        {"nothing matches", " x -y C:\\ARC\\WARTUNG.RAR NIX.TXT C:\\OUT\\", 1},
        {"foreign file kept", " a C:\\ARC\\TEXT.RAR *.*", 2},
    };
    // The lines run in DATEN so that *.* in the last case finds files; its 2 then comes from the
    // foreign archive, not from an empty selection.
    for (const ExitCase& c : cases) {
        auto run = pc.Run(c.tail, "DATEN");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.out << run.err;
    }
    EXPECT_EQ(pc.Read("ARC/TEXT.RAR"), "kein Archiv");
    // Bad data never stands under the entry's name.
    EXPECT_FALSE(pc.Exists("OUT/ZWEI.TXT"));

    auto help = pc.Run("");
    EXPECT_EQ(help.exitCode, 0);
    for (const char* text : {"<Commands>", "<Switches>", "<Exit codes>", "  9    Not supported"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace kx::rar::test
