// RunProgram and SpawnProgram: the routes a command line takes, redirection, heap, status.
#include <gtest/gtest.h>

#include "tests/launch/launch_fixture.h"

namespace kx {
namespace {

// Follows command lines through RunProgram by what the started probe reports: its own name and the
// tail it received. Where the probe is set as COMSPEC, the tail shows whether the line went to the
// command processor or straight to a program. The outcome is read from LaunchError and
// CommandLength in the context. Many cases run both with and without swapping, since both routes
// must agree except where a table says otherwise.
constexpr uint16_t SwapMode = 519;

class RunProgramTest : public test::LaunchFixture {
  protected:
    // The probe stands in for the command processor, so what it gets shows the route.
    void ProbeAsProcessor(const std::string& switches = "") {
        SetEnv("COMSPEC", Probe() + switches);
    }
    // The added line end ties the match to the end of a report line, so a longer tail does not
    // pass for a shorter one.
    bool Reported(const std::string& line) {
        return Report().find(line + "\n") != std::string::npos;
    }
};

TEST_F(RunProgramTest, BlankCommandStartsTheInteractiveProcessor) {
    ProbeAsProcessor();
    for (bool swap : {true, false}) {
        ClearReport();
        // Only blanks count as no command: the processor starts without /C, and CommandLength is
        // the length of its name alone.
        RunProgram(*ctx, "    ", swap, SwapMode);
        EXPECT_EQ(ctx->LaunchError, 0);
        EXPECT_TRUE(Reported("TAIL=[]")) << Report();
        EXPECT_EQ(ctx->CommandLength, Probe().size());
    }
}

TEST_F(RunProgramTest, BatchFileWithDirectoryGoesToTheProcessorWithItsSwitch) {
    ProbeAsProcessor(" /E:512");
    File("bat/RUN.BAT", "@ECHO x\r\n");
    RunProgram(*ctx, "C:\\BAT\\RUN.BAT eins zwei", true, SwapMode);
    EXPECT_EQ(ctx->LaunchError, 0);
    EXPECT_TRUE(Reported("TAIL=[/E:512 /C C:\\BAT\\RUN.BAT eins zwei]")) << Report();
    // "eins zwei" has 9 characters and the batch file's name 14, which with one more makes 24; the
    // processor's name and its switches are not counted.
    EXPECT_EQ(ctx->CommandLength, std::string("eins zwei").size() + 14 + 1);
}

TEST_F(RunProgramTest, WordWithoutDotGoesToTheProcessorWhole) {
    ProbeAsProcessor();
    for (bool swap : {true, false}) {
        ClearReport();
        // Only the first word decides. RAR has no dot, so the line goes to the processor without
        // its leading blanks; the dot in ARCHIV.RAR plays no part.
        RunProgram(*ctx, "  RAR a -r ARCHIV.RAR", swap, SwapMode);
        EXPECT_EQ(ctx->LaunchError, 0);
        EXPECT_TRUE(Reported("TAIL=[/C RAR a -r ARCHIV.RAR]")) << Report();
        EXPECT_EQ(ctx->CommandLength,
                  Probe().size() + std::string("/C RAR a -r ARCHIV.RAR").size() + 3);
    }
}

TEST_F(RunProgramTest, DottedWordIsFoundInTheCurrentDirectoryBeforePath) {
    ProbeAsProcessor();
    CopyProbe("PROG.EXE");
    CopyProbe("bin/PROG.EXE");
    SetEnv("PATH", "C:\\BIN");
    RunProgram(*ctx, "PROG.EXE x", true, SwapMode);
    EXPECT_TRUE(Reported("PROGRAM=C:\\PROG.EXE")) << Report();
    EXPECT_TRUE(Reported("TAIL=[x]")) << Report();
    // One character of parameters, 11 of the full program name and one more give 13.
    EXPECT_EQ(ctx->CommandLength, 1 + std::string("C:\\PROG.EXE").size() + 1);

    // With the nearer copy gone the same word must reach the one along PATH, this time on the
    // route without swapping.
    std::filesystem::remove(std::string(dir.path()) + "/c/PROG.EXE");
    ClearReport();
    RunProgram(*ctx, "PROG.EXE y", false, 0);
    EXPECT_TRUE(Reported("PROGRAM=C:\\BIN\\PROG.EXE")) << Report();
    // Without the dot the word is the processor's to find.
    ClearReport();
    RunProgram(*ctx, "PROG z", true, SwapMode);
    EXPECT_TRUE(Reported("TAIL=[/C PROG z]")) << Report();
}

TEST_F(RunProgramTest, OutputRedirectionIsTheLaunchersAndNobodyElseSeesIt) {
    std::string probe = Probe();
    for (bool swap : {true, false}) {
        ClearReport();
        // The first run creates the file and the second appends to it, so a file left by the
        // previous round must not be there.
        std::filesystem::remove(std::string(dir.path()) + "/c/KOLLIX.TMP");
        RunProgram(*ctx, probe + " PRINT=eins\x84 >C:\\KOLLIX.TMP", swap, SwapMode);
        EXPECT_EQ(ctx->LaunchError, 0);
        RunProgram(*ctx, probe + " PRINT=zwei >>C:\\KOLLIX.TMP ERR=e", swap, SwapMode);
        EXPECT_EQ(ctx->LaunchError, 0);
        // Our programs write DOS text into a redirected file: CP437 with CR LF.
        EXPECT_EQ(test::ReadFile(std::string(dir.path()) + "/c/KOLLIX.TMP"),
                  "eins\x84\r\nzwei\r\n");
        EXPECT_TRUE(Reported("TAIL=[PRINT=eins\x84 ]")) << Report();
        // The redirection is cut out of the middle of the line, leaving the blank from either side
        // of it. Both tails stand in one report because the probe adds to it until ClearReport.
        EXPECT_TRUE(Reported("TAIL=[PRINT=zwei  ERR=e]")) << Report();
    }
    ClearReport();
    // A redirection that cannot be parsed gives 0x0600 before a file is opened or a program
    // started, so neither A.TXT nor a report may appear. If the file cannot be created, the low
    // byte holds the DOS error: 3, path not found, for the missing folder.
    RunProgram(*ctx, probe + " >C:\\A.TXT >C:\\B.TXT", true, SwapMode);
    EXPECT_EQ(ctx->LaunchError, 0x0600);
    RunProgram(*ctx, probe + " >", true, SwapMode);
    EXPECT_EQ(ctx->LaunchError, 0x0600);
    RunProgram(*ctx, probe + " >C:\\NODIR\\X.TXT", true, SwapMode);
    EXPECT_EQ(ctx->LaunchError, 0x0603);
    EXPECT_EQ(Report(), "");
    EXPECT_FALSE(std::filesystem::exists(std::string(dir.path()) + "/c/A.TXT"));
}

TEST_F(RunProgramTest, PipesAndBatchFilesStartedDirectlyGoThroughTheProcessor) {
    // COMSPEC is our COMMAND.COM; DOS itself could neither pipe nor load a batch file.
    File("RUN.BAT", "@ECHO lief>C:\\RAN.TXT\r\n");
    RunProgram(*ctx, "C:\\RUN.BAT", false, 0);
    EXPECT_EQ(ctx->LaunchError, 0);
    EXPECT_EQ(test::ReadFile(std::string(dir.path()) + "/c/RAN.TXT"), "lief\r\n");
    for (bool swap : {true, false}) {
        std::filesystem::remove(std::string(dir.path()) + "/c/P.TXT");
        // The probe prints b before a, so the order in P.TXT proves that the text went through
        // SORT and that the redirection applies to SORT's output.
        RunProgram(*ctx, Probe() + " PRINT=b PRINT=a | SORT >C:\\P.TXT", swap, SwapMode);
        EXPECT_EQ(ctx->LaunchError, 0);
        EXPECT_EQ(test::ReadFile(std::string(dir.path()) + "/c/P.TXT"), "a\r\nb\r\n");
    }
}

TEST_F(RunProgramTest, TooLittleHeapStartsNothing) {
    // The limit is inclusive: one byte less gives DOS error 8, not enough memory, and nothing
    // starts, while exactly the minimum is enough.
    Boot("", "", launch::MinimumHeapBytes - 1);
    RunProgram(*ctx, Probe(), true, SwapMode);
    EXPECT_EQ(ctx->LaunchError, 8);
    EXPECT_EQ(ctx->CommandLength, 0);
    EXPECT_EQ(Report(), "");
    Boot("", "", launch::MinimumHeapBytes);
    RunProgram(*ctx, Probe() + " EXIT=4", true, SwapMode);
    EXPECT_EQ(ctx->LaunchError, 4);
}

TEST_F(RunProgramTest, ExitCodesReachLaunchErrorOnEveryRoute) {
    // COMSPEC is our COMMAND.COM from the program folder.
    EXPECT_EQ(ctx->Environment.Get("COMSPEC"), DosName(test::CommandHostPath()));
    SetEnv("PATH", DosName(test::BuildDir() + "/testbin"));
    // PROBE has no dot and runs through COMMAND.COM, which must pass the exit code on; PROBE.EXE
    // is found along PATH and started directly. The status 1 for an unknown word is COMMAND.COM's
    // own.
    struct Case {
        std::string line;
        bool swap;
        uint16_t status;
    } cases[] = {
        {Probe() + " EXIT=9", true, 9}, {Probe() + " EXIT=9", false, 9}, {"PROBE EXIT=7", true, 7},
        {"PROBE EXIT=7", false, 7},     {"PROBE.EXE EXIT=5", true, 5},   {"NOSUCHPROGRAM", true, 1},
    };
    for (const Case& k : cases) {
        RunProgram(*ctx, k.line, k.swap, SwapMode);
        EXPECT_EQ(ctx->LaunchError, k.status) << k.line << " swap " << k.swap;
    }
}

TEST_F(RunProgramTest, BadProgramNamesGiveTheirStatus) {
    File("RUN.BAT");
    // With swapping, a refused name gives 0x0200 plus the search code without its sign: -5 for the
    // overlong path becomes 0x0205, and 0 for a missing file stays 0x0200. Without swapping the
    // missing file gives the plain DOS error 2.
    struct Case {
        std::string line;
        bool swap;
        uint16_t status;
    } cases[] = {
        {"C:\\MISSING.EXE x", true, 0x0200},
        {"C:\\MISSING.EXE x", false, 2},
        {"C:\\NODIR\\X.EXE", true, 0x0202},
        {"C:\\*.EXE", true, 0x0203},
        {"1:\\X.EXE", true, 0x0204},
        {"C:\\" + std::string(70, 'D') + "\\X.EXE", true, 0x0205},
        {"A:\\X.EXE", true, 0x0206},
        {"Q:\\X.EXE", true, 0x0201},
    };
    for (const Case& k : cases) {
        RunProgram(*ctx, k.line, k.swap, SwapMode);
        EXPECT_EQ(ctx->LaunchError, k.status) << k.line;
    }
    // A batch file with no command processor anywhere.
    SetEnv("COMSPEC", "C:\\NONE.COM");
    SetEnv("PATH", "C:\\NONE");
    // RUN.BAT exists, so 0x0207 can only come from the missing processor, the search code -7.
    RunProgram(*ctx, "C:\\RUN.BAT", true, SwapMode);
    EXPECT_EQ(ctx->LaunchError, 0x0207);
    RunProgram(*ctx, "DIR", true, SwapMode);
    EXPECT_EQ(ctx->LaunchError, 0x0207);
}

TEST_F(RunProgramTest, AltShellNeedsTheDriverAndAnotherProcessorName) {
    struct Case {
        std::string profile;
        bool active;
    } cases[] = {
        {"[drivers]\n4dos = yes\n[env]\nCOMSPEC = C:\\4DOS\\4DOS.COM\n", true},
        {"[drivers]\nndos = yes\n[env]\nCOMSPEC = C:\\NDOS.COM\n", true},
        {"[drivers]\n4dos = yes\n[env]\nCOMSPEC = C:\\DOS\\COMMAND.COM\n", false},
        {"[env]\nCOMSPEC = C:\\4DOS\\4DOS.COM\n", false},
    };
    for (const Case& k : cases) {
        // A new boot is needed for each case, because the driver and COMSPEC come from the profile
        // and the flag is read from the context just built. The processors named are not created
        // on C:, so their names alone decide.
        Boot(k.profile);
        EXPECT_EQ(ctx->AltShellActive, k.active) << k.profile;
    }
}

}  // namespace
}  // namespace kx
