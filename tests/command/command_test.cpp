// COMMAND.COM run as a user or a parent runs it: /C lines with DOS semantics, batch files,
// internal commands, exit codes, the host shell without arguments, and names that must stay
// data.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "outside/command/dir_listing.h"
#include "outside/command/more_command.h"
#include "tests/support/run_program.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Runs the built COMMAND.COM as a child process and judges it by exit code, output and the files
// left on the host. Each test gets a scratch directory with a machine.ini that maps drive C to a
// folder in it; tests that need more drives, a PATH or printers write the file again with sections
// added before they run a line. Most go through Line, which wraps one DOS line as /C, while
// Command also sets environment, working directory and standard input. A few tests call the
// listing and paging functions directly, without a process.
class CommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(C());
        // C() must exist before a run, since it is also the default working directory. Tests add
        // to this file by reading it and writing it back with more text; a second [drives] section
        // adds to the first, so C stays mapped.
        test::WriteFile(dir / "machine.ini", "[drives]\nC = " + C() + "\nH = /\n[pc]\nboot = C\n");
    }
    std::string C() const { return dir / "c"; }
    std::string File(const std::string& rel, const std::string& content = "x") {
        fs::path p = fs::path(C()) / rel;
        fs::create_directories(p.parent_path());
        test::WriteFile(p.string(), content);
        return p.string();
    }
    // The file name carries no extension; the first line and the mode bits are what make it a
    // program for the host.
    std::string Script(const std::string& rel, const std::string& body) {
        std::string p = File(rel, "#!/bin/sh\n" + body);
        ::chmod(p.c_str(), 0755);
        return p;
    }
    test::ProgramRun Command(const std::vector<std::string>& args,
                             std::map<std::string, std::optional<std::string>> env = {},
                             const std::string& cwd = "", const std::string& input = "/dev/null") {
        // env is a copy, and these entries are set after the caller's, so a test cannot redirect
        // the machine file, the state folder or the probe file by accident.
        env["KOLLIX_MACHINE"] = dir / "machine.ini";
        env["XDG_STATE_HOME"] = dir / "state";
        env["KX_PROBE_OUT"] = dir / "probe.txt";
        env["KX_SCREEN"] = std::nullopt;
        return test::RunProgram(test::BuildDir() + "/pc/KOLLIX/COMMAND.COM", args, env, true, 60,
                                cwd.empty() ? C() : cwd, input);
    }
    // The whole line travels as one argument, so quotes, bars and blanks reach the command
    // processor just as they are written in the test.
    test::ProgramRun Line(const std::string& line) { return Command({"/C", line}); }
    // Gives the file's own bytes. Lines that ECHO writes to a file end in \r\n, while the same
    // text on standard output is expected with \n alone.
    std::string Read(const std::string& rel) { return test::ReadFile(C() + "/" + rel); }

    test::ScratchDir dir;
};

// For output with parts that differ from host to host, such as dates and free bytes, where
// comparing the whole text is not possible.
bool Has(const std::string& out, const std::string& text) {
    return out.find(text) != std::string::npos;
}

TEST(DirListing, DosLayout) {
    // A packed DOS date: years since 1980 from bit 9 up, the month from bit 5, the day below. 44,
    // 5 and 1 are printed as 01.05.24. Times are packed likewise with the hour from bit 11 and the
    // minute from bit 5, so 9 << 11 | 5 << 5 is 9:05, padded with a blank and not a zero.
    const uint16_t date = (2024 - 1980) << 9 | 5 << 5 | 1;
    EXPECT_EQ(DirLine({"README.TXT", AttrArchive, 1234, date, 12 << 11}),
              "README   TXT         1.234 01.05.24  12:00");
    EXPECT_EQ(DirLine({"SO~FZ0QF", AttrDirectory, 0, date, 9 << 11 | 5 << 5}),
              "SO~FZ0QF        <DIR>      01.05.24   9:05");
    EXPECT_EQ(DirLine({"..", AttrDirectory, 0, date, 0}),
              "..              <DIR>      01.05.24   0:00");
    // The formatter delivers DOS text: lines end in \r\n and the umlaut is the single byte \x84.
    // The tests that run the program see \n and UTF-8 instead.
    DirListing listing{'C', "DATEN", "C:\\SUB", {{"A.TXT", 0, 1500000, date, 0}}, 123456789};
    EXPECT_EQ(FormatDirListing(listing),
              "\r\n Datentr\x84ger in Laufwerk C: ist DATEN\r\n Verzeichnis von C:\\SUB\r\n\r\n"
              "A        TXT     1.500.000 01.05.24   0:00\r\n"
              "        1 Datei(en)      1.500.000 Bytes\r\n"
              "                       123.456.789 Bytes frei\r\n");
    EXPECT_EQ(GroupThousands(0), "0");
    EXPECT_EQ(GroupThousands(999), "999");
    EXPECT_EQ(GroupThousands(1000), "1.000");
}

// Names that do not fit 8.3 are listed under an alias, the others just in capitals. The aliases
// are compared literally, so a change in how they are formed fails here.
TEST_F(CommandTest, DirListsHostNamesByTheirAliases) {
    File("sub/Mixed Case Name.txt", "hello\n");
    File("sub/ReadMe.TXT", "y\n");
    File("sub/short.txt", "x\n");
    fs::create_directories(C() + "/sub/Some Long Name Dir");
    auto run = Line("DIR C:\\SUB");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(Has(run.out, " Verzeichnis von C:\\SUB\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "\n.               <DIR>      ")) << run.out;
    EXPECT_TRUE(Has(run.out, "\nMI~GELSU TXT             6 ")) << run.out;
    EXPECT_TRUE(Has(run.out, "\nREADME   TXT             2 ")) << run.out;
    EXPECT_TRUE(Has(run.out, "\nSHORT    TXT             2 ")) << run.out;
    EXPECT_TRUE(Has(run.out, "\nSO~FZ0QF        <DIR>      ")) << run.out;
    // The count takes in directories and the two dot entries: three files, one folder, "." and
    // ".." make 6. The bytes are those of the files, 6 + 2 + 2 = 10.
    EXPECT_TRUE(Has(run.out, "        6 Datei(en)             10 Bytes\n")) << run.out;
    EXPECT_TRUE(Has(run.out, " Bytes frei\n")) << run.out;

    auto bare = Line("DIR /B C:\\SUB\\*.TXT");
    // With /B the names are joined by a dot and the header and totals are left out; the folder is
    // absent because its alias does not match *.TXT.
    EXPECT_EQ(bare.out, "MI~GELSU.TXT\nREADME.TXT\nSHORT.TXT\n");
    auto none = Line("DIR C:\\SUB\\*.ZIP");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(Has(none.out, "Datei nicht gefunden")) << none.out;
}

TEST_F(CommandTest, EchoRedirectionCreatesAppendsAndDiscards) {
    EXPECT_EQ(Line("ECHO erste Zeile>C:\\F.TXT").out, "");
    EXPECT_EQ(Line("ECHO zweite >> F.TXT").out, "");
    // The text reaches right up to the redirection sign. The first line has no blank before > and
    // is stored without one; the second has one before >> and keeps it.
    EXPECT_EQ(Read("F.TXT"), "erste Zeile\r\nzweite \r\n");
    auto nul = Line("ECHO weg>NUL");
    EXPECT_EQ(nul.exitCode, 0);
    EXPECT_EQ(nul.out, "");
    // NUL is a device, so the output must vanish without a host file of that name appearing.
    EXPECT_FALSE(fs::exists(C() + "/NUL"));
    EXPECT_EQ(Line("ECHO.").out, "\n");
    EXPECT_EQ(Line("ECHO").out, "ECHO ist eingeschaltet\n");
    EXPECT_EQ(Line("ECHO grüß dich").out, "grüß dich\n");
    // Two output redirections in one line are refused as a whole, before the first target is
    // created.
    auto twice = Line("ECHO x >A.TXT >B.TXT");
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_FALSE(fs::exists(C() + "/A.TXT"));
}

TEST_F(CommandTest, RedirectionCreatesByTheDosRules) {
    File("B.TXT", "bleibt\r\n");
    ::chmod((C() + "/B.TXT").c_str(), 0444);
    // Mode 0444 stands for the read-only attribute. Both > and >> must fail, and the old content
    // must survive, so the file may not be emptied before the check.
    auto ro = Line("ECHO x > B.TXT");
    EXPECT_EQ(ro.exitCode, 1);
    EXPECT_TRUE(Has(ro.out, "Dateizugriff verweigert")) << ro.out;
    EXPECT_EQ(Line("ECHO x >> B.TXT").exitCode, 1);
    EXPECT_EQ(Read("B.TXT"), "bleibt\r\n");
    // A FIFO at the name is refused, never waited on.
    ASSERT_EQ(::mkfifo((C() + "/KXLST.$$$").c_str(), 0600), 0);
    // Opening a FIFO normally blocks until the other end is opened too, so a plain open would hang
    // here. It is tried once as the output and once as the input.
    EXPECT_EQ(Line("ECHO x >KXLST.$$$").exitCode, 1);
    EXPECT_EQ(Line("TYPE B.TXT <KXLST.$$$").exitCode, 1);
    // Devices: the same answer as a redirection and as a COPY target.
    auto prnEcho = Line("ECHO x >PRN");
    // This machine.ini connects no printer, so PRN has nowhere to print to. The error must be the
    // same on both routes, and no host file called PRN may be left.
    auto prnCopy = Line("COPY B.TXT PRN");
    EXPECT_EQ(prnEcho.exitCode, 1);
    EXPECT_EQ(prnCopy.exitCode, 1);
    EXPECT_TRUE(Has(prnEcho.out, "Schreibfehler")) << prnEcho.out;
    EXPECT_TRUE(Has(prnCopy.out, "Schreibfehler")) << prnCopy.out;
    EXPECT_FALSE(fs::exists(C() + "/PRN"));
    EXPECT_EQ(Line("COPY B.TXT NUL").exitCode, 0);
}

TEST_F(CommandTest, CopyWithPlusConcatenates) {
    File("A.TXT", "eins\r\n");
    // The 0x1A in the middle shows that joining copies bytes and does not stop at the DOS
    // end-of-file mark: 6 + 7 = 13 bytes arrive in C.TXT, and 4 more from C.BIN make 17 in D.TXT.
    File("B.TXT", std::string("zwei\x1a\r\n", 7));
    File("C.BIN", "drei");
    auto run = Line("COPY A.TXT+B.TXT C.TXT");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(Read("C.TXT"), std::string("eins\r\nzwei\x1a\r\n", 13));
    EXPECT_EQ(Line("COPY A.TXT + B.TXT + C.BIN D.TXT").exitCode, 0);
    EXPECT_EQ(Read("D.TXT"), std::string("eins\r\nzwei\x1a\r\ndrei", 17));
    // Without a target the first source grows.
    EXPECT_EQ(Line("COPY A.TXT+C.BIN").exitCode, 0);
    // This comes after the checks on C.TXT and D.TXT because it changes A.TXT, which was a source
    // for both.
    EXPECT_EQ(Read("A.TXT"), "eins\r\ndrei");
    // With no source found, no empty target may be left behind.
    EXPECT_EQ(Line("COPY NOTHERE.TXT+NOCHNICHT.TXT E.TXT").exitCode, 1);
    EXPECT_FALSE(fs::exists(C() + "/E.TXT"));
}

TEST_F(CommandTest, ExitCodesPassThrough) {
    Script("tools/fail", "exit 3\n");
    test::WriteFile(dir / "machine.ini",
                    test::ReadFile(dir / "machine.ini") + "[env]\nPATH = C:\\TOOLS\n");
    // The host file is called fail, in small letters and without an extension. It is found through
    // PATH as FAIL and also by its full path as FAIL.EXE.
    EXPECT_EQ(Line("FAIL").exitCode, 3);
    EXPECT_EQ(Line("C:\\TOOLS\\FAIL.EXE").exitCode, 3);
    auto missing = Line("NOSUCH /X");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "Befehl oder Dateiname nicht gefunden\n");
    EXPECT_EQ(Line("TYPE NOFILE.TXT").exitCode, 1);
    EXPECT_EQ(Line("REM nichts").exitCode, 0);
}

TEST_F(CommandTest, OurProgramsGetTheTailAsTyped) {
    fs::copy_file(test::BuildDir() + "/testbin/PROBE.EXE", C() + "/PROBE.EXE");
    // The tail begins directly behind the program name, so both blanks after PROBE and the three
    // before -pGeheim must survive. ARGC=1 shows that the words do not arrive as separate
    // arguments.
    auto run = Line("PROBE  eins   -pGeheim EXIT=9");
    EXPECT_EQ(run.exitCode, 9);
    std::string report = test::ReadFile(dir / "probe.txt");
    EXPECT_TRUE(Has(report, "TAIL=[  eins   -pGeheim EXIT=9]\nARGC=1\n")) << report;
    EXPECT_TRUE(Has(report, "ENV:PROMPT=$P$G\n")) << report;
}

TEST_F(CommandTest, BatchFilesWithParametersEchoAndSet) {
    // The 0x1A ends the batch file, so the ECHO behind it must not run. It stands in a literal of
    // its own because the E of ECHO is a hex digit and would join the escape. FAIL is the last
    // command carried out, so its status 4 becomes that of the run.
    File("test.bat",
         "@ECHO OFF\r\nREM Kommentar\r\nECHO %0 [%1] [%2] [%3]\r\nECHO 100%%\r\n"
         "SET KX=wert\r\nECHO %KX%\r\nFAIL\r\n\x1a"
         "ECHO hinter dem Dateiende\r\n");
    Script("fail", "exit 4\n");
    auto run = Line("TEST eins zwei");
    EXPECT_EQ(run.exitCode, 4) << run.out;
    // %0 is the name as typed, a parameter that was not given is empty, and %% gives one percent
    // sign.
    EXPECT_EQ(run.out, "TEST [eins] [zwei] []\n100%\nwert\n");
    File("loud.bat", "ECHO laut\r\n@ECHO leise\r\n");
    auto loud = Line("C:\\LOUD.BAT");
    // With echo on, a line is shown behind an empty line and the prompt before it runs; a leading
    // @ suppresses that for its own line.
    EXPECT_EQ(loud.out, "\nC:\\>ECHO laut\nlaut\nleise\n");
    // A batch file started from another one takes its place.
    File("first.bat", "@ECHO OFF\r\nSECOND\r\nECHO nie\r\n");
    File("second.bat", "ECHO zweite\r\n");
    // second.bat does not switch echo off itself, yet its command line is not shown: the state set
    // by first.bat carries over. The rest of first.bat is dropped.
    EXPECT_EQ(Line("FIRST").out, "zweite\n");
}

TEST_F(CommandTest, BatchFilesChainingOnAndOnRunInConstantRoom) {
    // 2000 batch files, each naming the next: each replaces the one before, so nothing
    // piles up however long the chain.
    for (int i = 0; i < 2000; ++i) {
        char name[16], next[16];
        std::snprintf(name, sizeof name, "C%04d.BAT", i);
        std::snprintf(next, sizeof next, "C%04d", i + 1);
        // Files 0 to 1998 name their successor and file 1999 names none. So "nie" can be printed
        // by the last one alone, while each adds a line to CNT.TXT, 2000 in all.
        File(name, std::string("@ECHO x>>C:\\CNT.TXT\r\n") + (i < 1999 ? "@" + std::string(next) : "") +
                       "\r\n@ECHO nie\r\n");
    }
    auto run = Line("C0000");
    EXPECT_EQ(run.out, "nie\n") << "only the last one goes on after its last call";
    std::string counted = Read("CNT.TXT");
    EXPECT_EQ(std::count(counted.begin(), counted.end(), '\n'), 2000);
}

TEST_F(CommandTest, PipesAndRedirectionsJoinPrograms) {
    File("list.txt", "b\r\na\r\n");
    auto run = Line("TYPE LIST.TXT | SORT >C:\\SORTED.TXT");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(Read("SORTED.TXT"), "a\r\nb\r\n");
    auto upper = Line("ECHO hallo | TR a-z A-Z");
    // As on DOS, the blank before the bar belongs to ECHO's text.
    EXPECT_EQ(upper.out, "HALLO \r\n");
    // A host script reads the redirected file as its standard input. The inner tr removes blanks
    // that some versions of wc put before the number.
    Script("count", "wc -l < /dev/stdin | tr -d ' '\n");
    EXPECT_EQ(Line("COUNT <LIST.TXT").out, "2\n");
}

TEST_F(CommandTest, InternalCommandsOnFilesAndDirectories) {
    // The first RD must fail because C.TXT is still in NEU, and the batch file goes on after the
    // message: TYPE proves that the file survived. After DEL the second RD succeeds. EXIT ends the
    // run before "nie".
    File("steps.bat",
         "@ECHO OFF\r\nMD NEU\r\nCD NEU\r\nECHO inhalt>A.TXT\r\nCOPY A.TXT B.TXT\r\n"
         "REN B.TXT C.TXT\r\nDEL A.TXT\r\nCD ..\r\nCD\r\nDIR /B NEU\r\nRD NEU\r\n"
         "TYPE NEU\\C.TXT\r\nDEL NEU\\*.TXT\r\nRD NEU\r\nVER\r\nCLS\r\nEXIT\r\nECHO nie\r\n");
    auto run = Line("STEPS");
    EXPECT_EQ(run.out,
              "        1 Datei(en) kopiert\nC:\\\nC.TXT\n"
              "Ungültiges Verzeichnis, oder Verzeichnis ist nicht leer\ninhalt\n"
              "\nDOS-Version 6.22\n\n")
        << run.out;
    EXPECT_FALSE(fs::exists(C() + "/NEU"));
    auto set = Line("SET");
    EXPECT_TRUE(Has(set.out, "COMSPEC=")) << set.out;
    EXPECT_TRUE(Has(set.out, "PROMPT=$P$G\n")) << set.out;
    EXPECT_EQ(Line("CD \\NODIR").out, "Ungültiges Verzeichnis\n");
}

TEST_F(CommandTest, AnUnreadableDiskIsNamedForWhatItIs) {
    // A floppy whose boot sector holds nothing a file system could be read from.
    test::WriteFile(dir / "zero.img", std::string(1474560, '\0'));
    test::WriteFile(dir / "machine.ini", test::ReadFile(dir / "machine.ini") +
                                             "[drives]\nA = image:1440:" + (dir / "zero.img") +
                                             "\n");
    File("M.TXT", "m");
    for (const char* line : {"DIR A:", "CD A:\\X", "MD A:\\X", "RD A:\\X", "TYPE A:\\X",
                             "DEL A:\\X", "COPY C:\\M.TXT A:"}) {
        auto run = Line(line);
        EXPECT_EQ(run.exitCode, 1) << line;
        EXPECT_TRUE(Has(run.out, "Allgemeiner Fehler - A:")) << line << ": " << run.out;
        // The failure must not be passed off as a missing directory, which is what CD or RD would
        // report for a path not found on a readable disk.
        EXPECT_FALSE(Has(run.out, "Verzeichnis")) << line << ": " << run.out;
    }
}

TEST_F(CommandTest, ACopyThatDoesNotFitLeavesNothingBehind) {
    test::WriteFile(dir / "machine.ini", test::ReadFile(dir / "machine.ini") +
                                             "[drives]\nA = image:1440:" + (dir / "a.img") + "\n");
    // The disk holds 1474560 bytes at most. BIG.BIN alone fits, but 1400000 + 200000 = 1600000
    // does not, whether M.TXT is copied beside it or appended to it.
    File("BIG.BIN", std::string(1400000, 'b'));
    File("M.TXT", std::string(200000, 'm'));
    ASSERT_EQ(Line("COPY BIG.BIN A:").exitCode, 0);
    for (const char* line :
         {"COPY M.TXT A:", "COPY A:\\BIG.BIN+M.TXT", "COPY BIG.BIN+M.TXT A:\\B.BIN"}) {
        auto run = Line(line);
        EXPECT_EQ(run.exitCode, 1) << line;
        EXPECT_TRUE(Has(run.out, "Nicht genug Platz auf Ziellaufwerk!")) << line << ": " << run.out;
    }
    // The file it was appended to is as it was; nothing else is on the disk.
    auto dir = Line("DIR A:");
    EXPECT_TRUE(Has(dir.out, "BIG      BIN     1.400.000")) << dir.out;
    EXPECT_TRUE(Has(dir.out, "        1 Datei(en)")) << dir.out;
}

TEST_F(CommandTest, NoArgumentsStartsTheHostShellInTheDosDirectory) {
    fs::create_directories(C() + "/Work Dir");
    std::string shell = Script("shell.sh", "pwd > \"$KX_PROBE_OUT\"\nexit 5\n");
    // Only on a terminal.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // The master stays open until the run is over, since closing it would hang up the terminal
    // under the child. The shell's own exit status, 5, is expected back.
    auto run = Command({}, {{"SHELL", shell}}, C() + "/Work Dir", ptsname(master));
    ::close(master);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(test::ReadFile(dir / "probe.txt"), C() + "/Work Dir\n");
}

TEST_F(CommandTest, LinesFromAPipeOrAFileAreDosLinesNeverShellText) {
    // Serves as a tripwire: if the host shell were started in one of these runs, it would create
    // probe.txt, which the last check looks for.
    std::string shell = Script("shell.sh", "touch \"$KX_PROBE_OUT\"\n");
    std::map<std::string, std::optional<std::string>> env{{"SHELL", shell}};
    fs::copy_file(test::BuildDir() + "/pc/KOLLIX/COMMAND.COM", C() + "/COMMAND.COM");
    // The second command processor receives the text "$(touch X)" as a line of input. It must look
    // for a command of that name and fail, so no file X appears.
    auto piped = Command({"/C", "ECHO $(touch X) | C:\\COMMAND"}, env);
    EXPECT_EQ(piped.out, "Befehl oder Dateiname nicht gefunden\r\n");
    EXPECT_FALSE(fs::exists(C() + "/X"));
    File("cmds.txt", "ECHO eins\r\nECHO zwei>OUT.TXT\r\n\r\nEXIT\r\nECHO nie\r\n");
    auto fromFile = Command({}, env, "", C() + "/cmds.txt");
    // The second line went to OUT.TXT, the empty line does nothing, and EXIT stops before "nie".
    EXPECT_EQ(fromFile.out, "eins\n");
    EXPECT_EQ(Read("OUT.TXT"), "zwei\r\n");
    // /K runs its line first, then goes on with the input.
    File("more.txt", "ECHO danach\n");
    EXPECT_EQ(Command({"/K", "ECHO vorher"}, env, "", C() + "/more.txt").out, "vorher\ndanach\n");
    EXPECT_FALSE(fs::exists(dir / "probe.txt")) << "the host shell never ran";
}

TEST_F(CommandTest, NamesWithShellCharactersStayData) {
    // Each of the first five names would create a PWNED file if it were ever pasted into a host
    // shell line; the last has both kinds of quote to upset the quoting.
    const char* names[] = {"a;touch PWNED1",  "b&touch PWNED2", "c|touch PWNED3",
                           "$(touch PWNED4)", "`touch PWNED5`", "q'uo\"te"};
    for (const char* n : names) File(std::string("odd/") + n, n);
    fs::create_directories(C() + "/copy");
    auto dirRun = Line("DIR /B C:\\ODD");
    EXPECT_EQ(dirRun.exitCode, 0);
    std::vector<std::string> aliases;
    for (std::size_t start = 0; start < dirRun.out.size();) {
        std::size_t end = dirRun.out.find('\n', start);
        aliases.push_back(dirRun.out.substr(start, end - start));
        start = end + 1;
    }
    // Six files must give six lines. The loop below works on the aliases, so a name missing from
    // the listing would otherwise go untested.
    ASSERT_EQ(aliases.size(), 6u) << dirRun.out;
    for (const std::string& alias : aliases) {
        EXPECT_EQ(Line("TYPE C:\\ODD\\" + alias).exitCode, 0) << alias;
        EXPECT_EQ(Line("COPY C:\\ODD\\" + alias + " C:\\COPY").exitCode, 0) << alias;
    }
    // A host program gets the names as arguments, one each.
    Script("args", "for a; do printf '[%s]\\n' \"$a\"; done\n");
    // The wildcard is expanded for the host program, which sees host paths and not aliases. The
    // closing bracket right after the name shows that each one arrived whole, as a single
    // argument.
    auto args = Line("ARGS C:\\ODD\\*.*");
    for (const char* n : names) EXPECT_TRUE(Has(args.out, std::string("/odd/") + n + "]\n")) << n;
    // The results of these two lines are not looked at; what counts is the search for new files
    // that follows.
    Line("ECHO $(touch PWNED6) `touch PWNED7` ; touch PWNED8 & touch PWNED9 'x\"");
    Line("ARGS $(touch PWNED10) ;touch PWNED11");
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        // rfind with start 0 matches at the beginning of the name and nowhere else, so the fixture
        // "a;touch PWNED1" itself does not count as a hit.
        EXPECT_EQ(e.path().filename().string().rfind("PWNED", 0), std::string::npos) << e.path();
    }
    EXPECT_EQ(fs::directory_iterator(C() + "/copy") == fs::directory_iterator(), false);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST_F(CommandTest, PrinterPortsTakeEchoCopyAndProgramOutput) {
    // LPT1 (PRN) prints into a file, LPT2 through a print command.
    test::WriteFile(dir / "machine.ini", test::ReadFile(dir / "machine.ini") +
                                             "[printers]\nLPT1_file = " + (dir / "lpt1.prn") +
                                             "\nLPT2_command = tee -a " + (dir / "lpt2.prn") +
                                             "\n[env]\nPATH = C:\\TOOLS\n");
    File("B.TXT", "Brief\r\n");
    Script("tools/say", "printf 'vom Programm\\r\\n'\n");
    // PRN is another name for LPT1, and PRN.TXT still means the device despite its extension. That
    // is why lpt1.prn ends up with "Brief" twice and no host file PRN.TXT appears.
    for (const char* line : {"ECHO erste>PRN", "COPY B.TXT LPT1", "SAY >LPT2", "COPY B.TXT PRN.TXT",
                             "TYPE B.TXT >>LPT2"}) {
        auto run = Line(line);
        EXPECT_EQ(run.exitCode, 0) << line << ": " << run.out;
    }
    // The print command has finished when the command processor returns.
    EXPECT_EQ(test::ReadFile(dir / "lpt1.prn"), "erste\r\nBrief\r\nBrief\r\n");
    // The print command runs anew for each job, so tee needs -a; without it the second job would
    // replace the first.
    EXPECT_EQ(test::ReadFile(dir / "lpt2.prn"), "vom Programm\r\nBrief\r\n");
    EXPECT_FALSE(fs::exists(C() + "/PRN.TXT"));
    // LPT3 is connected to nothing; a print command that fails is a write fault too.
    auto none = Line("ECHO x >LPT3");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(Has(none.out, "Schreibfehler")) << none.out;
    // false exits with an error, so the run must report a write fault even though the print
    // command could be started.
    test::WriteFile(dir / "machine.ini",
                    test::ReadFile(dir / "machine.ini") + "[printers]\nLPT3_command = false\n");
    auto failing = Line("ECHO x >LPT3");
    EXPECT_EQ(failing.exitCode, 1);
    EXPECT_EQ(failing.out, "Schreibfehler\n");
}

// What counts as one line of the screen for MORE's pages.
TEST(MoreScreenLines, WrapTabsCarriageReturnAndEndOfText) {
    const std::string full(80, 'x');
    // Each expected row has a flag that is true when the row ended at a line end, and false when
    // it wrapped at the width or the text ran out. In the tab case 7 characters and the tab fill 8
    // columns, 72 more reach 80, and the 73rd starts a new row.
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, bool>> lines;
    } cases[] = {
        {"", {}},
        {"a\r\n\r\nb", {{"a", true}, {"", true}, {"b", false}}},
        // A line of full width wraps by itself: its line end adds no empty row.
        {full + "\r\n" + "y\n", {{full, true}, {"y", true}}},
        {full + "yz\r\n", {{full, false}, {"yz", true}}},
        // The tab goes to column 8, so 73 more characters no longer fit.
        {"1234567\t" + std::string(73, 'x'),
         {{"1234567\t" + std::string(72, 'x'), false}, {"x", false}}},
        // Back to the start of the line over and over is still one row.
        {full + "\r" + full + "\r\n", {{full + "\r" + full, true}}},
        {std::string("vorher\r\n\x1A") + "danach\r\n", {{"vorher", true}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, bool>> got;
        // The rows are turned into pairs so that GoogleTest can compare and print them without
        // further operators.
        for (const ScreenLine& l : ScreenLinesOf(c.text, 80)) got.emplace_back(l.text, l.lineEnd);
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST_F(CommandTest, MoreIntoAFileOrPipePassesTheTextUnchanged) {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
    // The text behind the 0x1A must not come out on any of the routes below.
    File("LANG.TXT", text + "\x1A" + "danach");
    // What standard output should show: the same text with its carriage returns removed. The
    // redirected copy further down keeps them and is compared with text itself.
    std::string lf;
    for (char c : text)
        if (c != '\r')
            lf += c;
    // The same file reaches MORE as standard input, as an argument and through a pipe. Standard
    // output is no terminal here, so 60 lines must pass without a page prompt.
    for (const char* line : {"MORE< LANG.TXT", "MORE LANG.TXT", "TYPE LANG.TXT | MORE"}) {
        auto run = Line(line);
        EXPECT_EQ(run.exitCode, 0) << line;
        EXPECT_EQ(run.out, lf) << line;
    }
    EXPECT_EQ(Line("MORE< LANG.TXT >C:\\KOPIE.TXT").exitCode, 0);
    EXPECT_EQ(Read("KOPIE.TXT"), text);
    auto missing = Line("MORE FEHLT.TXT");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "Datei nicht gefunden - FEHLT.TXT\n");
}

}  // namespace
}  // namespace kx
