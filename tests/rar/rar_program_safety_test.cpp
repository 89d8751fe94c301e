// The built RAR.EXE against hostile archives and interruptions: nothing is written outside the
// target, links are not followed, a break leaves everything as it was; and the list columns
// read back through the front end's parser.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "tests/rar/rar_program_util.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar::test {
namespace {

namespace fs = std::filesystem;

// Runs RAR.EXE on archives assembled in memory and judges it by exit code, messages and the files
// left on the host. WriteArchive turns a list of TestFile entries into an archive below C:, which
// gives the tests full control over the stored names, times and attributes. Each test has a RarPc
// of its own, so nothing carries over between them. The break test and the help test work with the
// running program, while the others pass all input at the start. The list test alters the archive
// bytes before writing them and sends the listing through ParseRarList.
void WriteArchive(const RarPc& pc, const std::string& belowC, const std::vector<TestFile>& files) {
    Bytes bytes = BuildArchive(files);
    pc.Write(belowC, std::string(bytes.begin(), bytes.end()));
}

TEST(RarSafety, HostileNamesStayInsideTheTarget) {
    RarPc pc;
    pc.MakeDir("OUT");
    // Lies beside OUT on the same C: drive, so a write that leaves the target would really succeed
    // and could be seen here.
    pc.MakeDir("DRAUSSEN");
    // A link in the target that leads out of it, and one standing in a file's place.
    fs::create_directory_symlink(pc.Host("DRAUSSEN"), pc.Host("OUT/link"));
    pc.Write("DRAUSSEN/opfer.txt", "unberührt");
    fs::create_symlink(pc.Host("DRAUSSEN/opfer.txt"), pc.Host("OUT/opfer.txt"));
    const uint32_t t = DosTime(2000, 1, 1, 0, 0, 0);
    WriteArchive(pc, "ARC/BOESE.RAR",
                 {{"../../flucht.txt", ToBytes("a"), false, t, DosAttr::Archive, {}},
                  {"C:\\absolut.txt", ToBytes("b"), false, t, DosAttr::Archive, {}},
                  {"\\\\server\\share\\unc.txt", ToBytes("c"), false, t, DosAttr::Archive, {}},
                  {"link/durch.txt", ToBytes("d"), false, t, DosAttr::Archive, {}},
                  {"opfer.txt", ToBytes("e"), false, t, DosAttr::Archive, {}}});
    // With -o+ existing files are overwritten without a question, so opfer.txt reaches the step
    // where the link in its place matters.
    auto x = pc.Run(" x -o+ C:\\ARC\\BOESE.RAR", "OUT");
    // The entry below `link` is refused while the other four are extracted, so the run ends with 1
    // although most of the work was done.
    EXPECT_EQ(x.exitCode, 1) << x.out << x.err;
    EXPECT_EQ(pc.Read("OUT/flucht.txt"), "a");
    EXPECT_EQ(pc.Read("OUT/absolut.txt"), "b");
    EXPECT_EQ(pc.Read("OUT/server/share/unc.txt"), "c");
    EXPECT_NE(x.err.find("link"), std::string::npos) << x.err;
    EXPECT_FALSE(pc.Exists("DRAUSSEN/durch.txt"));
    // The link in the file's place is replaced, the file it pointed to is untouched.
    EXPECT_FALSE(fs::is_symlink(pc.Host("OUT/opfer.txt")));
    EXPECT_EQ(pc.Read("OUT/opfer.txt"), "e");
    EXPECT_EQ(pc.Read("DRAUSSEN/opfer.txt"), "unberührt");
    // From OUT the first `..` leads to the root of C:, where a name with only some of its `..`
    // parts removed would land.
    EXPECT_FALSE(pc.Exists("flucht.txt"));
    EXPECT_FALSE(fs::exists(fs::path(pc.Host("")).parent_path() / "flucht.txt"));
}

TEST(RarSafety, BreakAtTheOverwriteQuestionChangesNothing) {
    RarPc pc;
    WriteArchive(
        pc, "ARC/A.RAR",
        {{"DA.TXT", ToBytes("neu"), false, DosTime(2000, 1, 1, 0, 0, 0), DosAttr::Archive, {}}});
    pc.Write("OUT/DA.TXT", "alt");
    int in = -1, out = -1;
    // The program runs on while the test reads from `out`; the test has to collect the process
    // with WaitExit and close both descriptors itself.
    pid_t pid = pc.Start(" x C:\\ARC\\A.RAR", "OUT", in, out);
    // Wait until the question stands, then break.
    std::string seen;
    char buffer[256];
    // The question can arrive in several pieces, so the output is gathered and searched as a
    // whole. Breaking before it stands would test a different moment.
    while (seen.find("Overwrite?") == std::string::npos) {
        ssize_t n = ::read(out, buffer, sizeof buffer);
        // Zero means the program closed its output without asking. Failing here keeps the loop
        // from running forever.
        ASSERT_GT(n, 0) << seen;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    ::kill(pid, SIGINT);
    EXPECT_EQ(WaitExit(pid), 255);
    ::close(in);
    ::close(out);
    // The old bytes show that the file was not emptied or replaced before the answer was known.
    EXPECT_EQ(pc.Read("OUT/DA.TXT"), "alt");
}

TEST(RarSafety, AnswersOnTheConsoleDecideOverwriting) {
    RarPc pc;
    const uint32_t t = DosTime(2000, 1, 1, 0, 0, 0);
    WriteArchive(pc, "ARC/A.RAR",
                 {{"EINS.TXT", ToBytes("1"), false, t, DosAttr::Archive, {}},
                  {"ZWEI.TXT", ToBytes("2"), false, t, DosAttr::Archive, {}},
                  {"DREI.TXT", ToBytes("3"), false, t, DosAttr::Archive, {}}});
    for (const char* name : {"EINS.TXT", "ZWEI.TXT", "DREI.TXT"})
        pc.Write(std::string("OUT/") + name, "alt");
    // N for the first, A (all) for the rest; the end of the input means no.
    auto x = pc.Run(" x C:\\ARC\\A.RAR", "OUT", "n\na\n");
    // A file kept because the user said no is not an error, so the run still ends with 0.
    EXPECT_EQ(x.exitCode, 0) << x.err;
    EXPECT_EQ(pc.Read("OUT/EINS.TXT"), "alt");
    EXPECT_EQ(pc.Read("OUT/ZWEI.TXT"), "2");
    EXPECT_EQ(pc.Read("OUT/DREI.TXT"), "3");
    pc.Write("OUT/EINS.TXT", "alt");
    EXPECT_EQ(pc.Run(" x C:\\ARC\\A.RAR EINS.TXT", "OUT").exitCode, 0);
    EXPECT_EQ(pc.Read("OUT/EINS.TXT"), "alt");
}

TEST(RarHelp, PagesStopAtEachScreenOnATerminal) {
    RarPc pc;
    int exitCode = -1;
    std::string all = pc.RunHelpOnTerminal({"", "", "", ""}, exitCode);
    EXPECT_EQ(exitCode, 0) << all;
    EXPECT_NE(all.find("-- More --"), std::string::npos) << all;
    // This line lies beyond the first screen, so finding it shows that the prompts were passed;
    // below, its absence shows that q really stopped the output.
    EXPECT_NE(all.find("255  User break"), std::string::npos) << all;
    // Q at the first prompt ends the help there.
    std::string first = pc.RunHelpOnTerminal({"q"}, exitCode);
    EXPECT_EQ(exitCode, 0) << first;
    EXPECT_NE(first.find("<Commands>"), std::string::npos) << first;
    EXPECT_EQ(first.find("255  User break"), std::string::npos) << first;
}

TEST(RarListColumns, TheFrontEndsParserReadsBackEveryField) {
    RarPc pc;
    TestFile hidden{"Versteckt und schreibgeschützt.dat",
                    ToBytes("12345"),
                    false,
                    DosTime(1995, 3, 5, 14, 7, 30),
                    DosAttr::Archive | DosAttr::ReadOnly | DosAttr::Hidden | DosAttr::System,
                    {}};
    std::vector<TestFile> files = {
        {"KLEIN.TXT",
         ToBytes("klein"),
         false,
         DosTime(1999, 12, 31, 23, 58, 0),
         DosAttr::Archive,
         {}},
        {"Ordner", {}, true, DosTime(1994, 12, 24, 13, 5, 0), 0, {}},
        hidden,
        {"GEHEIM.TXT",
         ToBytes("geheim"),
         false,
         DosTime(1996, 1, 2, 3, 4, 0),
         DosAttr::Archive,
         {}},
    };
    // Level 0 stores the bytes unpacked, so packed and original size are equal and one size in
    // Expected serves both checks.
    ArchiveOptions stored;
    stored.methodLevel = 0;
    Bytes bytes = BuildArchive(files, stored);
    // Mark the last entry encrypted, as an archive of a later version has it.
    std::string raw(bytes.begin(), bytes.end());
    // The search is case-sensitive and the file's contents are `geheim` in lower case, so the
    // match is the name in the header.
    std::size_t name = raw.find("GEHEIM.TXT");
    ASSERT_NE(name, std::string::npos);
    // In this header format 32 bytes of fixed fields stand before the name, and the flags begin at
    // byte 3, after the two-byte checksum and the type byte.
    std::size_t head = name - 32;
    bytes[head + 3] |= FileFlag::Password;
    // The header checksum covers the flags, so it has to be renewed after the change or the header
    // would count as damaged.
    Reseal(bytes, head);
    pc.Write("ARC/SPALTEN.RAR", std::string(bytes.begin(), bytes.end()));

    auto run = pc.Run(" l -c- -std C:\\ARC\\SPALTEN.RAR >C:\\TMP\\KXLST.$$$");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<ParsedEntry> entries = ParseRarList(pc.Read("TMP/KXLST.$$$"));
    // Must stop the test on a mismatch: the loop below runs over `entries` and indexes `expected`
    // with the same number.
    ASSERT_EQ(entries.size(), 4u) << pc.Read("TMP/KXLST.$$$");
    struct Expected {
        const char* name;
        int64_t size;
        // No seconds are compared: the hidden file's 14:07:30 is expected as 14 and 7.
        int year, month, day, hour, minute;
        uint8_t attr;
        bool encrypted;
    };
    // `attr` is the sum of the DOS bits: archive 32, system 4, hidden 2 and read-only 1, so the
    // hidden file has 39. `Ordner` was stored in mixed case but is listed in capitals.
    const Expected expected[] = {
        {"KLEIN.TXT", 5, 1999, 12, 31, 23, 58, 32, false},
        {"ORDNER", 0, 1994, 12, 24, 13, 5, 0, false},
        // The real name is too long for the column: the DOS name stands there.
        {"VE~6BRUD.DAT", 5, 1995, 3, 5, 14, 7, 32 + 4 + 2 + 1, false},
        {"GEHEIM.TXT", 6, 1996, 1, 2, 3, 4, 32, true},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ParsedEntry& e = entries[i];
        const Expected& x = expected[i];
        SCOPED_TRACE(x.name);
        EXPECT_EQ(e.name, x.name);
        EXPECT_EQ(e.origSize, x.size);
        EXPECT_EQ(e.packedSize, x.size);
        EXPECT_EQ(e.year, x.year);
        EXPECT_EQ(e.month, x.month);
        EXPECT_EQ(e.day, x.day);
        EXPECT_EQ(e.hour, x.hour);
        EXPECT_EQ(e.minute, x.minute);
        EXPECT_EQ(e.attr, x.attr);
        EXPECT_EQ(e.method, 210);
        EXPECT_EQ(e.encrypted, x.encrypted);
    }
}

}  // namespace
}  // namespace kx::rar::test
