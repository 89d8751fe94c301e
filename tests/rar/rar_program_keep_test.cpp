// The built RAR.EXE keeps every file it is given: case twins, updates across letter case,
// large directories, deep trees, links, modes and times, and what it does not understand.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "tests/rar/rar_program_util.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar::test {
namespace {

namespace fs = std::filesystem;

TEST(RarKeeps, UpdateAcrossLetterCaseReplacesTheEntry) {
    RarPc pc;
    pc.Write("SRC/PLAIN.TXT", "alt");
    ASSERT_EQ(pc.Run(" a C:\\ONE.RAR PLAIN.TXT", "SRC").exitCode, 0);
    fs::remove(pc.Host("SRC/PLAIN.TXT"));
    pc.Write("SRC/plain.txt", "neuer Inhalt");
    SetMtime(pc.Host("SRC/plain.txt"), 2030, 1, 1, 0, 0, 0);
    for (const char* command : {" u", " f", " a"}) {
        auto r = pc.Run(std::string(command) + " C:\\ONE.RAR plain.txt", "SRC");
        EXPECT_EQ(r.exitCode, 0) << command << r.out << r.err;
        EXPECT_FALSE(pc.Exists("rar000000")) << command;
        auto list = ParseRarList(pc.Run(" l -c- -std C:\\ONE.RAR").out);
        ASSERT_EQ(list.size(), 1u) << command;
        EXPECT_EQ(list[0].origSize, 12) << command;
    }
    for (const auto& e : fs::directory_iterator(pc.Host("")))
        EXPECT_EQ(e.path().filename().string().rfind("rar", 0), std::string::npos) << e.path();
}

TEST(RarKeeps, NamesThatDifferOnlyInCaseAreAllStoredAndRestored) {
    RarPc pc;
    const std::vector<std::string> twins = {"Readme.txt", "README.txt", "readme.TXT"};
    for (const std::string& name : twins) pc.Write("SRC/" + name, name + " Inhalt");
    auto a = pc.Run(" a -r C:\\T.RAR *.*", "SRC");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    pc.MakeDir("OUT");
    auto x = pc.Run(" x C:\\T.RAR", "OUT");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    for (const std::string& name : twins) EXPECT_EQ(pc.Read("OUT/" + name), name + " Inhalt");
    // Added once more, the twins replace themselves: still three entries.
    ASSERT_EQ(pc.Run(" a -r C:\\T.RAR *.*", "SRC").exitCode, 0);
    EXPECT_EQ(ParseRarList(pc.Run(" l -c- -std C:\\T.RAR").out).size(), 3u);
}

TEST(RarKeeps, AddingALargeDirectoryTakesMemoryInProportion) {
    RarPc pc;
    constexpr int Files = 20000;
    pc.MakeDir("BIG/D");
    for (int i = 0; i < Files; ++i)
        kx::test::WriteFile(pc.Host("BIG/D/f" + std::to_string(i) + ".txt"), "x");
    auto a = pc.Run(" a -m0 C:\\BIG.RAR D", "BIG");
    ASSERT_EQ(a.exitCode, 0) << a.err;
    auto l = pc.Run(" l -c- -std C:\\BIG.RAR");
    EXPECT_EQ(ParseRarList(l.out).size(), static_cast<std::size_t>(Files + 1));
    // The walk once held a copy of the directory's whole listing per entry (gigabytes here).
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 400 * 1024) << "peak KB of a child";
}

}  // namespace
}  // namespace kx::rar::test
