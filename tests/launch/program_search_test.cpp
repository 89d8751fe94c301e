// Name analysis and the program search.
#include <gtest/gtest.h>

#include "tests/launch/launch_fixture.h"

namespace kx {
namespace {

namespace nf = name_flag;

// Checks how a typed name becomes a full DOS name, how a program is found from it, and how the
// command processor and redirections are parsed. The searches work on real files in the scratch
// folder, so each test first lays out files, permissions, the current directory and PATH, and then
// runs a table of cases. Results are small codes: negative ones refuse a name, and RunProgram's
// tests meet the same numbers again as statuses.
class ProgramSearchTest : public test::LaunchFixture {};

TEST_F(ProgramSearchTest, ResolveFileNameFlagWords) {
    File("dir/file.txt");
    File("file.txt");
    File("LongFileName.Text");
    File("ro.txt");
    ::chmod((std::string(dir.path()) + "/c/ro.txt").c_str(), 0444);
    std::filesystem::create_directories(std::string(dir.path()) + "/c/dir/sub");
    ASSERT_EQ(D().ChangeDirectory("C:\\DIR\\SUB"), DosOk);
    // The attributes of a file that was found stand in the high byte of the flag word, so existing
    // files carry this bit beside the name flags.
    constexpr int Archive = AttrArchive << 8;
    // Drive and Directory are set only when the name spells them out, though Full() always
    // supplies both. With fileOnly false an existing directory loses its Name flag and gains a
    // trailing backslash; with true its last part stays a name. The root counts as a directory but
    // does not get Exists. A wildcard gets Exists when some file matches, as FILE.TXT does for
    // *.T?T.
    struct Case {
        const char* name;
        bool fileOnly;
        int flags;
        const char* full;
    } cases[] = {
        {"C:\\DIR\\FILE.TXT", true,
         nf::Extension | nf::Name | nf::Directory | nf::Drive | nf::Exists | Archive,
         "C:\\DIR\\FILE.TXT"},
        {" \t..\\file.txt", true, nf::Extension | nf::Name | nf::Directory | nf::Exists | Archive,
         "C:\\DIR\\FILE.TXT"},
        {"c:/file.TXT", false,
         nf::Extension | nf::Name | nf::Directory | nf::Drive | nf::Exists | Archive,
         "C:\\FILE.TXT"},
        {"C:\\DIR", false, nf::Directory | nf::Drive | nf::Exists | nf::IsDirectory, "C:\\DIR\\"},
        {"C:\\DIR", true, nf::Name | nf::Directory | nf::Drive | nf::Exists | nf::IsDirectory,
         "C:\\DIR"},
        {"..", false, nf::Directory | nf::Exists | nf::IsDirectory, "C:\\DIR\\"},
        {"...", false, nf::Directory | nf::IsDirectory, "C:\\"},
        {"C:\\", false, nf::Directory | nf::Drive | nf::IsDirectory, "C:\\"},
        {"C:\\*.T?T", false,
         nf::Wildcard | nf::Extension | nf::Name | nf::Directory | nf::Drive | nf::Exists | Archive,
         "C:\\*.T?T"},
        {"C:\\NEW.TXT", true, nf::Extension | nf::Name | nf::Directory | nf::Drive, "C:\\NEW.TXT"},
        // The long name is seen only through its alias: the cut name is another file.
        {"C:\\LONGFILENAME.TEXT", true, nf::Extension | nf::Name | nf::Directory | nf::Drive,
         "C:\\LONGFILE.TEX"},
        {"C:\\RO.TXT", true,
         nf::Extension | nf::Name | nf::Directory | nf::Drive | nf::Exists | Archive | nf::ReadOnly,
         "C:\\RO.TXT"},
    };
    for (const Case& k : cases) {
        ResolvedFileName r = ResolveFileName(D(), k.name, k.fileOnly);
        EXPECT_EQ(r.Flags, k.flags) << k.name << " flags 0x" << std::hex << r.Flags;
        EXPECT_EQ(r.Full(), k.full) << k.name;
    }
}

TEST_F(ProgramSearchTest, ResolveFileNameErrors) {
    // 75 characters in all. The folder does not exist either, so the expected -5 shows that the
    // length is judged before the directory is looked for, which would give -2.
    std::string deep = "C:\\" + std::string(70, 'D') + "\\X";
    struct Case {
        std::string name;
        int result;
    } cases[] = {
        {"Q:\\X", -1}, {"C:\\NODIR\\X", -2}, {"..X", -3},
        {"1:X", -4},   {deep, -5},           {"A:\\X.EXE", -6},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ResolveFileName(D(), k.name, true).Flags, k.result) << k.name;
    }
}

TEST_F(ProgramSearchTest, FindExecutableKindsExtensionsAndPath) {
    File("prog.com");
    File("PROG.EXE");
    File("run.bat");
    File("bin/tool.exe");
    File("bin/deploy.btm");
    std::filesystem::create_directories(std::string(dir.path()) + "/c/bin/DIRPROG.EXE");
    std::string arj = File("bin/arj", "#!/bin/sh\n");
    ::chmod(arj.c_str(), 0755);
    // Without the execute permission an extensionless host file is no program. ARJ has it and is
    // found even when asked for as ARJ.EXE.
    File("bin/notexe");
    // The empty entry and the missing folder must be passed over without ending the search.
    SetEnv("PATH", ";C:\\NONE;C:\\BIN");
    // Kind 1 is a program, 2 a batch file and 0 nothing found. COM wins over EXE when no extension
    // is given, a directory never matches, and a name with a drive or path is not looked for along
    // PATH.
    struct Case {
        std::string name;
        int kind;
        std::string full;
    } cases[] = {
        {"PROG", 1, "C:\\PROG.COM"},
        {"prog.exe", 1, "C:\\PROG.EXE"},
        {"RUN", 2, "C:\\RUN.BAT"},
        {"TOOL", 1, "C:\\BIN\\TOOL.EXE"},
        {"DEPLOY", 2, "C:\\BIN\\DEPLOY.BTM"},
        {"ARJ.EXE", 1, "C:\\BIN\\ARJ"},
        {"ARJ", 1, "C:\\BIN\\ARJ"},
        {"NOTEXE.EXE", 0, "NOTEXE.EXE"},
        {"DIRPROG.EXE", 0, "DIRPROG.EXE"},
        {"C:\\TOOL", 0, "C:\\TOOL"},
        {"C:TOOL.EXE", 0, "C:TOOL.EXE"},
        {"*.EXE", -3, "*.EXE"},
        {"C:\\", -3, "C:\\"},
        {"Q:TOOL", -1, "Q:TOOL"},
    };
    for (const Case& k : cases) {
        // FindExecutable writes the full name into its argument, so it gets a copy; when nothing
        // is found the name stays as typed.
        std::string name = k.name;
        EXPECT_EQ(FindExecutable(*ctx, name), k.kind) << k.name;
        EXPECT_EQ(name, k.full) << k.name;
    }
    std::string empty;
    // An empty name stands for the command processor. It gives -7 until FindCommandProcessor has
    // filled ctx->Processor, and 3 from then on.
    EXPECT_EQ(FindExecutable(*ctx, empty), -7);
    FindCommandProcessor(*ctx);
    ASSERT_TRUE(ctx->Processor);
    EXPECT_EQ(FindExecutable(*ctx, empty), 3);
}

TEST_F(ProgramSearchTest, CommandProcessorFromComspecWithItsSwitches) {
    std::string probe = Probe();
    // The file name ends at a blank or at a slash. Switches are kept with one blank behind them,
    // so that "/C" can follow directly.
    struct Case {
        std::string comspec;
        std::string file;
        std::string args;
    } cases[] = {
        {probe, probe, ""},
        {" \t" + probe + " /E:512", probe, "/E:512 "},
        {probe + "/P", probe, "/P "},
        {probe + " \t", probe, ""},
    };
    for (const Case& k : cases) {
        SetEnv("COMSPEC", k.comspec);
        FindCommandProcessor(*ctx);
        ASSERT_TRUE(ctx->Processor) << k.comspec;
        EXPECT_EQ(ctx->Processor->File, k.file) << k.comspec;
        EXPECT_EQ(ctx->Processor->Args, k.args) << k.comspec;
    }
    // A COMSPEC naming nothing falls back to COMMAND.COM in the current directory or PATH.
    SetEnv("PATH", "C:\\NONE");
    SetEnv("COMSPEC", "C:\\MISSING.COM /E:512");
    FindCommandProcessor(*ctx);
    EXPECT_FALSE(ctx->Processor);
    CopyProbe("COMMAND.COM");
    // The value is the same as before; setting it again makes SetEnv drop the remembered result,
    // so the new COMMAND.COM can be found.
    SetEnv("COMSPEC", "C:\\MISSING.COM /E:512");
    FindCommandProcessor(*ctx);
    ASSERT_TRUE(ctx->Processor);
    EXPECT_EQ(ctx->Processor->File, "C:\\COMMAND.COM");
    // The switches belonged to the processor that is missing and are not handed to its substitute.
    EXPECT_EQ(ctx->Processor->Args, "");
}

TEST(ParseRedirection, OperatorsNamesAndErrors) {
    // A name ends at a blank, a semicolon or the next operator, and a leading ">" in it marks
    // appending. Only the operator, the blanks after it and the name are cut out, so "X.RAR >>
    // T.TMP -y" keeps two blanks before -y. A missing name or a second redirection of the same
    // stream is refused.
    struct Case {
        const char* params;
        bool ok;
        const char* rest;
        const char* in;
        const char* out;
        const char* err;
    } cases[] = {
        {"l X.RAR >C:\\T.TMP", true, "l X.RAR ", "", "C:\\T.TMP", ""},
        {"l X.RAR >>  T.TMP -y", true, "l X.RAR  -y", "", ">T.TMP", ""},
        {"<IN.TXT", true, "", "IN.TXT", "", ""},
        {"x >&ERR.TXT", true, "x ", "", "", "ERR.TXT"},
        {"x >&>ERR.TXT>OUT", true, "x ", "", "OUT", ">ERR.TXT"},
        {"x >NUL;y", true, "x ;y", "", "NUL", ""},
        {"x > ", false, "", "", "", ""},
        {"x >A >B", false, "", "", "", ""},
        {"x <A <B", false, "", "", "", ""},
        {"no redirection", true, "no redirection", "", "", ""},
    };
    for (const Case& k : cases) {
        Redirections r = ParseRedirection(k.params);
        EXPECT_EQ(r.Ok, k.ok) << k.params;
        if (!k.ok)
            continue;
        EXPECT_EQ(r.Params, k.rest) << k.params;
        EXPECT_EQ(r.Names[0], k.in) << k.params;
        EXPECT_EQ(r.Names[1], k.out) << k.params;
        EXPECT_EQ(r.Names[2], k.err) << k.params;
    }
}

}  // namespace
}  // namespace kx
