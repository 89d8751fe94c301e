// Machine profile: defaults, every key, errors with file and line, lookup through the environment.
#include "platform/machine/profile.h"

#include <gtest/gtest.h>

#include "tests/dos/temp_tree.h"

namespace kx {
namespace {

using Kind = DriveSpec::Kind;

// The folder passed in only shows up in the path of the A: image; no profile text is read here.
// Each drive's kind is asserted before the fields that belong to it: hostDir and excluded for
// Host, imageKb and imagePath for Image, sameAs for SameAs. A wrong kind therefore ends the test
// instead of comparing fields that mean nothing for it.
TEST(MachineProfile, DefaultsGiveAWorkingPc) {
    MachineProfile p = DefaultMachineProfile("/state/kollix");
    EXPECT_EQ(p.dosMajor, 6);
    EXPECT_EQ(p.dosMinor, 22);
    EXPECT_EQ(p.video, VideoKind::Color);
    EXPECT_EQ(p.conventionalKb, 640);
    EXPECT_EQ(p.emsKb, 4096);
    EXPECT_EQ(p.xmsKb, 16384);
    EXPECT_EQ(p.bootDrive, 'C');
    EXPECT_FALSE(p.drivers.fourDos);
    ASSERT_EQ(p.Drive('C').kind, Kind::Host);
    EXPECT_EQ(p.Drive('C').hostDir, "/");
    EXPECT_EQ(p.Drive('C').excluded, (std::vector<HostPath>{"/proc", "/sys", "/dev", "/run"}));
    ASSERT_EQ(p.Drive('A').kind, Kind::Image);
    EXPECT_EQ(p.Drive('A').imageKb, 1440);
    EXPECT_EQ(p.Drive('A').imagePath, "/state/kollix/a.img");
    ASSERT_EQ(p.Drive('B').kind, Kind::SameAs);
    EXPECT_EQ(p.Drive('B').sameAs, 'A');
    EXPECT_EQ(p.Drive('D').kind, Kind::None);
    // Index 0 is drive A: and index 1 drive B:. B: is only another name for A: by default, so its
    // own type is 0, the same value that "none" gives.
    EXPECT_EQ(p.floppyTypesKb[0], 1440);
    EXPECT_EQ(p.floppyTypesKb[1], 0);
}

TEST(MachineProfile, ReadsEveryKey) {
    // The text mixes what the parser has to accept: a UTF-8 byte order mark, CRLF and LF line
    // ends, keys and sections in either case, both comment signs and quoted values. The literal
    // breaks off after \xBC because a hex escape takes in every hex digit that follows, and the c
    // of "che" is one.
    const char* text =
        "\xEF\xBB\xBF; a profile for the tests\n"
        "[PC]\r\n"
        "dos = 3.10\n"
        "Video = MONO   ; mode 7\n"
        "conventional_kb = 512\n"
        "ems_kb = 0\n"
        "xms_kb = 2048\n"
        "boot = d:\n"
        "clock = \"2024-05-01 12:30:00\"\n"
        "label_c = System\n"
        "env_size = 2048\n"
        "[drives]\n"
        "remote_E = yes\n"
        "D = data            # relative to the profile's folder\n"
        "E = ~/archive/\n"
        "A = image:720:/img/a.img\n"
        "B = image:1200:b.img\n"
        "F = A\n"
        "label_D = \"K\xC3\xBC"
        "che\"\n"
        "[env]\n"
        "tmparc = C:\\TMP\n"
        "PATH = C:\\DOS;C:\\BIN ; the semicolon without a blank stays\n"
        "NOTE = \"a ; b\"\n"
        "Gr\xC3\xBC\xC3\x9F = \xC3\xA4\n"
        "[drivers]\n"
        "4dos = yes\n"
        "srdisk = on\n"
        "cdrom = G\n"
        "[printers]\n"
        "LPT2 = paper\n"
        "lpt3 = offline\n"
        "LPT1_file = druck/lpt1.prn\n"
        "LPT3_command = ~/bin/drucke -T \"Mein Titel\" \"\"  ; comment\n"
        "[floppy]\n"
        "b = none\n";
    // Relative paths are resolved against the folder of the named profile, /etc/kx, and "~"
    // against the last argument. The file itself need not exist, as the text is handed over
    // directly.
    ProfileResult r = ParseMachineProfile(text, "/etc/kx/machine.ini", "/st", "/home/u");
    ASSERT_TRUE(r.ok()) << r.error;
    const MachineProfile& p = r.profile;
    EXPECT_EQ(p.sourceFile, "/etc/kx/machine.ini");
    EXPECT_EQ(p.dosMajor, 3);
    EXPECT_EQ(p.dosMinor, 10);
    EXPECT_EQ(p.video, VideoKind::Mono);
    EXPECT_EQ(p.conventionalKb, 512);
    EXPECT_EQ(p.envSizeBytes, 2048);
    // remote_E stands one line above D and two above E, so giving drive E: its folder later must
    // not reset the flag.
    EXPECT_TRUE(p.Drive('E').remote);
    EXPECT_FALSE(p.Drive('D').remote);
    EXPECT_EQ(p.emsKb, 0);
    EXPECT_EQ(p.xmsKb, 2048);
    // "d:" is accepted with its colon and in lower case. The drive is defined only further down in
    // [drives], so whether the boot drive exists can be judged only once the whole text is read.
    EXPECT_EQ(p.bootDrive, 'D');
    EXPECT_EQ(p.clock, "2024-05-01 12:30:00");
    // This label is set in [pc], not in [drives]; both sections take label keys, and labels are
    // stored in upper case.
    EXPECT_EQ(p.Drive('C').label, "SYSTEM");
    EXPECT_EQ(p.Drive('C').hostDir, "/");  // untouched default
    EXPECT_EQ(p.Drive('D').hostDir, "/etc/kx/data");
    EXPECT_EQ(p.Drive('D').line, 14);
    // The UTF-8 letter is upper-cased and turned into its one-byte DOS code page form, \x9A. The
    // literal is split again because C would be read as part of the escape.
    EXPECT_EQ(p.Drive('D').label,
              "K\x9A"
              "CHE");
    // The home folder replaces "~" and the trailing slash is dropped.
    EXPECT_EQ(p.Drive('E').hostDir, "/home/u/archive");
    EXPECT_EQ(p.Drive('A').imageKb, 720);
    EXPECT_EQ(p.Drive('B').imagePath, "/etc/kx/b.img");
    EXPECT_EQ(p.Drive('F').kind, Kind::SameAs);
    // Entries keep the order of the file, and the checks below rely on it by index. Names are
    // upper-cased while values keep their case.
    ASSERT_EQ(p.environment.size(), 4u);
    EXPECT_EQ(p.environment[0], std::make_pair(std::string("TMPARC"), std::string("C:\\TMP")));
    // A semicolon starts a comment only after a blank, so the one between the two folders stays in
    // the value. Inside quotes, as in the next entry, even a semicolon after a blank is kept.
    EXPECT_EQ(p.environment[1].second, "C:\\DOS;C:\\BIN");
    EXPECT_EQ(p.environment[2].second, "a ; b");
    // Names and values both change to the DOS code page. The name is upper-cased as well, but the
    // value keeps its small letter, \x84.
    EXPECT_EQ(p.environment[3], std::make_pair(std::string("GR\x9A\xE1"), std::string("\x84")));
    EXPECT_TRUE(p.drivers.fourDos);
    EXPECT_TRUE(p.drivers.srDisk);
    EXPECT_FALSE(p.drivers.ramDrive);
    EXPECT_EQ(p.drivers.cdRomDrive, 'G');
    // LPT1 got only an output file, so its state remains the default Ready. State and output are
    // separate settings: LPT3 is offline and still has its command.
    EXPECT_EQ(p.printers[0], PrinterState::Ready);
    EXPECT_EQ(p.printers[1], PrinterState::PaperOut);
    EXPECT_EQ(p.printers[2], PrinterState::Offline);
    EXPECT_EQ(p.printerOutputs[0].file, "/etc/kx/druck/lpt1.prn");
    EXPECT_FALSE(p.printerOutputs[1].Connected());
    // The command is split into program and arguments, not kept as one string. Quotes hold "Mein
    // Titel" together, "" gives an empty argument that must not vanish, "~" is expanded in the
    // program's path, and the comment at the end is cut off.
    EXPECT_EQ(p.printerOutputs[2].command,
              (std::vector<std::string>{"/home/u/bin/drucke", "-T", "Mein Titel", ""}));
    // The type normally follows the image, which would give 1200 for B:. The [floppy] line
    // overrides that, while the image path of B: stays set as checked above.
    EXPECT_EQ(p.floppyTypesKb[0], 720);  // from the image in A:
    EXPECT_EQ(p.floppyTypesKb[1], 0);    // set to none
}

// A single digit after the point counts as tens, as DOS numbers its versions: "3.3" is 3.30, not
// 3.03. Without a point the minor version is 0. The texts end without a line break, so the last
// line must be read without one too.
TEST(MachineProfile, DosVersionForms) {
    struct Case {
        const char* value;
        int major, minor;
    } cases[] = {{"6.22", 6, 22}, {"3.10", 3, 10}, {"3.3", 3, 30}, {"5.0", 5, 0}, {"7", 7, 0}};
    for (const Case& c : cases) {
        auto r = ParseMachineProfile(std::string("[pc]\ndos = ") + c.value, "m.ini");
        ASSERT_TRUE(r.ok()) << c.value << ": " << r.error;
        EXPECT_EQ(r.profile.dosMajor, c.major) << c.value;
        EXPECT_EQ(r.profile.dosMinor, c.minor) << c.value;
    }
}

// Where an error involves two lines, the table fixes which one is named. Taking A: away breaks B:,
// which by default refers to it, so the line of A is reported although B never appears in the
// text. With a file and a command for LPT2, the second of them is blamed. Keys are quoted in lower
// case, so QQ is reported as 'qq'.
TEST(MachineProfile, ErrorsNameFileAndLine) {
    struct Case {
        const char* text;
        // Only the start of the message is given, so the wording after it may change freely.
        const char* error;
    } cases[] = {
        {"[pc]\n\n[video]\n", "/p/m.ini:3: unknown section [video]"},
        {"[pc]\ncolour = 1\n", "/p/m.ini:2: unknown key 'colour' in [pc]"},
        {"dos = 6.22\n", "/p/m.ini:1: key 'dos' outside a section"},
        {"[pc]\ndos 6.22\n", "/p/m.ini:2: expected 'key = value', found 'dos 6.22'"},
        {"[pc\n", "/p/m.ini:1: malformed section header '[pc'"},
        {"[pc]\nems_kb = lots\n", "/p/m.ini:2: ems_kb must be a number from 0 to 32768"},
        {"[pc]\nconventional_kb = 0\n", "/p/m.ini:2: conventional_kb must be a number"},
        {"[pc]\ndos = six\n", "/p/m.ini:2: dos must be a version like 6.22"},
        {"[pc]\nvideo = cga\n", "/p/m.ini:2: video must be color or mono"},
        {"[pc]\nclock = 2024-13-01 00:00:00\n", "/p/m.ini:2: clock must be"},
        {"[pc]\nclock = \"2024-01-01\n", "/p/m.ini:2: missing closing quote"},
        {"[drives]\nA = image:1000:/a.img\n", "/p/m.ini:2: floppy image must be"},
        {"[drives]\nA = image:1440:\n", "/p/m.ini:2: floppy image of drive a has no"},
        {"[drives]\nQQ = /srv\n", "/p/m.ini:2: unknown key 'qq' in [drives]"},
        {"[drives]\nlabel_D = TWELVECHARSX\n", "/p/m.ini:2: volume label"},
        {"[drives]\nD = /srv\nE = Q\n", "/p/m.ini:3: drive E: names drive Q:"},
        {"[drives]\n\nA = none\n", "/p/m.ini:3: drive B: names drive A:"},
        {"[drives]\nC = none\n", "/p/m.ini:2: boot drive C: does not exist"},
        {"[printers]\nLPT4 = ready\n", "/p/m.ini:2: unknown key 'lpt4' in [printers]"},
        {"[printers]\nLPT1 = jammed\n", "/p/m.ini:2: lpt1 must be ready, offline"},
        {"[printers]\nLPT1_cmd = lp\n", "/p/m.ini:2: unknown key 'lpt1_cmd' in [printers]"},
        {"[printers]\nLPT2_file = a.prn\nLPT2_command = lp\n",
         "/p/m.ini:3: lpt2 has both a file and a command"},
        {"[printers]\nLPT1_command = lp -t \"offen\n", "/p/m.ini:2: lpt1_command has an unclosed"},
        {"[printers]\nLPT1_command = \"\"\n", "/p/m.ini:2: lpt1_command names no program"},
        {"[drivers]\n4dos = maybe\n", "/p/m.ini:2: 4dos must be yes or no"},
        {"[pc]\nenv_size = 100\n", "/p/m.ini:2: env_size must be 0 or a number"},
        {"[drives]\nremote_D = sometimes\n", "/p/m.ini:2: remote_d must be yes or no"},
        {"[floppy]\nC = 1440\n", "/p/m.ini:2: unknown key 'c' in [floppy]"},
        // Bytes that are no text are shown escaped, UTF-8 as it is.
        {"[pc]\nvideo = \xff\x1b[2Jgr\xc3\xbcn\n",
         "/p/m.ini:2: video must be color or mono, not '\\xFF\\x1B[2Jgrün'"},
        {"[drives]\nD = wide:\n", "/p/m.ini:2: drive D: has no folder"},
    };
    for (const Case& c : cases) {
        ProfileResult r = ParseMachineProfile(c.text, "/p/m.ini");
        // rfind with position 0 can match only at the very start, which makes it a prefix test. An
        // empty error gives npos and fails as well, so a text that is wrongly accepted is caught.
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << "profile:\n" << c.text << "gave: " << r.error;
        // Messages quote parts of the profile, yet each must stay on one line.
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
}

// Parsing succeeds although "gone" does not exist: the parser does not look at the disk for host
// folders. CheckMachineProfile does that in a separate step and takes the line from the drive's
// stored number, here 3 for E:.
TEST(MachineProfile, MissingHostDirectoryIsReportedAtItsLine) {
    test::TempTree tree;
    std::string text =
        "[drives]\nD = " + tree.Dir("d").string() + "\nE = " + (tree / "gone").string() + "\n";
    ProfileResult r = ParseMachineProfile(text, "/p/m.ini");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(CheckMachineProfile(r.profile), "/p/m.ini:3: drive E: host directory " +
                                                  (tree / "gone").string() + " does not exist");
    // The path now exists, but as a file. The same parsed profile is checked again, so the new
    // answer must come from the disk at the time of the call.
    tree.File("gone");
    EXPECT_NE(CheckMachineProfile(r.profile).find("is not a directory"), std::string::npos);
}

// The exclusions depend on the folder a drive shows. D: shows the whole root and gets all four,
// /srv contains none of them, and /run is one of the four itself but was chosen as the drive's
// root.
TEST(MachineProfile, PseudoFileSystemsStayOffEveryDrive) {
    auto r = ParseMachineProfile("[drives]\nD = /\nE = /srv\nF = /run\n", "m.ini");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.profile.Drive('D').excluded.size(), 4u);
    EXPECT_TRUE(r.profile.Drive('E').excluded.empty());
    EXPECT_TRUE(r.profile.Drive('F').excluded.empty());  // asked for explicitly
}

TEST(MachineProfile, ExampleFileDescribesTheDefaults) {
    std::string text = test::TempTree::Read(HostPath(KX_SOURCE_DIR) / "data/machine.example.ini");
    // Without text the comparisons below would say nothing about the example.
    ASSERT_FALSE(text.empty());
    ProfileResult r = ParseMachineProfile(text, "/p/machine.example.ini", "/st");
    ASSERT_TRUE(r.ok()) << r.error;
    // The state folder has to be the same one the parser got, or the image paths of A: would
    // differ.
    MachineProfile d = DefaultMachineProfile("/st");
    const MachineProfile& p = r.profile;
    EXPECT_EQ(p.dosMajor, d.dosMajor);
    EXPECT_EQ(p.dosMinor, d.dosMinor);
    EXPECT_EQ(p.conventionalKb, d.conventionalKb);
    EXPECT_EQ(p.emsKb, d.emsKb);
    EXPECT_EQ(p.xmsKb, d.xmsKb);
    EXPECT_EQ(p.Drive('C').hostDir, d.Drive('C').hostDir);
    EXPECT_EQ(p.Drive('C').excluded, d.Drive('C').excluded);
    EXPECT_EQ(p.Drive('A').imagePath, d.Drive('A').imagePath);
    EXPECT_EQ(p.Drive('B').kind, Kind::SameAs);
    EXPECT_EQ(p.floppyTypesKb, d.floppyTypesKb);
    EXPECT_EQ(p.envSizeBytes, d.envSizeBytes);
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        EXPECT_EQ(p.Drive(letter).remote, d.Drive(letter).remote) << letter;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(p.floppy[i].noDisk, d.floppy[i].noDisk);
        EXPECT_EQ(p.floppy[i].writeProtected, d.floppy[i].writeProtected);
        EXPECT_EQ(p.floppy[i].unformatted, d.floppy[i].unformatted);
        EXPECT_EQ(p.floppy[i].badSectors, d.floppy[i].badSectors);
        EXPECT_EQ(p.floppy[i].moreImages, d.floppy[i].moreImages);
    }
    EXPECT_TRUE(p.environment.empty());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.printers[i], d.printers[i]);
        EXPECT_FALSE(p.printerOutputs[i].Connected());
    }
    // The printer lines it shows as comments read as they say.
    for (const char* key : {"; LPT1_file", "; LPT2_command"})
        text.replace(text.find(key), 2, "");
    // The loop above removes the two characters "; " before each key and so activates those lines.
    // If the example no longer contained a key, find would give npos and replace would throw. The
    // home folder is passed this time because the path of the LPT1 file depends on it.
    ProfileResult printing = ParseMachineProfile(text, "/p/machine.example.ini", "/st", "/home/u");
    ASSERT_TRUE(printing.ok()) << printing.error;
    EXPECT_EQ(printing.profile.printerOutputs[0].file, "/home/u/druck.prn");
    EXPECT_EQ(printing.profile.printerOutputs[1].command,
              (std::vector<std::string>{"lp", "-d", "buero"}));
}

TEST(MachineProfile, FloppyDisksAndTheirFaults) {
    auto r = ParseMachineProfile(
        "[floppy]\nA_images = b.img /x/c.img\nA_disk = no\nb_protect = yes\n"
        "B_unformatted = on\nA_bad = 300-302 7, 301\n",
        "/p/m.ini");
    ASSERT_TRUE(r.ok()) << r.error;
    const FloppySettings& a = r.profile.floppy[0];
    EXPECT_EQ(a.moreImages, (std::vector<HostPath>{"/p/b.img", "/x/c.img"}));
    // The key asks whether there is a disk and the field whether there is none, so "no" sets it to
    // true.
    EXPECT_TRUE(a.noDisk);
    // Blanks and commas both separate entries, and 300-302 becomes three sectors. The result is
    // sorted and free of duplicates: 301 is given twice and listed once.
    EXPECT_EQ(a.badSectors, (std::vector<uint32_t>{7, 300, 301, 302}));
    EXPECT_TRUE(r.profile.floppy[1].writeProtected);
    EXPECT_TRUE(r.profile.floppy[1].unformatted);
    // Refused are a range that runs backwards, a word, a sector number that is too high, a value
    // other than yes or no, a drive that is no floppy drive, and an unknown setting.
    for (const char* bad : {"A_bad = 5-3\n", "A_bad = x\n", "A_bad = 6000\n",
                            "A_protect = maybe\n", "C_disk = no\n", "A_colour = red\n"}) {
        auto e = ParseMachineProfile(std::string("[floppy]\n") + bad, "/p/m.ini");
        EXPECT_FALSE(e.ok()) << bad;
        EXPECT_NE(e.error.find("m.ini:2:"), std::string::npos) << e.error;
    }
}

TEST(MachineProfile, LookupThroughTheEnvironment) {
    test::TempTree tree;
    // The variables are plain fields filled in here, so the result does not depend on the real
    // environment of whoever runs the tests. Each step below adds to the same object, which makes
    // their order matter.
    HostEnvironment env;
    env.home = tree.Dir("home").string();
    EXPECT_EQ(StateDirectory(env), tree / "home/.local/state/kollix");
    EXPECT_EQ(ProfileLocation(env), tree / "home/.config/kollix/machine.ini");
    // A relative path in this variable is passed over, and the folder below home is used as if it
    // were unset.
    env.xdgStateHome = "relative/ignored";
    EXPECT_EQ(StateDirectory(env), tree / "home/.local/state/kollix");
    env.xdgStateHome = (tree / "state").string();
    EXPECT_EQ(StateDirectory(env), tree / "state/kollix");

    // No file anywhere: the built-in PC, and nothing created on the way.
    ProfileResult none = LoadMachineProfile(env);
    ASSERT_TRUE(none.ok()) << none.error;
    EXPECT_TRUE(none.profile.sourceFile.empty());
    EXPECT_EQ(none.profile.Drive('A').imagePath, tree / "state/kollix/a.img");
    EXPECT_FALSE(std::filesystem::exists(tree / "state"));

    env.xdgConfigHome = (tree / "config").string();
    tree.File("config/kollix/machine.ini", "[pc]\ndos = 5.0\n");
    ProfileResult xdg = LoadMachineProfile(env);
    ASSERT_TRUE(xdg.ok()) << xdg.error;
    // The default is 6, so a 5 proves that the file was read.
    EXPECT_EQ(xdg.profile.dosMajor, 5);
    EXPECT_EQ(xdg.profile.sourceFile, (tree / "config/kollix/machine.ini").string());

    // KOLLIX_MACHINE wins, and a file it names must exist.
    env.kollixMachine = tree.File("own.ini", "[drives]\nD = nowhere\n").string();
    // Loading includes the check of the host folders, which parsing alone leaves out. "nowhere" is
    // resolved against the folder of own.ini, and the error shows that the valid file in the
    // config folder is not used instead.
    ProfileResult own = LoadMachineProfile(env);
    EXPECT_EQ(own.error, *env.kollixMachine + ":2: drive D: host directory " +
                             (tree / "nowhere").string() + " does not exist");
    env.kollixMachine = (tree / "missing.ini").string();
    ProfileResult missing = LoadMachineProfile(env);
    EXPECT_EQ(missing.error.rfind(*env.kollixMachine + ": cannot read", 0), 0u)
        << missing.error;

    // The parent folder "state" was absent in the check above, so both levels may have to be
    // created.
    EXPECT_TRUE(EnsureStateDirectory(tree / "state/kollix"));
    EXPECT_TRUE(std::filesystem::is_directory(tree / "state/kollix"));
}

}  // namespace
}  // namespace kx
