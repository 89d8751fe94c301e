// RAR.EXE's command line: every line the front end builds becomes the plan it means.
#include "outside/rar/rar_cli.h"

#include <gtest/gtest.h>

#include "outside/rar/rar_exit.h"

namespace kx::rar {
namespace {

using Names = std::vector<DosPath>;

// The rows also fix rules that no single line spells out: switches may stand before, between or
// after the words, a command letter counts in either case ("X test.rar" extracts) while the
// archive name keeps its own, and an empty tail is a request for help, not an error.
TEST(RarCli, TheFrontEndsLinesParse) {
    struct Case {
        const char* tail;
        RarCommand command;
        // The archive name as the plan holds it. A name without an extension gets ".RAR", so TEST
        // becomes TEST.RAR. Only a dot after the last backslash counts as an extension:
        // C:\DIR.X\ARC becomes C:\DIR.X\ARC.RAR although its directory has one.
        const char* archive;
        // The words after the archive. It stays empty when the line has none; the parser does not
        // put "*.*" in by itself, as the m and x rows show.
        Names names;
    };
    const Case cases[] = {
        {"a C:\\ARC\\TEST.RAR *.* -s-  -m3 -r -wC:\\TMP",
         RarCommand::Add,
         "C:\\ARC\\TEST.RAR",
         {"*.*"}},
        {"u -s- -y -wC:\\TMP  -pGeheim -m3  C:\\ARC\\X.RAR *.DOC",
         RarCommand::Update,
         "C:\\ARC\\X.RAR",
         {"*.DOC"}},
        {"f TEST.RAR *.*", RarCommand::Freshen, "TEST.RAR", {"*.*"}},
        {"m -tl -c- -s-  -m3 -r -wC:\\TMP C:\\ARC\\NAME",
         RarCommand::Move,
         "C:\\ARC\\NAME.RAR",
         {}},
        {"x -c- C:\\ARC\\TEST.RAR", RarCommand::Extract, "C:\\ARC\\TEST.RAR", {}},
        {"e TEST.RAR README.TXT *.DOC -s-  -m3 -w",
         RarCommand::ExtractFlat,
         "TEST.RAR",
         {"README.TXT", "*.DOC"}},
        {"d TEST.RAR OLD.TXT", RarCommand::Delete, "TEST.RAR", {"OLD.TXT"}},
        {"t -c- TEST.RAR *.* -pabc", RarCommand::Test, "TEST.RAR", {"*.*"}},
        {"p -c- -y -std TEST.RAR README.TXT", RarCommand::Print, "TEST.RAR", {"README.TXT"}},
        {"l -c- -std C:\\ARC\\TEST.RAR", RarCommand::List, "C:\\ARC\\TEST.RAR", {}},
        {"v -y -std TEST", RarCommand::VerboseList, "TEST.RAR", {}},
        {"k -c- TEST.RAR", RarCommand::Lock, "TEST.RAR", {}},
        {"c -tk TEST.RAR", RarCommand::Comment, "TEST.RAR", {}},
        {"cf -c- TEST.RAR *.*", RarCommand::FileComments, "TEST.RAR", {"*.*"}},
        {"s TEST.RAR -s-  -m3 -w", RarCommand::MakeSfx, "TEST.RAR", {}},
        {"r -c- TEST.RAR", RarCommand::Repair, "TEST.RAR", {}},
        {"en -c- TEST.RAR", RarCommand::Info, "TEST.RAR", {}},
        {"X test.rar", RarCommand::Extract, "test.rar", {}},
        {"-y x C:\\DIR.X\\ARC", RarCommand::Extract, "C:\\DIR.X\\ARC.RAR", {}},
        {"", RarCommand::Help, "", {}},
    };
    for (const Case& c : cases) {
        // The second argument carries the default switches. It is empty here, so whatever the plan
        // holds comes from the tail alone.
        RarPlan plan = ParseRarCommandLine(c.tail, "");
        EXPECT_EQ(plan.exitCode, 0) << c.tail << ": " << plan.error;
        EXPECT_EQ(plan.command, c.command) << c.tail;
        EXPECT_EQ(plan.archive, c.archive) << c.tail;
        EXPECT_EQ(plan.names, c.names) << c.tail;
    }
}

TEST(RarCli, SwitchesTakeTheirValues) {
    RarPlan add = ParseRarCommandLine(
        "a A:\\BACKUP.RAR @C:\\TMP\\KOLLIX.SEL -s+ -sfxDOS.SFX -m0 -r -wC:\\Tmp -v1440", "");
    ASSERT_EQ(add.exitCode, 0) << add.error;
    // The "@" is cut off and the rest goes to listFiles. The parser does not turn the file's
    // contents into names, which is why names stays empty below.
    EXPECT_EQ(add.listFiles, Names{"C:\\TMP\\KOLLIX.SEL"});
    EXPECT_TRUE(add.names.empty());
    EXPECT_EQ(add.switches.solid, true);
    // -s+, -sfx and -std begin with the same letter, so the longer words must be told apart from
    // plain -s; otherwise "fxDOS.SFX" would be read as a value of -s.
    EXPECT_TRUE(add.switches.sfx);
    EXPECT_EQ(add.switches.sfxModule, "DOS.SFX");
    EXPECT_EQ(add.switches.method, 0);
    EXPECT_TRUE(add.switches.recurse);
    EXPECT_EQ(add.switches.workDir, "C:\\Tmp");
    // Digits after -v are a size, while -vv and -va are switches of their own. -va has to match as
    // a whole word, because -vABC is refused as a bad size further down.
    EXPECT_EQ(add.switches.volumeSizeKb, 1440u);

    RarPlan restore = ParseRarCommandLine("x -vv -o+ -ep- A:\\BACKUP.RAR C:\\RESTORE\\", "");
    ASSERT_EQ(restore.exitCode, 0) << restore.error;
    EXPECT_TRUE(restore.switches.volumePause);
    EXPECT_EQ(restore.switches.overwrite, true);
    EXPECT_FALSE(restore.switches.excludePaths);
    // The last word is a destination and not a file name because it ends in a backslash. Taken as
    // a name, it would select entries instead of saying where they go.
    EXPECT_EQ(restore.destination, "C:\\RESTORE\\");
    EXPECT_TRUE(restore.names.empty());

    RarPlan misc = ParseRarCommandLine("e -c- -y -std -u -f -ep -tl -tk -o- -va -p X.RAR D:", "");
    ASSERT_EQ(misc.exitCode, 0) << misc.error;
    const RarSwitches& s = misc.switches;
    EXPECT_FALSE(s.showComments);
    EXPECT_TRUE(s.assumeYes && s.standardOutput && s.updateNewer && s.freshenOnly);
    EXPECT_TRUE(s.excludePaths && s.archiveTimeLatest && s.keepArchiveTime && s.volumeAuto);
    EXPECT_EQ(s.overwrite, false);
    // A bare -p asks for the password later and leaves the password unset, which differs from an
    // empty one. With text attached, as in -pMixedCase below, the text is the password, case
    // included.
    EXPECT_TRUE(s.askPassword);
    EXPECT_FALSE(s.password.has_value());
    // A drive with its colon is enough to make the word a destination, even without a backslash.
    EXPECT_EQ(misc.destination, "D:");

    // The work directory may be empty: the tail then ends in "-w".
    EXPECT_EQ(ParseRarCommandLine("a X.RAR -w", "").switches.workDir, "");
    EXPECT_EQ(ParseRarCommandLine("t X.RAR -pMixedCase", "").switches.password, "MixedCase");
}

TEST(RarCli, CommentsAndRedirectionInTheTail) {
    // A word that starts with "=" names the comment file and is stored without the sign. NUL is
    // passed on like any other name, and without such a word the field has no value at all.
    RarPlan fromFile = ParseRarCommandLine("c -c- -tk TEST.RAR =C:\\KOMMENT.TXT", "");
    EXPECT_EQ(fromFile.commentFile, "C:\\KOMMENT.TXT");
    EXPECT_EQ(ParseRarCommandLine("c -c- -tk TEST.RAR =NUL", "").commentFile, "NUL");
    EXPECT_FALSE(ParseRarCommandLine("c -tk TEST.RAR", "").commentFile.has_value());

    // Started without the command processor, the program sees the redirection itself.
    RarPlan cw = ParseRarCommandLine("cw -c- -std TEST.RAR !>NUL", "");
    ASSERT_EQ(cw.exitCode, 0) << cw.error;
    // "!>NUL" has no blanks, yet it holds two things: "!" is the file cw writes to, and ">" ends
    // that word and starts the redirection.
    EXPECT_EQ(cw.outputFile, "!");
    ASSERT_TRUE(cw.redirection.has_value());
    EXPECT_EQ(cw.redirection->target, "NUL");
    EXPECT_FALSE(cw.redirection->append);
    RarPlan repair = ParseRarCommandLine("r -std -c- -y BACKUP.EXE>NUL", "");
    // The archive name ends at the ">". Its own extension .EXE is kept, so no ".RAR" is added.
    EXPECT_EQ(repair.archive, "BACKUP.EXE");
    ASSERT_TRUE(repair.redirection.has_value());
    EXPECT_EQ(repair.redirection->target, "NUL");
    RarPlan view = ParseRarCommandLine("p -c- -y -std X.RAR A.TXT >> C:\\TMP\\KOLLIX.TMP", "");
    EXPECT_EQ(view.names, Names{"A.TXT"});
    ASSERT_TRUE(view.redirection.has_value());
    // A blank between the sign and the target is allowed, and ">>" sets append where a single ">"
    // leaves it false. Neither the sign nor the target may end up in names, which holds A.TXT
    // alone.
    EXPECT_EQ(view.redirection->target, "C:\\TMP\\KOLLIX.TMP");
    EXPECT_TRUE(view.redirection->append);
    // Inside quotes ">" is an ordinary character of the word.
    EXPECT_FALSE(ParseRarCommandLine("l X.RAR \"a>b\"", "").redirection.has_value());
}

TEST(RarCli, TheVariableRarGivesDefaultsTheLineOverrides) {
    // The defaults are read more leniently than the line. "stray-word" and "-unknown" are dropped
    // without an error, while an unknown switch in the tail, such as -q, ends in a user error.
    RarPlan plan = ParseRarCommandLine("a X.RAR *.*", "-m5 -s -y stray-word -unknown");
    ASSERT_EQ(plan.exitCode, 0) << plan.error;
    EXPECT_EQ(plan.switches.method, 5);
    EXPECT_EQ(plan.switches.solid, true);
    EXPECT_TRUE(plan.switches.assumeYes);
    EXPECT_EQ(plan.names, Names{"*.*"});
    // The tail wins over the defaults: method 5 gives way to 1. Solid has to be switched off with
    // an explicit -s-, since leaving -s out would keep the default.
    RarPlan over = ParseRarCommandLine("a X.RAR -m1 -s-", "-m5 -s");
    EXPECT_EQ(over.switches.method, 1);
    EXPECT_EQ(over.switches.solid, false);
    // The front end writes the variable in upper case; values keep theirs.
    RarPlan upper = ParseRarCommandLine("a X.RAR", "-M0 -R -SFX -PGeheim -WC:\\Work");
    EXPECT_EQ(upper.switches.method, 0);
    EXPECT_TRUE(upper.switches.recurse);
    EXPECT_TRUE(upper.switches.sfx);
    EXPECT_EQ(upper.switches.password, "Geheim");
    EXPECT_EQ(upper.switches.workDir, "C:\\Work");
}

TEST(RarCli, WrongLinesAreUserErrors) {
    // Each line breaks one rule. The exit code and a non-empty error text are both checked,
    // because the code alone would not tell the user what was wrong.
    const char* lines[] = {
        "a X.RAR -q",     // unknown switch
        "a X.RAR -m6",    // no such method
        "a X.RAR -vABC",  // no volume size
        "zz X.RAR",       // unknown command
        "a",              // no archive
        "cw TEST.RAR",    // no file for the comment
        "l X.RAR >",      // redirection without a name
    };
    for (const char* line : lines) {
        RarPlan plan = ParseRarCommandLine(line, "");
        EXPECT_EQ(plan.exitCode, RarExitUserError) << line;
        EXPECT_FALSE(plan.error.empty()) << line;
    }
    // Switches without a command word only show the usage.
    RarPlan help = ParseRarCommandLine("-y -m3", "");
    // A line without a command word is no error, unlike "a" without an archive above, which has a
    // command that lacks its argument.
    EXPECT_EQ(help.command, RarCommand::Help);
    EXPECT_EQ(help.exitCode, 0);
}

TEST(RarCli, WordsQuotesAndListFiles) {
    // Runs of blanks and tabs separate words without making empty ones, and quotes keep the blanks
    // inside a word but are not part of it.
    EXPECT_EQ(SplitCommandWords("  a  \"My Archive.rar\" \"long name.txt\"\tx"),
              (Names{"a", "My Archive.rar", "long name.txt", "x"}));
    // After "--" a leading dash no longer marks a switch, so a file called -odd.txt can still be
    // named.
    RarPlan dashes = ParseRarCommandLine("d X.RAR -- -odd.txt", "");
    EXPECT_EQ(dashes.names, Names{"-odd.txt"});
    // Lines may end in CR LF or LF alone. Blanks around a name and empty lines are dropped, and
    // the DOS end-of-file character 1Ah at the end yields no entry.
    EXPECT_EQ(ParseListFile("A.TXT\r\n  B.TXT  \r\n\r\nSUB\\C.TXT\n\x1A"),
              (Names{"A.TXT", "B.TXT", "SUB\\C.TXT"}));
    EXPECT_TRUE(ParseListFile("").empty());
}

TEST(RarCli, TheHelpDocumentsEveryCommandAndExitCode) {
    std::string help;
    // Joining with line breaks lets the searches below anchor on "\n" plus two blanks, so a match
    // has to stand at the start of an indented line, not somewhere in the prose.
    for (const std::string& line : RarHelpText()) help += line + "\n";
    for (const char* command : {"a", "c", "cf", "cw", "d", "e", "en", "f", "k", "l", "m", "p", "r",
                                "s", "t", "u", "v", "x"}) {
        // The blank after the command keeps "c" from being found on the line of "cf" or "cw".
        EXPECT_NE(help.find("\n  " + std::string(command) + " "), std::string::npos) << command;
    }
    // Every switch, and no word left from the time this program only stored.
    for (const char* sw : {"--", "c-", "ep", "f", "m<", "md<", "o+", "p[", "r", "s", "sfx[", "std",
                           "tk", "tl", "u", "v<", "w<", "y"}) {
        EXPECT_NE(help.find("\n  " + std::string(sw)), std::string::npos) << sw;
    }
    EXPECT_EQ(help.find("stores at every level"), std::string::npos);
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255}) {
        EXPECT_NE(help.find("\n  " + std::to_string(code) + " "), std::string::npos) << code;
    }
    // Several statuses fold into a small set of exit codes: a file that is no archive counts as
    // fatal, while damaged data has the CRC code of its own.
    EXPECT_EQ(ExitCodeFor(RarStatus::Locked), RarExitLocked);
    EXPECT_EQ(ExitCodeFor(RarStatus::BadDataCrc), RarExitCrc);
    EXPECT_EQ(ExitCodeFor(RarStatus::NotArchive), RarExitFatal);
    EXPECT_TRUE(ChangesArchive(RarCommand::Delete));
    EXPECT_FALSE(ChangesArchive(RarCommand::Repair));
}

}  // namespace
}  // namespace kx::rar
