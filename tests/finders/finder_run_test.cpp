// SUCHPAK.EXE and SUCHE.EXE run as programs on a scratch PC: drive C: and D: are folders,
// C:\KOLLIX the program folder, the work starts in C:\WORK.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/run_program.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch folder with both drives, the machine profile and the state
// directory in it. Tests put files on the host side through C() and D(), then start a program and
// compare its output with DOS paths.
class FinderPc : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* d : {"c/KOLLIX", "c/TMP", "c/WORK", "d"})
            fs::create_directories(fs::path(dir.path()) / d);
        for (const char* program : {"SUCHPAK.EXE", "SUCHE.EXE"}) {
            fs::path built = fs::path(BuildDir()) / "pc/KOLLIX" / program;
            // A fatal failure in SetUp keeps the test body from running, so a program that was not
            // built shows up here and not as wrong output later.
            ASSERT_TRUE(fs::exists(built)) << built;
            // The copy makes C:\KOLLIX the program's own folder, where SUCHE puts GROESSE.DAT when
            // no temporary folder is set.
            fs::copy_file(built, C("KOLLIX") / program);
        }
    }

    fs::path C(const std::string& rel = "") const { return fs::path(dir.path()) / "c" / rel; }
    fs::path D(const std::string& rel = "") const { return fs::path(dir.path()) / "d" / rel; }
    void Put(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        WriteFile(path.string(), bytes);
    }

    // envLines: the DOS environment of the profile, one "NAME = value" a line. dosTail: start
    // the program as a DOS parent would, with this command tail.
    ProgramRun Run(const std::string& program, const std::vector<std::string>& args,
                   const std::string& envLines = "",
                   const std::optional<std::string>& dosTail = std::nullopt) {
        // The profile is written anew for each run, so envLines hold for that run only, while the
        // files on the drives stay from one run to the next.
        std::string profile = dir / "pc.ini";
        WriteFile(profile, "[drives]\nC = " + C().string() + "\nD = " + D().string() + "\n[env]\n" +
                               envLines);
        return RunProgram((C("KOLLIX") / program).string(), args,
                          {{"KOLLIX_MACHINE", profile},
                           {"XDG_STATE_HOME", dir / "state"},
                           {"KX_DOS_TAIL", dosTail},
                           {"KX_DOS_ENV", std::nullopt}},
                          false, 60, C("WORK").string());
    }

    ScratchDir dir;
};

// Name and kind together must not exceed 70 characters: the count of blanks is unsigned and would
// wrap to a huge number. C:\RAR\X.RAR with RAR gives 12 + 55 + 3.
std::string KindLine(const std::string& name, const std::string& kind) {
    return name + std::string(70 - name.size() - kind.size(), ' ') + kind + "\n";
}

// 400 bytes of zeros with the given bytes at the given offsets.
std::string Bytes(std::initializer_list<std::pair<std::size_t, std::string>> parts) {
    // As many characters are replaced as the part has, so the size stays 400 while each part ends
    // within it. Parts are std::string and may hold zero bytes if built with a length.
    std::string b(400, '\0');
    for (const auto& [at, text] : parts) b.replace(at, text.size(), text);
    return b;
}

TEST_F(FinderPc, SuchpakNamesEachKindOnTheCurrentDriveOnly) {
    Put(C("WORK/T.ZIP"), "PK\x03\x04" + std::string(40, '\0'));
    // A self-extracting ZIP behind a 512-byte image whose program part PKLite packed.
    std::string sfx = Bytes({{0, "MZ"}, {4, std::string("\x01\x00", 2)}, {30, "PK"}});
    // In the MZ header the word at offset 4 counts 512-byte pages. One page makes the image end at
    // 512, so the file is padded to exactly that and the ZIP begins where the image stops.
    sfx.resize(512);
    Put(C("WORK/SFX.EXE"), sfx + "PK\x03\x04" + std::string(40, '\0'));
    // The PK at offset 46 is a PKLite mark too, yet the line must say WWPack.
    Put(C("WORK/WW.EXE"), Bytes({{28, "WWP"}, {46, "PK"}}));
    Put(C("WORK/BILD.GIF"), "GIF89a" + std::string(50, '\0'));
    Put(C("WORK/README.TXT"), "nothing to see here");
    // The leading dot makes the folder hidden for DOS. The walk does not enter it, so H.ZIP is
    // missing from both outputs below.
    Put(C("WORK/.VERSTECK/H.ZIP"), "PK\x03\x04" + std::string(40, '\0'));
    Put(C("RAR/X.RAR"), "Rar!\x1a\x07\x00" + std::string(40, '\0'));
    Put(D("D.ZIP"), "PK\x03\x04" + std::string(40, '\0'));

    ProgramRun run = Run("SUCHPAK.EXE", {"*.*"});
    EXPECT_EQ(run.exitCode, 0);
    // The order is that of the walk, not of creation: C:\RAR before C:\WORK, and names sorted
    // within a folder. README.TXT matches the mask but has no kind, and D: is left out because FF
    // is not set.
    EXPECT_EQ(run.out, KindLine("C:\\RAR\\X.RAR", "RAR") + KindLine("C:\\WORK\\BILD.GIF", "GIF") +
                           KindLine("C:\\WORK\\SFX.EXE", "PKLite") +
                           KindLine("C:\\WORK\\T.ZIP", "ZIP") +
                           KindLine("C:\\WORK\\WW.EXE", "WWPack"));

    run = Run("SUCHPAK.EXE", {"*.ZIP", "/R"});
    EXPECT_EQ(run.out, "C:\\WORK\\T.ZIP\n");
}

TEST_F(FinderPc, SuchpakDriveInAnArgumentReplacesFf) {
    Put(C("C.ZIP"), "PK\x03\x04" + std::string(40, '\0'));
    Put(C("C.ARJ"), "\x60\xEA" + std::string(40, '\0'));
    Put(D("D.ZIP"), "PK\x03\x04" + std::string(40, '\0'));
    Put(D("D.ARJ"), "\x60\xEA" + std::string(40, '\0'));
    ProgramRun run = Run("SUCHPAK.EXE", {"*.ZIP"}, "FF = CD\n");
    EXPECT_EQ(run.out, KindLine("C:\\C.ZIP", "ZIP") + KindLine("D:\\D.ZIP", "ZIP"));
    run = Run("SUCHPAK.EXE", {"C:*.ZIP", "*.ARJ"}, "FF = CD\n");
    // The C: of the first argument holds for *.ARJ as well, so D: is not searched at all. The
    // lines come parameter by parameter, which puts the ZIP before the ARJ of the same folder.
    EXPECT_EQ(run.out, KindLine("C:\\C.ZIP", "ZIP") + KindLine("C:\\C.ARJ", "ARJ"));
}

TEST_F(FinderPc, SucheListsCountsAndTotals) {
    Put(C("WORK/A.TXT"), "123456");
    // This folder has no match, so it must not get a heading in the output.
    Put(C("WORK/LEER/X.DAT"), "x");
    Put(C("WORK/SUB/B.TXT"), std::string(500000 - 6, 'b'));
    ProgramRun run = Run("SUCHE.EXE", {"*.TXT"});
    EXPECT_EQ(run.out,
              "\nC:\\WORK\n         A.TXT        6 Bytes.\n"
              "\nC:\\WORK\\SUB\n         B.TXT   499994 Bytes.\n"
              "\n    2 Dateien gefunden. Gesamtgröße: 500000 Bytes ( = 488 kBytes.)\n");
    // The total is not zero but below one megabyte, hence 255. The resize below brings it to 6 +
    // 3145722 bytes, exactly 3 MB, and the code to 3.
    EXPECT_EQ(run.exitCode, 255);

    fs::resize_file(C("WORK/SUB/B.TXT"), 3 * 1048576 - 6);
    EXPECT_EQ(Run("SUCHE.EXE", {"*.TXT"}).exitCode, 3);

    run = Run("SUCHE.EXE", {"*.NIX"});
    EXPECT_EQ(run.out, "\n    0 Dateien gefunden. Gesamtgröße: 0 Bytes ( = 0 kBytes.)\n");
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(FinderPc, SucheDeletesAndSaysSo) {
    Put(C("WORK/A.BAK"), "aaaa");
    Put(C("WORK/A.TXT"), "keep");
    Put(D("ALT/B.BAK"), "bb");
    ProgramRun run = Run("SUCHE.EXE", {"*.BAK", "/D"}, "FF = CD\n");
    // The same run covers both drives of FF, and the sizes of the deleted files still go into the
    // total.
    EXPECT_EQ(run.out,
              "\nC:\\WORK\n         A.BAK        4 Bytes.\n"
              "\nD:\\ALT\n         B.BAK        2 Bytes.\n"
              "\n    2 Dateien gelöscht. Gesamtgröße: 6 Bytes ( = 0 kBytes.)\n");
    EXPECT_FALSE(fs::exists(C("WORK/A.BAK")));
    EXPECT_FALSE(fs::exists(D("ALT/B.BAK")));
    EXPECT_TRUE(fs::exists(C("WORK/A.TXT")));
}

TEST_F(FinderPc, SucheQuietLeavesTheTotalInGroesseDat) {
    // The 0x0102 bytes make the low and the second byte of the result differ, so a wrong byte
    // order would show. The byte on D: counts only in the second run, where FF names both drives
    // and the total becomes 0x0103.
    Put(C("WORK/A.TXT"), std::string(0x0102, 'a'));
    Put(D("B.TXT"), "b");
    ProgramRun run = Run("SUCHE.EXE", {"*.TXT", "/#/G"}, "TMPARC = C:\\TMP\\\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(C("TMP/GROESSE.DAT").string()), std::string("\x02\x01\x00\x00", 4));
    // Quiet mode silences the output but not the exit code: 258 bytes are under a megabyte.
    EXPECT_EQ(run.exitCode, 255);

    // No temporary folder set: the program folder; an old file is replaced.
    Put(C("KOLLIX/GROESSE.DAT"), "old contents");
    Run("SUCHE.EXE", {"*.TXT", "/#/G"}, "FF = CD\n");
    // The old file was longer than four bytes, so the comparison also proves that nothing of it is
    // left behind the number.
    EXPECT_EQ(ReadFile(C("KOLLIX/GROESSE.DAT").string()), std::string("\x03\x01\x00\x00", 4));
}

TEST_F(FinderPc, InsideThePcTheLinesAreDosText) {
    Put(C("WORK/A.BAK"), "aaaa");
    ProgramRun run = Run("SUCHE.EXE", {}, "", " *.BAK /D");
    // Started with a DOS tail the program writes code page 437 and CR LF, where the runs with host
    // arguments give UTF-8 and plain line feeds. The literal is split so that the e does not join
    // the hex escape.
    EXPECT_EQ(run.out,
              "\r\nC:\\WORK\r\n         A.BAK        4 Bytes.\r\n\r\n"
              "    1 Dateien gel\x94scht. Gesamtgr\x94\xE1"
              "e: 4 Bytes ( = 0 kBytes.)\r\n");
}

}  // namespace
}  // namespace kx::test
