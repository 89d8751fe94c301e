// RAR.EXE started by hand from a Linux shell: names typed with blanks, long or not there yet.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/rar/rar_program_util.h"

namespace kx::rar::test {
namespace {

namespace fs = std::filesystem;

// The run goes on from step to step, each on what the ones before left, and the folder holds
// exactly what the user asked for at the end: no name cut at a blank or to 8.3, no alias.
TEST(RarByHand, NamesTypedInAShellAreTheNamesMade) {
    kx::test::ScratchDir dir;
    const std::string work = dir / "c/work";
    fs::create_directories(work + "/mit blank");
    kx::test::WriteFile(dir / "pc.ini", "[drives]\nC = " + (dir / "c") + "\n");
    kx::test::WriteFile(work + "/f1.txt", "eins");
    kx::test::WriteFile(work + "/f2.TXT", "zwei");
    kx::test::WriteFile(work + "/gross.bin", std::string(30000, 'g'));
    struct Step {
        std::vector<std::string> args;
        std::string made;  // below work: what the step must have made
    } steps[] = {
        {{"a", "neu zwei.rar", "f1.txt"}, "neu zwei.rar"},
        {{"a", work + "/mit blank/neu datei.rar", "f1.txt"}, "mit blank/neu datei.rar"},
        {{"a", "neuesarchiv.rar", "*.txt"}, "neuesarchiv.rar"},  // a DOS mask as the shell left it
        {{"a", "ohne endung", "f2.TXT"}, "ohne endung.RAR"},
        // Existing names with blanks are found again; an update changes the same archive.
        {{"a", "neu zwei.rar", "f2.TXT"}, "neu zwei.rar"},
        {{"x", "neu zwei.rar", work + "/neuer ordner/"}, "neuer ordner/f2.TXT"},
        {{"x", "mit blank/neu datei.rar", "aus pack/"}, "aus pack/f1.txt"},
        {{"e", "neuesarchiv.rar", "*.TXT", "mit blank/"}, "mit blank/f2.TXT"},
        // A volume set goes on under its long name, where readers of the set look for it.
        {{"a", "-v20", "-m0", "teil satz.rar", "gross.bin"}, "teil satz.r00"},
        {{"t", "teil satz.rar"}, "teil satz.rar"},
        // So does the program s makes of a long-named archive.
        {{"s", "mit blank/neu datei.rar"}, "mit blank/neu datei.exe"},
        {{"s", "ohne endung.RAR"}, "ohne endung.EXE"},
    };
    const std::map<std::string, std::optional<std::string>> env = {
        {"KOLLIX_MACHINE", dir / "pc.ini"}, {"XDG_STATE_HOME", dir / "state"},
        {"XDG_CONFIG_HOME", dir / "config"}, {"KX_DOS_TAIL", std::nullopt},
        {"KX_DOS_ENV", std::nullopt},       {"TZ", "UTC"}};
    for (const Step& s : steps) {
        std::string line;
        for (const std::string& a : s.args) line += " [" + a + "]";
        auto run = kx::test::RunProgram(RarPc::Program(), s.args, env, true, 60, work);
        EXPECT_EQ(run.exitCode, 0) << line << "\n" << run.out;
        EXPECT_TRUE(fs::exists(work + "/" + s.made)) << line << "\n" << run.out;
    }
    // p into a pipe gives the stored bytes, not text made for a terminal.
    const std::string data = std::string("Gr\xfc\xdf\r\n\x00\x81\xff", 9) + "ende";
    kx::test::WriteFile(work + "/roh.bin", data);
    auto pack = kx::test::RunProgram(RarPc::Program(), {"a", "roh.rar", "roh.bin"}, env, true, 60,
                                     work);
    ASSERT_EQ(pack.exitCode, 0) << pack.out;
    auto printed =
        kx::test::RunProgram(RarPc::Program(), {"p", "roh.rar", "roh.bin"}, env, false, 60, work);
    EXPECT_EQ(printed.exitCode, 0);
    EXPECT_EQ(printed.out, data);
    fs::remove(work + "/roh.bin");
    fs::remove(work + "/roh.rar");
    EXPECT_EQ(kx::test::ReadFile(work + "/neuer ordner/f1.txt"), "eins");
    EXPECT_EQ(kx::test::ReadFile(work + "/neuer ordner/f2.TXT"), "zwei");
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(work))
        names.insert(fs::relative(e.path(), work).string());
    EXPECT_EQ(names, (std::set<std::string>{"f1.txt", "f2.TXT", "mit blank",
                                            "mit blank/neu datei.rar", "mit blank/f1.txt",
                                            "mit blank/f2.TXT", "neu zwei.rar",
                                            "neuesarchiv.rar", "ohne endung.RAR", "neuer ordner",
                                            "neuer ordner/f1.txt", "neuer ordner/f2.TXT",
                                            "aus pack", "aus pack/f1.txt", "gross.bin",
                                            "teil satz.rar", "teil satz.r00",
                                            "mit blank/neu datei.exe", "ohne endung.EXE"}));
}

}  // namespace
}  // namespace kx::rar::test
