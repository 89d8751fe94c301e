// The built RAR.EXE with solid archives that change and solid volume sets: the files after a
// replaced or deleted one are packed anew, so that ours, unrar and 7-Zip read every file, and
// a set's files unpack with the state of the files before them, across volumes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "tests/rar/rar_program_util.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar::test {
namespace {

namespace fs = std::filesystem;

using Contents = std::map<std::string, std::string>;  // file name -> bytes

// Text whose later files are largely matches into the earlier ones (a part shared by all,
// a part of their own): a file copied unchanged after a change before it in its group would
// no longer unpack.
std::string Words(uint32_t seed, std::size_t count) {
    static const char* const vocabulary[] = {"Archiv", "Datei",    "Kollix",    "solide", "Gruppe",
                                             "packen", "Fenster",  "Zustand",   "neu",    "alt",
                                             "Band",   "Diskette", "Sicherung", "Wort",   "Zeile"};
    std::string text;
    uint32_t x = seed;
    for (std::size_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        text += vocabulary[(x >> 16) % 15];
        text += (i % 12 == 11) ? "\n" : " ";
    }
    return text;
}

std::string Text(const std::string& own, std::size_t ownWords) {
    static const std::string shared = Words(1, 4000);
    uint32_t seed = 7;
    for (char c : own) seed = seed * 31 + static_cast<uint8_t>(c);
    return shared + Words(seed, ownWords) + own + "\n";
}

const char* const Names[] = {"EINS.TXT", "ZWEI.TXT", "DREI.TXT", "VIER.TXT", "FUENF.TXT"};

Contents WriteSources(const RarPc& pc, int year) {
    Contents files;
    for (const char* name : Names) {
        files[name] = Text(std::string(name) + " " + std::to_string(year), 3000);
        pc.Write(std::string("SRC/") + name, files[name]);
        SetMtime(pc.Host(std::string("SRC/") + name), year, 1, 2, 3, 4, 6);
    }
    return files;
}

// Entries that RAR.EXE said it packed anew, in order.
std::vector<std::string> RepackedNames(const std::string& out) {
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string verb, name;
        if (words >> verb >> name && verb == "Repacking")
            names.push_back(name);
    }
    return names;
}

// Every file of `dir` (one level) and its bytes.
Contents FilesIn(const std::string& dir) {
    Contents found;
    for (const auto& entry : fs::directory_iterator(dir))
        found[entry.path().filename().string()] = kx::test::ReadFile(entry.path());
    return found;
}

// Ours tests and extracts `archive` (below C:) to exactly `expected`; so do unrar and 7-Zip
// where they are installed. `password` is given to every reader when not empty.
void ExpectEveryReaderFinds(const RarPc& pc, const std::string& archive, const Contents& expected,
                            const std::string& password = {}, const std::string& who = {}) {
    SCOPED_TRACE(who + " " + archive);
    const std::string p = password.empty() ? "" : " -p" + password;
    auto t = pc.Run(" t -c-" + p + " C:\\" + archive);
    EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
    static int round = 0;
    const std::string ours = "OURS" + std::to_string(++round);
    pc.MakeDir(ours);
    auto x = pc.Run(" x -y -c-" + p + " C:\\" + archive, ours);
    EXPECT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_EQ(FilesIn(pc.Host(ours)), expected) << "RAR.EXE";
    const std::string host = pc.Host(archive);
    if (std::string unrar = kx::test::FindTool("unrar"); !unrar.empty()) {
        const std::string out = pc.Host("UNRAR" + std::to_string(round));
        fs::create_directories(out);
        std::vector<std::string> args = {"x", "-y", password.empty() ? "-p-" : "-p" + password,
                                         host, out + "/"};
        auto r = kx::test::RunProgram(unrar, args, {{"TZ", "UTC"}});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(FilesIn(out), expected) << "unrar";
    }
    if (std::string sevenZip = kx::test::FindTool("7z"); !sevenZip.empty()) {
        const std::string out = pc.Host("7Z" + std::to_string(round));
        std::vector<std::string> args = {"x", "-y", "-o" + out, host};
        if (!password.empty())
            args.insert(args.begin() + 2, "-p" + password);
        auto r = kx::test::RunProgram(sevenZip, args, {{"TZ", "UTC"}});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(FilesIn(out), expected) << "7z";
    }
}

// The blocks of an archive's (or a volume's) bytes.
ArchiveInfo InfoOf(const std::string& archive) {
    const Bytes bytes(archive.begin(), archive.end());
    MemorySource source(bytes);
    ArchiveReader reader(source);
    EXPECT_EQ(reader.Open(), RarStatus::Ok);
    return reader.Info();
}

// Where the blocks of the first `count` entries end.
uint64_t EndOfEntries(const std::string& archive, std::size_t count) {
    const ArchiveInfo info = InfoOf(archive);
    EXPECT_GE(info.items.size(), count);
    return count == 0 || info.items.size() < count ? 0 : info.items[count - 1].groupEnd;
}

struct Change {
    const char* what;
    std::vector<std::string> rewritten;  // files given new contents (and a newer time) first
    const char* line;
    std::vector<std::string> deleted;
    std::vector<std::string> repacked;  // the files after the change in the group
    std::size_t copied;                 // leading entries that stay byte for byte
};

TEST(RarSolidChanges, FilesAfterAChangeInTheirGroupArePackedAnewAndEveryReaderFindsThemAll) {
    const Change changes[] = {
        {"u replaces a file in the middle",
         {"ZWEI.TXT"},
         " u -y C:\\S.RAR *.TXT",
         {},
         {"DREI.TXT", "VIER.TXT", "FUENF.TXT"},
         1},
        {"f freshens two files",
         {"ZWEI.TXT", "VIER.TXT"},
         " f -y C:\\S.RAR",
         {},
         {"DREI.TXT", "FUENF.TXT"},
         1},
        {"a replaces the group's first file",
         {"EINS.TXT"},
         " a -y C:\\S.RAR EINS.TXT",
         {},
         {"ZWEI.TXT", "DREI.TXT", "VIER.TXT", "FUENF.TXT"},
         0},
        {"m moves a file in", {"VIER.TXT"}, " m -y C:\\S.RAR VIER.TXT", {}, {"FUENF.TXT"}, 3},
        {"d deletes a file in the middle",
         {},
         " d -y C:\\S.RAR DREI.TXT",
         {"DREI.TXT"},
         {"VIER.TXT", "FUENF.TXT"},
         2},
        {"d deletes the first file",
         {},
         " d -y C:\\S.RAR EINS.TXT",
         {"EINS.TXT"},
         {"ZWEI.TXT", "DREI.TXT", "VIER.TXT", "FUENF.TXT"},
         0},
        {"d deletes the last file", {}, " d -y C:\\S.RAR FUENF.TXT", {"FUENF.TXT"}, {}, 4},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        RarPc pc;
        Contents expected = WriteSources(pc, 2020);
        auto a =
            pc.Run(" a -s+ -m3 -y C:\\S.RAR EINS.TXT ZWEI.TXT DREI.TXT VIER.TXT FUENF.TXT", "SRC");
        ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
        const std::string before = pc.Read("S.RAR");
        for (const std::string& name : c.rewritten) {
            expected[name] = Text(name + " geändert", 2000);
            pc.Write("SRC/" + name, expected[name]);
            SetMtime(pc.Host("SRC/" + name), 2021, 5, 6, 7, 8, 10);
        }
        for (const std::string& name : c.deleted) expected.erase(name);
        auto change = pc.Run(c.line, "SRC");
        ASSERT_EQ(change.exitCode, 0) << change.out << change.err;
        EXPECT_EQ(RepackedNames(change.out), c.repacked) << change.out;
        const std::string after = pc.Read("S.RAR");
        const uint64_t kept = EndOfEntries(before, c.copied);
        EXPECT_EQ(after.substr(0, kept), before.substr(0, kept));
        ExpectEveryReaderFinds(pc, "S.RAR", expected);
    }
}

// A change at the end of one group followed by a group copied unchanged: a file added after
// that group starts its own, as the coder state of the copied group is not the packer's.
TEST(RarSolidChanges, FilesAddedBehindACopiedGroupStartAGroupOfTheirOwn) {
    RarPc pc;
    Contents expected = WriteSources(pc, 2020);
    ASSERT_EQ(pc.Run(" a -s+ -m3 -y C:\\S.RAR EINS.TXT ZWEI.TXT", "SRC").exitCode, 0);
    ASSERT_EQ(pc.Run(" a -s+ -m3 -y C:\\S.RAR DREI.TXT VIER.TXT", "SRC").exitCode, 0);
    expected["ZWEI.TXT"] = Text("ZWEI neu", 2500);
    pc.Write("SRC/ZWEI.TXT", expected["ZWEI.TXT"]);
    auto a = pc.Run(" a -s+ -m3 -y C:\\S.RAR ZWEI.TXT FUENF.TXT", "SRC");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    EXPECT_TRUE(RepackedNames(a.out).empty()) << a.out;
    ExpectEveryReaderFinds(pc, "S.RAR", expected);
}

// A RAR-made solid archive of encrypted files: the files after a deleted one can be packed
// anew only with the password; without it, or with a wrong one, nothing changes.
TEST(RarSolidChanges, EncryptedGroupsChangeOnlyWithTheirPassword) {
    RarPc pc;
    const std::string fixture = kx::test::ReadFile(
        std::string(KX_SOURCE_DIR) + "/tests/rar/real/test_read_format_rar4_solid_encrypted.rar");
    ASSERT_FALSE(fixture.empty());
    pc.Write("E.RAR", fixture);
    pc.MakeDir("ORIG");
    ASSERT_EQ(pc.Run(" x -y -ppassword C:\\E.RAR", "ORIG").exitCode, 0);
    Contents expected = FilesIn(pc.Host("ORIG"));
    ASSERT_EQ(expected.size(), 4u);

    for (const char* password : {"", " -pfalsch"}) {
        SCOPED_TRACE(password);
        auto d = pc.Run(std::string(" d -y") + password + " C:\\E.RAR B.TXT");
        EXPECT_EQ(d.exitCode, 3) << d.out << d.err;
        EXPECT_NE(d.err.find(*password ? "wrong password" : "-p"), std::string::npos) << d.err;
        EXPECT_EQ(pc.Read("E.RAR"), fixture);
    }
    auto d = pc.Run(" d -y -ppassword C:\\E.RAR B.TXT");
    ASSERT_EQ(d.exitCode, 0) << d.out << d.err;
    EXPECT_EQ(RepackedNames(d.out), (std::vector<std::string>{"c.txt", "d.txt"})) << d.out;
    expected.erase("b.txt");
    ExpectEveryReaderFinds(pc, "E.RAR", expected, "password");
    // The files packed anew are encrypted again: without the password they do not unpack.
    EXPECT_NE(pc.Run(" t C:\\E.RAR").exitCode, 0);
}

// Damaged data behind the change: the command fails and the archive stays as it was.
TEST(RarSolidChanges, DataThatCannotBeUnpackedLeavesTheArchiveUnchanged) {
    RarPc pc;
    WriteSources(pc, 2020);
    ASSERT_EQ(pc.Run(" a -s+ -m3 -y C:\\S.RAR EINS.TXT ZWEI.TXT DREI.TXT", "SRC").exitCode, 0);
    std::string archive = pc.Read("S.RAR");
    const ArchiveInfo info = InfoOf(archive);
    ASSERT_EQ(info.items.size(), 3u);
    const ArchiveItem& last = info.items.back();
    archive[last.block.DataOffset() + last.header.packSize / 2] ^= 0x55;
    pc.Write("S.RAR", archive);
    const Contents before = FilesIn(pc.Host(""));
    auto d = pc.Run(" d -y C:\\S.RAR EINS.TXT");
    EXPECT_EQ(d.exitCode, 3) << d.out << d.err;
    EXPECT_NE(d.err.find("DREI.TXT"), std::string::npos) << d.err;
    EXPECT_NE(d.err.find("unchanged"), std::string::npos) << d.err;
    // The archive as it was, and no temporary file beside it.
    EXPECT_EQ(FilesIn(pc.Host("")), before);
}

// A solid set: files unpack with the state of the files before them, also a file that
// begins in one volume and ends in another, and a single file asked for from a later volume.
TEST(RarSolidVolumes, EveryFileOfASolidSetUnpacksWithItsGroupsState) {
    RarPc pc;
    const Contents expected = WriteSources(pc, 2020);
    // Lower case: 7-Zip looks for the next volumes in lower case.
    auto a = pc.Run(" a -s+ -m3 -v4 -y C:\\satz.rar EINS.TXT ZWEI.TXT DREI.TXT VIER.TXT FUENF.TXT",
                    "SRC");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    ASSERT_TRUE(pc.Exists("satz.r01")) << a.out;
    // A later volume begins with the rest of a file that goes on from the group's state.
    bool continuedSolid = false;
    for (const char* volume : {"satz.r00", "satz.r01", "satz.r02", "satz.r03"}) {
        if (!pc.Exists(volume))
            break;
        const ArchiveInfo info = InfoOf(pc.Read(volume));
        ASSERT_FALSE(info.items.empty());
        const uint16_t flags = info.items.front().header.flags;
        continuedSolid |= (flags & FileFlag::SplitBefore) && (flags & FileFlag::Solid);
    }
    EXPECT_TRUE(continuedSolid);
    ExpectEveryReaderFinds(pc, "satz.rar", expected);

    pc.MakeDir("ONE");
    auto x = pc.Run(" x -y C:\\satz.rar VIER.TXT", "ONE");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_EQ(FilesIn(pc.Host("ONE")), (Contents{{"VIER.TXT", expected.at("VIER.TXT")}}));

    // A set is made anew, not changed: its files and their state go on in the other volumes.
    std::string first = pc.Read("satz.rar");
    for (const char* line : {" d -y C:\\satz.rar EINS.TXT", " a -y C:\\satz.rar ZWEI.TXT"}) {
        auto change = pc.Run(line, "SRC");
        EXPECT_EQ(change.exitCode, 9) << line << change.out << change.err;
        EXPECT_EQ(pc.Read("satz.rar"), first) << line;
    }

    // Damage in the group's first file: the files that go on from it say why they fail.
    const ArchiveItem item = InfoOf(first).items.front();
    first[item.block.DataOffset() + item.header.packSize / 2] ^= 0x55;
    pc.Write("satz.rar", first);
    auto t = pc.Run(" t -c- C:\\satz.rar");
    EXPECT_EQ(t.exitCode, 3) << t.out << t.err;
    EXPECT_NE(t.err.find("FUENF.TXT: cannot be unpacked, an earlier file of its solid group"),
              std::string::npos)
        << t.err;
}

// A Unix-host archive of RAR itself keeps '\' between components: extraction makes the
// folder, as unrar and 7-Zip do.
TEST(RarRealNames, BackslashesOfUnixArchivesSeparateComponents) {
    RarPc pc;
    pc.Write("BEST.RAR",
             kx::test::ReadFile(std::string(KX_SOURCE_DIR) +
                                "/tests/rar/real/test_read_format_rar_compress_best.rar"));
    pc.MakeDir("OUT");
    auto x = pc.Run(" x -y C:\\BEST.RAR", "OUT");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_TRUE(fs::is_directory(pc.Host("OUT/testdir")));
    EXPECT_TRUE(fs::is_regular_file(pc.Host("OUT/testdir/test.txt")));
    EXPECT_FALSE(fs::exists(fs::path(pc.Host("OUT")) / "testdir\\test.txt"));
    if (std::string unrar = kx::test::FindTool("unrar"); !unrar.empty()) {
        const std::string out = pc.Host("UNRAR");
        fs::create_directories(out);
        ASSERT_EQ(
            kx::test::RunProgram(unrar, {"x", "-y", pc.Host("BEST.RAR"), out + "/"}, {}).exitCode,
            0);
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            const fs::path ours = pc.Host("OUT") / entry.path().lexically_relative(out);
            EXPECT_EQ(fs::symlink_status(ours).type(), entry.symlink_status().type()) << ours;
            if (entry.symlink_status().type() == fs::file_type::regular) {
                EXPECT_EQ(kx::test::ReadFile(ours), kx::test::ReadFile(entry.path())) << ours;
            }
        }
    }
}

}  // namespace
}  // namespace kx::rar::test
