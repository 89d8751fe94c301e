// Load and execute without a screen: host programs and our own, their handles, their end.
#include "platform/exec/exec.h"
#include "platform/exec/host_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/exec/exec_fixture.h"
#include "tests/support/run_program.h"

namespace kx {
namespace {

// Runs programs through ExecProgram with no console, so the tests look only at exit values, files
// and the probe's report.
class ExecTest : public test::ExecFixture {
  protected:
    // The request holds only a pointer to env, so the block must live until the call returns; null
    // means the caller supplies no block.
    DosResult<uint16_t> Run(const std::string& file, const std::string& tail,
                            const EnvironmentBlock* env = nullptr, ChildStdio stdio = {}) {
        ExecRequest r;
        r.programFile = file;
        r.commandTail = tail;
        r.environment = env;
        r.stdio = stdio;
        return ExecProgram(*dos, r, nullptr);
    }
};

// The probe reports what it received and ends with the code named by EXIT= in its tail, so one run
// checks both the hand-over and the exit value.
TEST_F(ExecTest, OurProgramGetsTheExactTailAndBlockButNoArguments) {
    // The two entries take 14 bytes each with their zeros, and the final zero makes 29. The block
    // is still 96 bytes, and the ENVSIZE check below shows that the child gets the full size, not
    // just the used part.
    EnvironmentBlock env = EnvironmentBlock::FromEntries(
        {{"TMPARC", "C:\\TMP"}, {"RAR", "-pImBlock"}}, 96);
    std::filesystem::create_directories(dir / "c/work");
    ASSERT_EQ(dos->ChangeDirectory("C:\\WORK"), DosOk);
    // Longer than a PSP's 127 characters: nothing of a long archiver line may be lost.
    std::string tail = " a -pGeheim C:\\X.RAR *.* \x84%\n" + std::string(150, 'n');
    ::setenv("KX_PROBE_PROC", (dir / "proc.txt").c_str(), 1);
    auto r = Run(DosName(test::ProbeHostPath()), tail + " EXIT=3", &env);
    ::unsetenv("KX_PROBE_PROC");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value, 3);
    std::string report = ProbeReport();
    EXPECT_NE(report.find("TAIL=[" + tail + " EXIT=3]\n"), std::string::npos) << report;
    // Only the program's own name is in argv; the tail travels another way, which keeps the
    // password out of the process list.
    EXPECT_NE(report.find("ARGC=1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("ENVSIZE=96\nENV:TMPARC=C:\\TMP\nENV:RAR=-pImBlock\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("CWD=C:\\WORK\n"), std::string::npos) << report;
    // Whoever may read the child's /proc entries finds neither password, and the hand-over
    // file is closed once read.
    std::string seen = test::ReadFile(dir / "proc.txt");
    // These two finds prove that the environment and the command line were really captured.
    // Without them, an empty proc.txt would pass the absence checks below.
    EXPECT_NE(seen.find("KX_PROBE_OUT="), std::string::npos) << seen;
    EXPECT_NE(seen.find("PROBE.EXE"), std::string::npos) << seen;
    for (const char* secret : {"Geheim", "ImBlock", "memfd:"})
        EXPECT_EQ(seen.find(secret), std::string::npos) << secret << " in " << seen;
}

// The tail is split into words and no shell sees it: the short name becomes the long host name,
// while shell syntax arrives as plain text.
TEST_F(ExecTest, HostProgramGetsArgvEnvironmentAndTheCurrentDirectory) {
    test::WriteFile(dir / "c/Long Name.txt", "x");
    Script("show",
           "pwd > \"$KX_PROBE_OUT\"\nfor a; do echo \"[$a]\"; done >> \"$KX_PROBE_OUT\"\n"
           "echo \"RAR=$RAR\" >> \"$KX_PROBE_OUT\"\nexit 7\n");
    EnvironmentBlock env = EnvironmentBlock::FromEntries({{"RAR", "-m5"}}, 64);
    // ${IFS} stands where a blank would split the word. A shell would expand it and run touch,
    // leaving a file x in the current directory, which the last check looks for.
    auto r = Run("C:\\SHOW", " -x LO~M9GTZ.TXT ;touch${IFS}x $(id)", &env);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value, 7);
    EXPECT_EQ(ProbeReport(),
              (dir / "c") + "\n[-x]\n[Long Name.txt]\n[;touch${IFS}x]\n[$(id)]\nRAR=-m5\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "c/x"));
}

TEST_F(ExecTest, RedirectedHandlesAndHowTheChildEnded) {
    Script("talk", "echo out; echo err >&2; read line; echo \"in:$line\"\n");
    test::WriteFile(dir / "in.txt", "typed\n");
    int in = ::open((dir / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ChildStdio stdio;
    // Output and error share one open file and so one write position; the lines therefore land in
    // the order written instead of overwriting each other.
    stdio.fd = {in, out, out};
    auto r = Run("C:\\TALK", "", nullptr, stdio);
    ::close(in);
    ::close(out);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), "out\nerr\nin:typed\n");

    Script("brk", "kill -INT $$\n");
    Script("seg", "kill -SEGV $$\n");
    // The high byte tells how the child ended and is 0 after a normal exit. SIGINT gives 1 with a
    // low byte of 0; SIGSEGV gives 2 with the signal number in the low byte, 0x020B where SIGSEGV
    // is 11.
    EXPECT_EQ(Run("C:\\BRK", "").value, 0x0100);
    EXPECT_EQ(Run("C:\\SEG", "").value, 0x0200 + SIGSEGV);
}

// A missing file and a missing folder give different errors, as do a folder named as the program
// and an unknown drive. RUN.BAT is refused with 11 although its execute bit is set, so that bit
// alone does not make a file startable.
TEST_F(ExecTest, StartErrorsAreDosErrors) {
    std::filesystem::create_directories(dir / "c/adir");
    test::WriteFile(dir / "c/plain.exe", "MZ");
    test::WriteFile(dir / "c/run.bat", "@echo x");
    ::chmod((dir / "c/run.bat").c_str(), 0755);
    struct Case {
        const char* file;
        DosError error;
    } cases[] = {
        {"C:\\MISSING.EXE", DosFileNotFound},
        {"C:\\NODIR\\X.EXE", DosPathNotFound},
        {"C:\\ADIR", DosAccessDenied},
        {"C:\\PLAIN.EXE", 11},
        {"C:\\RUN.BAT", 11},
        {"Q:\\X.EXE", DosInvalidDrive},
    };
    for (const Case& k : cases) {
        auto r = Run(k.file, "");
        EXPECT_EQ(r.error, k.error) << k.file;
    }
}

TEST_F(ExecTest, AProgramCopiedOnThePcRunsFromItsNewPlace) {
    // As start-up copies a RAR.EXE found elsewhere into the program folder: read and written
    // through DOS handles, then started from there.
    ASSERT_EQ(dos->MakeDirectory("C:\\PROG"), DosOk);
    auto src = dos->Open(DosName(test::ProbeHostPath()), OpenAccess::Read);
    ASSERT_TRUE(src.ok());
    auto dst = dos->Create("C:\\PROG\\RAR.EXE");
    ASSERT_TRUE(dst.ok());
    char buffer[65536];
    for (;;) {
        auto n = dos->Read(src.value, buffer, sizeof buffer);
        ASSERT_TRUE(n.ok());
        // A successful read of zero bytes marks the end of the file; errors were already caught by
        // the assertion above.
        if (n.value == 0)
            break;
        ASSERT_EQ(dos->Write(dst.value, buffer, n.value).value, n.value);
    }
    dos->Close(src.value);
    // The copy must be closed before it is started, since Linux refuses to execute a file that is
    // still open for writing.
    dos->Close(dst.value);
    auto r = Run("C:\\PROG\\RAR.EXE", " EXIT=4");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.value, 4);
    // What DOS would not start gets no execute bit.
    auto data = dos->Create("C:\\PROG\\DATEN.TXT");
    dos->Close(data.value);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "c/PROG/DATEN.TXT").c_str(), &st), 0);
    // The mask covers owner, group and others, so not one of the three may execute the data file;
    // for RAR.EXE the owner's bit is enough.
    EXPECT_EQ(st.st_mode & 0111, 0u);
    ASSERT_EQ(::stat((dir / "c/PROG/RAR.EXE").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

TEST_F(ExecTest, StartedByHandHostPathsInTheArgumentsBecomeDosPaths) {
    // C: is a folder of its own; a file elsewhere comes in through the extra drive.
    test::WriteFile(dir / "c/Mein Archiv.rar", "x");
    std::filesystem::create_directories(dir / "elsewhere/deep");
    test::WriteFile(dir / "elsewhere/deep/x.zip", "x");
    std::string elsewhere = dir / "elsewhere/deep/x.zip";
    // The fixture's own profile maps H: to the host root, which would cover every path. This one
    // has only C:, so elsewhere/deep lies outside all its drives.
    test::WriteFile(dir / "only-c.ini", "[drives]\nC = " + (dir / "c") + "\n");
    auto run = test::RunProgram(
        test::ProbeHostPath(),
        {"-x", "Mein Archiv.rar", elsewhere, dir / "c/neu lang.rar", "*.TXT", "C:\\DOS", "/R"},
        {{"KX_DOS_TAIL", std::nullopt},
         {"KX_DOS_ENV", std::nullopt},
         {"KOLLIX_MACHINE", dir / "only-c.ini"}},
        true, 60, dir / "c");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::string report = ProbeReport();
    std::size_t at = report.find("TAIL=[");
    ASSERT_NE(at, std::string::npos) << report;
    // Six is the length of "TAIL=[". With the marker at 0 and "]" at 9, the length is 9 - 0 - 6 =
    // 3, which is the text " -x".
    std::string tail = report.substr(at + 6, report.find("]\n", at) - at - 6);
    auto words = SplitCommandTail(tail);
    ASSERT_EQ(words.size(), 7u) << tail;  // "neu lang.rar" stays one word
    EXPECT_EQ(words[0], "-x");
    // Translating the word back to a host path avoids spelling out the short name here. It works
    // because C: is the same folder in both profiles.
    EXPECT_EQ(dos->DosToHost(words[1]).value, dir / "c/Mein Archiv.rar");
    EXPECT_EQ(words[2].substr(0, 2), "Z:") << "outside every drive: " << words[2];
    // This file was never created, yet its path is converted too, as an archive about to be
    // written needs.
    EXPECT_EQ(words[3], "C:\\" + dos->ShortNameOf("C:\\", "neu lang.rar").value);
    EXPECT_EQ(words[4], "*.TXT");
    EXPECT_EQ(words[5], "C:\\DOS");
    // /R has the shape of an absolute host path but must stay a switch.
    EXPECT_EQ(words[6], "/R");
}

// The offending line is the second of the file, hence ":2:". The whole output is compared, so
// nothing else may be printed before the program ends with code 2.
TEST_F(ExecTest, AProfileErrorNamesTheProgramThatMetIt) {
    test::WriteFile(dir / "bad.ini", "[pc]\nvideo = cga\n");
    auto run = test::RunProgram(test::ProbeHostPath(), {}, {{"KOLLIX_MACHINE", dir / "bad.ini"}});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out,
              "probe: " + (dir / "bad.ini") + ":2: video must be color or mono, not 'cga'\n");
}

}  // namespace
}  // namespace kx
