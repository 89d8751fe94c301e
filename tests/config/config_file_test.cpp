// KOLLIX.CNF as text: the key rules of the reader, the printer rule, the RAR variable's
// switches, and the writer's 30 lines read back.
#include <gtest/gtest.h>

#include <functional>

#include "config/main_config.h"
#include "platform/text/cp437.h"

namespace kx {
namespace {

// The parser fills both records: most keys go to the settings, while INSTALL-SFX= also sets a
// switch in the state.
struct Records {
    SettingsRecord s;
    StateRecord st;
};

// Takes the lines in UTF-8 and converts them to code page 437, the form the parser works on.
// FinishConfigRead has to follow the parsing, because it joins directory and name and the two keys
// may come in either order. The start records are passed by value, so a case cannot change those
// of another.
Records Read(const std::vector<std::string>& utf8Lines, Records start = {}) {
    std::vector<std::string> lines;
    for (const std::string& l : utf8Lines) lines.push_back(Cp(l));
    ParseConfigLines(lines, start.s, start.st);
    FinishConfigRead(start.s);
    return start;
}

TEST(ConfigReader, KeyRules) {
    Records autoOn;
    // NEIN is ignored, not read as off. That can only be seen from a start where automatic saving
    // is already on.
    autoOn.s.AutoSave = true;
    // Longer than a line can hold, so the value has to be cut.
    const std::string longSpec(200, 'S');
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Records start;
        std::function<void(const Records&)> check;
    } cases[] = {
        {"EIN switches subdirectories on",
         {"UNTERVERZEICHNISSE=EIN"},
         {},
         [](const Records& r) { EXPECT_EQ(r.s.SubdirSwitch.view(), " -r"); }},
        {"ein in lower case switches them off",
         {"UNTERVERZEICHNISSE=ein"},
         {},
         [](const Records& r) { EXPECT_EQ(r.s.SubdirSwitch.view(), ""); }},
        {"ja in lower case saves automatically",
         {"AUTOMATISCHES SICHERN=ja"},
         {},
         [](const Records& r) { EXPECT_TRUE(r.s.AutoSave); }},
        {"NEIN leaves automatic saving as it was",
         {"AUTOMATISCHES SICHERN=NEIN"},
         autoOn,
         [](const Records& r) { EXPECT_TRUE(r.s.AutoSave); }},
        {"blanks around a key line are dropped",
         {"   ARCHIVE=D:\\ARC   "},
         {},
         [](const Records& r) { EXPECT_EQ(r.s.ArchiveDir.view(), "D:\\ARC"); }},
        {"a key counts only at the start",
         {"XARCHIVE=D:\\X", "Kommentar ARCHIVE=D:\\Y"},
         {},
         [](const Records& r) { EXPECT_EQ(r.s.ArchiveDir.view(), ""); }},
        {"keys in lower case, values as written",
         {"archive=d:\\klein"},
         {},
         [](const Records& r) { EXPECT_EQ(r.s.ArchiveDir.view(), "d:\\klein"); }},
        {"SCANNER= is not the start of SCANNER-PARAMETER=",
         {"SCANNER-PARAMETER=/ALL"},
         {},
         [](const Records& r) {
             // The hyphen behind SCANNER is part of another key, so the value must land in the
             // parameters and leave the scanner at its default.
             EXPECT_EQ(r.s.ScannerParams.view(), "/ALL");
             EXPECT_EQ(r.s.Scanner.view(), "F-PROT.EXE");
         }},
        {"an install module starts in sfx mode",
         {"INSTALL-SFX=IDOS.SFX"},
         {},
         [](const Records& r) {
             EXPECT_EQ(r.s.InstallSfxModule.view(), "IDOS.SFX");
             // The switch is "-sfx" with the module's name directly behind it, without a blank.
             EXPECT_EQ(r.st.SfxSwitch.view(), "-sfxIDOS.SFX");
         }},
        {"an empty install module changes nothing",
         {"INSTALL-SFX="},
         {},
         [](const Records& r) { EXPECT_EQ(r.st.SfxSwitch.view(), ""); }},
        {"the last of repeated keys wins",
         {"EDITOR=VI", "EDITOR=NANO"},
         {},
         [](const Records& r) { EXPECT_EQ(r.s.Editor.view(), "NANO"); }},
        {"of a line 127 characters count",
         {"STFILES=" + longSpec},
         {},
         [&longSpec](const Records& r) {
             // The limit applies to the whole line, key included: 127 characters less the 8 of
             // "STFILES=" leave 119 for the value.
             EXPECT_EQ(r.s.FileSpec.view(), longSpec.substr(0, 119));
         }},
        {"the source directory loses its backslash",
         {"STQUELL=C:\\SRC\\"},
         {},
         [](const Records& r) { EXPECT_EQ(r.s.SourceDir.view(), "C:\\SRC"); }},
        {"the archive directory goes in front of the name",
         {"STARC=BACKUP", "ARCHIVE=C:\\ARC"},
         {},
         [](const Records& r) { EXPECT_EQ(r.s.ArchiveName.view(), "C:\\ARC\\BACKUP"); }},
        {"a missing key leaves its field",
         {"Nur Kommentar"},
         {},
         [](const Records& r) { EXPECT_EQ(r.s.Lister.view(), "LIST.COM"); }},
        {"the value keeps an equals sign behind the first",
         {"VARIABLE=-ap=X"},
         {},
         [](const Records& r) { EXPECT_EQ(r.s.RarVariable.view(), "-ap=X"); }},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, as all cases share the same check line.
        SCOPED_TRACE(c.name);
        c.check(Read(c.lines, c.start));
    }
}

TEST(ConfigReader, ANameWithItsDirectoryIsNotJoinedTwice) {
    Records before;
    // The name already carries this directory. Joined without a look at that, it would become
    // C:\ARC\C:\ARC\ALT.
    before.s.ArchiveDir = "C:\\ARC";
    before.s.ArchiveName = "C:\\ARC\\ALT";
    // The line holds no key, so both fields reach FinishConfigRead as they were. This is what
    // happens when a file without STARC= is read over a running configuration.
    EXPECT_EQ(Read({"Kein STARC"}, before).s.ArchiveName.view(), "C:\\ARC\\ALT");
}

TEST(ConfigReader, PrinterRule) {
    struct Case {
        const char* written;
        const char* stored;
        // LPT1 is port 0 and LPT2 port 1; PRN counts as LPT1. Anything else, such as a file name,
        // LPT without a digit or an empty entry, gives 255.
        int port;
    } cases[] = {{"lpt2", "lpt2", 1}, {"LPT1:", "LPT1", 0}, {"C:\\OUT.TXT", "C:\\OUT.TXT", 255},
                 {"PRN:", "PRN", 0},  {"prn", "PRN", 0},    {"LPTX", "LPTX", 255},
                 {"LPT", "LPT", 255}, {"", "", 255}};
    for (const Case& c : cases) {
        SettingsRecord s;
        s.Printer = c.written;
        ApplyPrinterRule(s);
        // A colon at the end is dropped. The rule writes prn as PRN but leaves lpt2 in lower case,
        // so the stored text is not always upper case.
        EXPECT_EQ(s.Printer.view(), c.stored) << c.written;
        EXPECT_EQ(s.PrinterPort, c.port) << c.written;
    }
}

TEST(RarVariable, SwitchesTakenOut) {
    struct Case {
        const char* variable;
        const char* tail;
        const char* extBefore;
        const char* sfxBefore;
        // expected
        const char* compression;
        // The switch is stored with its leading blank, ready to be appended to a command line.
        const char* subdirs;
        const char* workDir;
        // Only -r is removed, and a blank behind it goes too: "-m3 -r -wC:\\TMP" becomes "-m3
        // -wC:\\TMP". The other switches stay in the variable even though their values are also
        // copied to the state.
        const char* variableAfter;
        const char* ext;
        const char* base;
        const char* sfx;
        bool password;
    } cases[] = {
        {"-m3 -r -wC:\\TMP", "", "RAR", "", "-m3", " -r", "C:\\TMP", "-m3 -wC:\\TMP", "RAR", "RAR",
         "", false},
        // Only -r itself: the recovery-record switch stays RAR's.
        {"-rr -m1", "", "RAR", "", "-m1", "", "C:\\TEMP", "-rr -m1", "RAR", "RAR", "", false},
        {"-r", "", "RAR", "", "-m5", " -r", "C:\\TEMP", "", "RAR", "RAR", "", false},
        {"-m0 -m2", "", "RAR", "", "-m2", "", "C:\\TEMP", "-m0 -m2", "RAR", "RAR", "", false},
        {"-sfx", "", "ZIP", "", "-m5", "", "C:\\TEMP", "-sfx", "EXE", "ZIP", "-sfx", false},
        {"-SFX", "", "EXE", "-sfxIDOS.SFX", "-m5", "", "C:\\TEMP", "-SFX", "EXE", "RAR", "-sfx",
         false},
        {"", "", "EXE", "-sfx", "-m5", "", "C:\\TEMP", "", "EXE", "RAR", "-sfx", false},
        {"", "", "EXE", "", "-m5", "", "C:\\TEMP", "", "RAR", "RAR", "", false},
        {"-pGEHEIM", "", "RAR", "", "-m5", "", "C:\\TEMP", "-pGEHEIM", "RAR", "RAR", "", true},
        {"", "/P", "RAR", "", "-m5", "", "C:\\TEMP", "", "RAR", "RAR", "", true},
        {"-wd:\\work -m4", "", "RAR", "", "-m4", "", "D:\\WORK", "-wd:\\work -m4", "RAR", "RAR", "",
         false},
    };
    for (const Case& c : cases) {
        KollixState k;
        // The working directory when the variable has no -w. A directory given with -w takes its
        // place, in upper case: -wd:\work gives D:\WORK.
        k.TempDir = "C:\\TEMP";
        // /P on the program's own command line turns password mode on just as -p in the variable
        // does.
        k.CommandTail = c.tail;
        k.Settings.RarVariable = c.variable;
        k.State.ArchiveExt = c.extBefore;
        // The mode may already be on from before. It then stays on with an empty variable, while a
        // plain -sfx in the variable replaces a switch that names a module.
        k.State.SfxSwitch = c.sfxBefore;
        ApplyRarSwitches(k);
        SCOPED_TRACE(c.variable);
        // The last -m switch counts, so "-m0 -m2" gives -m2; without one the -m5 of a new state
        // record stays.
        EXPECT_EQ(k.State.CompressionSwitch.view(), c.compression);
        EXPECT_EQ(k.Settings.SubdirSwitch.view(), c.subdirs);
        EXPECT_EQ(k.State.RarWorkDir.view(), c.workDir);
        EXPECT_EQ(k.Settings.RarVariable.view(), c.variableAfter);
        // Sfx mode forces EXE. When it is off, an EXE left over from before goes back to RAR, as
        // in the row with EXE and no switch.
        EXPECT_EQ(k.State.ArchiveExt.view(), c.ext);
        // The extension to return to when sfx mode ends. ZIP survives as the base, while an EXE
        // found at the start gives RAR, since EXE itself cannot serve as the base.
        EXPECT_EQ(k.State.BaseExt.view(), c.base);
        EXPECT_EQ(k.State.SfxSwitch.view(), c.sfx);
        EXPECT_EQ(k.State.PasswordMode, c.password);
    }
}

TEST(ConfigWriter, ThirtyLinesThatReadBackToTheSameSettings) {
    SettingsRecord s;
    s.AutoSave = true;
    s.ArchiveDir = "D:\\ARCHIV";
    s.Printer = "LPT2";
    s.Editor = "C:\\BIN\\EDIT.COM";
    s.Lister = "C:\\BIN\\LESS.EXE";
    s.Scanner = "SCAN.EXE";
    s.ScannerParams = "/ALL C:";
    // Directory and extension are both given so that the STARC= line shows the writer dropping
    // them.
    s.ArchiveName = "D:\\ARCHIV\\WOCHE.RAR";
    s.FileSpec = "*.TXT *.DOC";
    s.SourceDir = "C:\\TEXTE";
    s.SubdirSwitch = " -r";
    s.RarVariable = "-m3 -s";
    StateRecord st;
    // InstallSfxModule in the settings is left empty on purpose of the check below: the module in
    // the last line is taken from this switch.
    st.SfxSwitch = "-sfxIDOS.SFX";

    std::vector<std::string> lines = ConfigFileLines(s, st);
    // Ends the test on a wrong count, because the checks below index the lines up to 29.
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(
        Cp437ToUtf8(lines[0]), "           ┌" + [] {
            // The line character takes several bytes in UTF-8, so the string is built by appending
            // and not with the repeat constructor, which takes a single char.
            std::string r;
            for (int i = 0; i < 46; ++i) r += "─";
            return r;
        }() + "┐");
    EXPECT_EQ(Cp437ToUtf8(lines[1]), "           │  Standardkonfigurationsdatei für KOLLIX.EXE  │");
    EXPECT_EQ(lines[5], "AUTOMATISCHES SICHERN=JA");
    EXPECT_EQ(lines[19], "STARC=WOCHE");
    EXPECT_EQ(lines[25], "UNTERVERZEICHNISSE=EIN");
    EXPECT_EQ(lines[26], "Von RAR zu benutzende Umgebungsvariable \"RAR\":");
    EXPECT_EQ(lines[29], "INSTALL-SFX=IDOS.SFX");

    SettingsRecord back;
    StateRecord backState;
    ParseConfigLines(lines, back, backState);
    FinishConfigRead(back);
    EXPECT_TRUE(back.AutoSave);
    EXPECT_EQ(back.ArchiveDir.view(), s.ArchiveDir.view());
    EXPECT_EQ(back.Printer.view(), "LPT2");
    // The port was not set in s; it is worked out again from the printer's name on reading.
    EXPECT_EQ(back.PrinterPort, 1);
    EXPECT_EQ(back.Editor.view(), s.Editor.view());
    EXPECT_EQ(back.Lister.view(), s.Lister.view());
    EXPECT_EQ(back.Scanner.view(), s.Scanner.view());
    EXPECT_EQ(back.ScannerParams.view(), s.ScannerParams.view());
    // Only the base name is stored; the archive directory comes in front on reading.
    EXPECT_EQ(back.ArchiveName.view(), "D:\\ARCHIV\\WOCHE");
    EXPECT_EQ(back.FileSpec.view(), s.FileSpec.view());
    EXPECT_EQ(back.SourceDir.view(), s.SourceDir.view());
    EXPECT_EQ(back.SubdirSwitch.view(), " -r");
    EXPECT_EQ(back.RarVariable.view(), s.RarVariable.view());
    EXPECT_EQ(back.InstallSfxModule.view(), "IDOS.SFX");
    // One key restores two fields, the module name in the settings and the complete switch in the
    // state.
    EXPECT_EQ(backState.SfxSwitch.view(), "-sfxIDOS.SFX");

    // Written while sfx mode is off: no module, and the next start is not in sfx mode.
    st.SfxSwitch = "-sfx";
    s.AutoSave = false;
    s.SubdirSwitch.clear();
    lines = ConfigFileLines(s, st);
    EXPECT_EQ(lines[29], "INSTALL-SFX=");
    EXPECT_EQ(lines[5], "AUTOMATISCHES SICHERN=NEIN");
    EXPECT_EQ(lines[25], "UNTERVERZEICHNISSE=AUS");
    // A fresh state, so a switch left over from the first reading cannot hide the result.
    StateRecord next;
    // The settings in back still hold the first reading. Their AutoSave would stay true here,
    // since NEIN does not clear it, so only the state is checked.
    ParseConfigLines(lines, back, next);
    EXPECT_EQ(next.SfxSwitch.view(), "");
}

}  // namespace
}  // namespace kx
