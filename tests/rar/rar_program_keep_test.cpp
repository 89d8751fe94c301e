// The built RAR.EXE keeps every file it is given: case twins, updates across letter case,
// large directories, deep trees, links, modes and times, and what it does not understand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/rar/rar_program_util.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar::test {
namespace {

namespace fs = std::filesystem;

// Built from the range, so zero bytes inside the block are kept, and whole blocks can be searched
// for with find.
std::string AsString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// One block: header fields after the seven common bytes, then its data area; the CRC covers
// the first `crcSpan` bytes of the header (all of it when 0).
Bytes MakeBlock(uint8_t type, uint16_t flags, const Bytes& fields, const Bytes& data,
                std::size_t crcSpan = 0) {
    // The first two bytes hold the place of the CRC, which can only be computed once the flags,
    // size and fields are in.
    Bytes b = {0, 0, type};
    Put16(b, flags);
    // The size field counts the header alone, without the data area. It has 16 bits, so fields may
    // have at most 65528 bytes.
    Put16(b, static_cast<uint16_t>(7 + fields.size()));
    b.insert(b.end(), fields.begin(), fields.end());
    // Taken before the data is appended, so the data is not part of the sum. A shorter span is
    // needed for a main header with an embedded comment, whose CRC ends before that comment.
    const uint16_t crc = HeaderCrc(crcSpan ? ByteView(b).first(crcSpan) : ByteView(b));
    b[0] = static_cast<uint8_t>(crc);
    b[1] = static_cast<uint8_t>(crc >> 8);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// What an archive of RAR 2.x and 3.x holds beside its files: a comment embedded in the main
// header, a recovery record, an old protect block and a block of a kind no reader knows.
struct ForeignArchive {
    // The blocks are kept one by one beside the whole archive in bytes, so that a test can look
    // for each of them byte for byte after a rewrite.
    Bytes main, rr, protect, unknown, bytes;
};

ForeignArchive MakeForeignArchive() {
    ForeignArchive a;
    const Bytes text = ToBytes("Alter Kommentar");
    Bytes comment = {0, 0, BlockOldComment, 0, 0};
    // 13 is the fixed part of the comment block: seven common bytes, two for the text length, one
    // each for version and method, two for the checksum. With the 15 characters of the text the
    // size field becomes 28.
    Put16(comment, static_cast<uint16_t>(13 + text.size()));
    Put16(comment, static_cast<uint16_t>(text.size()));
    comment.push_back(15);
    comment.push_back(MethodStored);
    // This block has room for only the lower 16 bits of the CRC32.
    Put16(comment, static_cast<uint16_t>(Crc32(text) & 0xFFFF));
    comment.insert(comment.end(), text.begin(), text.end());
    // Six zero bytes complete the 13 of a plain main header, so the embedded comment starts right
    // where that header would otherwise end. The size written by MakeBlock includes the comment:
    // 13 + 28 = 41.
    Bytes mainFields(6, 0);
    mainFields.insert(mainFields.end(), comment.begin(), comment.end());
    a.main = MakeBlock(BlockMain, MainFlag::OldComment | MainFlag::Recovery, mainFields, {},
                       MainHeadSize);
    // The recovery record has the layout of a file header, with another type and the name RR. Its
    // 512 bytes are stored, so both sizes are the same and the checksum is taken directly from
    // them.
    FileHeader rr;
    rr.type = BlockNewSub;
    rr.rawName = ToBytes("RR");
    const Bytes parity = Pattern(512, 7);
    rr.packSize = rr.unpSize = parity.size();
    rr.fileCrc = Crc32(parity);
    a.rr = EncodeFileHeader(rr);
    a.rr.insert(a.rr.end(), parity.begin(), parity.end());
    Bytes protectFields;
    // With HasData set, the first four bytes after the common ones give the length of the data
    // area. This must equal the 16 bytes passed to MakeBlock below, or a reader would look for the
    // next block in the wrong place.
    Put32(protectFields, 16);
    protectFields.push_back(1);
    Put16(protectFields, 1);
    Put32(protectFields, 2);
    const Bytes mark = ToBytes("Protect!");
    protectFields.insert(protectFields.end(), mark.begin(), mark.end());
    a.protect = MakeBlock(BlockOldRecovery, BlockFlag::HasData, protectFields, Pattern(16, 3));
    Bytes unknownFields;
    // The length of "fremd". Size and data length are all a reader needs to step over a block
    // whose type it does not know.
    Put32(unknownFields, 5);
    a.unknown = MakeBlock(0x7C, BlockFlag::HasData, unknownFields, ToBytes("fremd"));
    Bytes plain = BuildArchive({{"ALT.TXT", ToBytes("alt"), false, DosTime(2001, 2, 3, 4, 5, 6),
                                 DosAttr::Archive, {}}});
    // The sample's own marker, main header and end block are swapped for the old ones.
    Bytes file(plain.begin() + 7 + MainHeadSize, plain.end() - EndHeadSize);
    a.bytes.assign(Signature.begin(), Signature.end());
    // The order matters: the unknown block stands directly behind the file, since the test expects
    // it to share that file's fate, while the recovery blocks follow on their own.
    for (const Bytes* part : {&a.main, &file, &a.unknown, &a.rr, &a.protect})
        a.bytes.insert(a.bytes.end(), part->begin(), part->end());
    const Bytes end = EncodeEndHeader(EndHeader{});
    a.bytes.insert(a.bytes.end(), end.begin(), end.end());
    return a;
}

TEST(RarKeeps, UpdateAcrossLetterCaseReplacesTheEntry) {
    RarPc pc;
    pc.Write("SRC/PLAIN.TXT", "alt");
    ASSERT_EQ(pc.Run(" a C:\\ONE.RAR PLAIN.TXT", "SRC").exitCode, 0);
    fs::remove(pc.Host("SRC/PLAIN.TXT"));
    pc.Write("SRC/plain.txt", "neuer Inhalt");
    // A date far ahead makes the file newer than the stored entry, which the u and f commands need
    // before they replace anything.
    SetMtime(pc.Host("SRC/plain.txt"), 2030, 1, 1, 0, 0, 0);
    // The commands work on the same archive one after another. From the second on, the entry
    // already has the new content, and the count must still stay at one.
    for (const char* command : {" u", " f", " a"}) {
        auto r = pc.Run(std::string(command) + " C:\\ONE.RAR plain.txt", "SRC");
        EXPECT_EQ(r.exitCode, 0) << command << r.out << r.err;
        EXPECT_FALSE(pc.Exists("rar000000")) << command;
        auto list = ParseRarList(pc.Run(" l -c- -std C:\\ONE.RAR").out);
        ASSERT_EQ(list.size(), 1u) << command;
        // "neuer Inhalt" has 12 characters and the old content 3, so the size tells which version
        // is in the archive.
        EXPECT_EQ(list[0].origSize, 12) << command;
    }
    // Looks for leftover working files, whose names begin with a small "rar". ONE.RAR does not
    // match, as the comparison minds letter case.
    for (const auto& e : fs::directory_iterator(pc.Host("")))
        EXPECT_EQ(e.path().filename().string().rfind("rar", 0), std::string::npos) << e.path();
}

TEST(RarKeeps, NamesThatDifferOnlyInCaseAreAllStoredAndRestored) {
    RarPc pc;
    // To DOS these would be one and the same name. Each file contains its own name, so a swapped
    // or overwritten twin shows up in the comparison below.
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
    // Three and not six: each twin has to find its own entry by exact spelling, although the test
    // above lets a differently spelled file replace an entry when it has no such rival.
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
    // One more than the files, because the directory D gets an entry of its own.
    EXPECT_EQ(ParseRarList(l.out).size(), static_cast<std::size_t>(Files + 1));
    // The walk once held a copy of the directory's whole listing per entry (gigabytes here).
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    // On Linux ru_maxrss is in KB, so the limit is 400 MiB. It is the peak of the largest child
    // waited for so far, which includes children of tests run earlier in the same process.
    EXPECT_LT(usage.ru_maxrss, 400 * 1024) << "peak KB of a child";
}

TEST(RarKeeps, RewritesCopyWhatTheyDoNotInterpret) {
    const ForeignArchive foreign = MakeForeignArchive();
    // Adding, locking and deleting each rewrite the archive. Each command gets a fresh copy,
    // because a locked archive would refuse the next change.
    for (const char* command : {" a C:\\A.RAR NEU.TXT", " k C:\\A.RAR", " d C:\\A.RAR ALT.TXT"}) {
        RarPc pc;
        pc.Write("A.RAR", AsString(foreign.bytes));
        pc.Write("NEU.TXT", "neu");
        auto r = pc.Run(command);
        ASSERT_EQ(r.exitCode, 0) << command << r.out << r.err;
        const std::string after = pc.Read("A.RAR");
        // The search below leaves out the first five bytes, which are the CRC, the type and the
        // flags. It still covers the size field and the whole embedded comment.
        const std::string main = AsString(foreign.main);
        // The main header keeps its embedded comment; only flags and CRC may change.
        EXPECT_NE(after.find(main.substr(5)), std::string::npos) << command;
        // Offset 10 is the flag field of the main header: seven bytes of marker, then two of CRC
        // and one of type.
        EXPECT_TRUE(Get16(reinterpret_cast<const uint8_t*>(after.data()) + 10) &
                    MainFlag::Recovery)
            << command;
        EXPECT_NE(after.find(AsString(foreign.rr)), std::string::npos) << command;
        EXPECT_NE(after.find(AsString(foreign.protect)), std::string::npos) << command;
        // The unknown block goes with the file it follows.
        EXPECT_EQ(after.find(AsString(foreign.unknown)) != std::string::npos,
                  std::string(command).find(" d ") == std::string::npos)
            << command;
        auto l = pc.Run(" l C:\\A.RAR");
        EXPECT_NE(l.out.find("Alter Kommentar"), std::string::npos) << command << l.out;
    }
}

TEST(RarKeeps, PackedCommentOfARealArchiveSurvivesUpdates) {
    const std::string real =
        kx::test::ReadFile(std::string(KX_SOURCE_DIR) + "/tests/rar/real/test_read_format_rar_subblock.rar");
    ASSERT_FALSE(real.empty());
    // The CMT service block right after the 13-byte main header, packed (method 0x33).
    const std::size_t cmtAt = 7 + MainHeadSize;
    const auto* p = reinterpret_cast<const uint8_t*>(real.data()) + cmtAt;
    // These two checks confirm the layout that the offsets below depend on. If the sample had
    // another block here, the search would compare the wrong bytes.
    ASSERT_EQ(p[2], BlockNewSub);
    ASSERT_EQ(p[25], 0x33);
    // The whole block is its header size, 16 bits at offset 5, plus its packed data size, 32 bits
    // at offset 7. Searching for it as one piece shows that the comment was copied and not packed
    // anew.
    const std::string cmt = real.substr(cmtAt, Get16(p + 5) + Get32(p + 7));
    const std::string unrar = kx::test::FindTool("unrar");
    for (const char* command : {" a C:\\S.RAR NEU.TXT", " k C:\\S.RAR"}) {
        RarPc pc;
        pc.Write("S.RAR", real);
        pc.Write("NEU.TXT", "neu");
        auto r = pc.Run(command);
        ASSERT_EQ(r.exitCode, 0) << command << r.out << r.err;
        EXPECT_NE(pc.Read("S.RAR").find(cmt), std::string::npos) << command;
        if (unrar.empty())
            continue;
        // unrar can show this text only if it manages to unpack the comment, so the block is still
        // usable and not merely present.
        auto shown = kx::test::RunProgram(unrar, {"l", pc.Host("S.RAR")}, {});
        EXPECT_NE(shown.out.find("test rar with archive comment"), std::string::npos)
            << shown.out;
    }
}

TEST(RarKeeps, TreesDeeperThanDosPathsReachAreStoredAndRestored) {
    RarPc pc;
    // Ten directories deep and 74 characters long relative to WORK, and "Important.java" is no 8.3
    // name either. The short file beside it makes sure that shallow entries of the same tree are
    // not lost.
    const std::string deep =
        "src/main/java/org/example/project/module/impl/internal/deep/Important.java";
    pc.Write("WORK/" + deep, "class Important {}");
    pc.Write("WORK/src/Kurz.txt", "kurz");
    auto a = pc.Run(" a -r C:\\J.RAR src", "WORK");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    pc.MakeDir("OUT");
    auto x = pc.Run(" x C:\\J.RAR", "OUT");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_EQ(pc.Read("OUT/" + deep), "class Important {}");
    EXPECT_EQ(pc.Read("OUT/src/Kurz.txt"), "kurz");
}

TEST(RarKeeps, LinksAreStoredAsLinksAndRestoredOnlyInsideTheTarget) {
    RarPc pc;
    pc.Write("DRAUSSEN/geheim.txt", "streng geheimer Inhalt");
    pc.Write("WORK/src/a/datei.txt", "drinnen");
    // Four links: an absolute one to a file and one to a directory outside, a relative one that
    // stays within the tree, and a relative one that climbs out of it.
    fs::create_symlink(pc.Host("DRAUSSEN/geheim.txt"), pc.Host("WORK/src/nach-aussen"));
    fs::create_directory_symlink(pc.Host("DRAUSSEN"), pc.Host("WORK/src/ordner-aussen"));
    // The target contains ".." and still ends inside src, so the mere presence of ".." must not be
    // a reason to refuse a link.
    fs::create_symlink("../a/datei.txt", pc.Host("WORK/src/a/selbst"));
    // Seen from WORK/src/a, the three steps up lead to src, WORK and the drive's root. From
    // OUT/src/a they leave OUT in the same way.
    fs::create_symlink("../../../DRAUSSEN", pc.Host("WORK/src/a/hinauf"));
    auto a = pc.Run(" a -r C:\\L.RAR src", "WORK");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    // Nothing the links point to outside went into the archive.
    EXPECT_EQ(pc.Read("L.RAR").find("streng geheimer Inhalt"), std::string::npos);
    // Two directories, one file and the four links. Had a link to a directory been walked into,
    // there would be more.
    EXPECT_EQ(ParseRarList(pc.Run(" l -c- -std C:\\L.RAR").out).size(), 7u);
    pc.MakeDir("OUT");
    auto x = pc.Run(" x C:\\L.RAR", "OUT");
    // Code 1 instead of 0, because three links were left out while the rest was still extracted.
    EXPECT_EQ(x.exitCode, 1) << x.out << x.err;
    EXPECT_TRUE(fs::is_symlink(pc.Host("OUT/src/a/selbst")));
    EXPECT_EQ(fs::read_symlink(pc.Host("OUT/src/a/selbst")), "../a/datei.txt");
    // Reading through the restored link reaches the restored file, so its relative target fits the
    // new place too.
    EXPECT_EQ(pc.Read("OUT/src/a/selbst"), "drinnen");
    for (const char* out : {"OUT/src/nach-aussen", "OUT/src/ordner-aussen", "OUT/src/a/hinauf"})
        EXPECT_FALSE(pc.Exists(out)) << out;
    EXPECT_NE(x.err.find("leads out of the target"), std::string::npos) << x.err;
}

// Peers read a link's target from the data as it lies in the archive, so it must lie there
// unpacked, also between packed files of a solid archive.
TEST(RarKeeps, PeersRestoreLinksWithTheirTargets) {
    const std::string unrar = kx::test::FindTool("unrar");
    const std::string sevenZip = kx::test::FindTool("7z");
    if (unrar.empty() || sevenZip.empty())
        GTEST_SKIP() << "unrar or 7z not installed";
    RarPc pc;
    std::string numbers;
    for (int i = 0; i < 20000; ++i)
        numbers += std::to_string(i) + "\n";
    // The names sort with the link between the two texts. c2.txt repeats a1.txt, so in the solid
    // run its matches can reach back to data from before the link, and an unpacked entry in
    // between must not disturb that.
    pc.Write("WORK/s/a1.txt", numbers);
    fs::create_symlink("a1.txt", pc.Host("WORK/s/b_link"));
    pc.Write("WORK/s/c2.txt", numbers + numbers);
    for (const char* solid : {"", " -s"}) {
        SCOPED_TRACE(solid);
        // Without this the second round would update the first archive instead of creating a solid
        // one. In the first round there is nothing to remove, which is no error.
        fs::remove(pc.Host("L.RAR"));
        auto a = pc.Run(std::string(" a -r -m5") + solid + " C:\\L.RAR s", "WORK");
        ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
        const std::string out = pc.Host(std::string("UNRAR") + solid);
        fs::create_directories(out);
        auto x = kx::test::RunProgram(unrar, {"x", "-y", pc.Host("L.RAR"), out + "/"}, {});
        EXPECT_EQ(x.exitCode, 0) << x.out;
        EXPECT_EQ(fs::read_symlink(out + "/s/b_link"), "a1.txt");
        // 7z decodes the complete archive here, so it would notice if the link had upset the
        // packed file behind it.
        auto t = kx::test::RunProgram(sevenZip, {"t", pc.Host("L.RAR")}, {});
        EXPECT_EQ(t.exitCode, 0) << t.out;
    }
}

TEST(RarKeeps, ModesTimesAndNameBytesComeBackAsTheyWere) {
    RarPc pc;
    // The literal is split because a hex escape takes as many hex digits as follow: "\xDFe" would
    // be read as one single escape.
    const std::string latin1 = std::string("gr\xF6\xDF") + "e.txt";  // no valid UTF-8
    pc.Write("WORK/t/run.sh", "#!/bin/sh\n");
    fs::permissions(pc.Host("WORK/t/run.sh"), fs::perms(0750));
    // On the host this is one file name with a backslash in it, not a directory.
    pc.Write("WORK/t/back\\slash.txt", "b");
    pc.Write("WORK/t/" + latin1, "l");
    pc.Write("WORK/t/sub/x.txt", "x");
    // An odd second with a fraction, for a file and for a directory.
    const timespec odd[2] = {{0, UTIME_OMIT}, {1588673473, 123456700}};
    ::utimensat(AT_FDCWD, pc.Host("WORK/t/run.sh").c_str(), odd, 0);
    // Must come after x.txt is written, since creating a file in sub changes the directory's time.
    // The second is odd, which a plain DOS time, counting in steps of two, cannot hold. UTIME_OMIT
    // leaves the access time alone.
    const timespec dirTime[2] = {{0, UTIME_OMIT}, {1546300801, 0}};
    ::utimensat(AT_FDCWD, pc.Host("WORK/t/sub").c_str(), dirTime, 0);
    auto a = pc.Run(" a -r C:\\M.RAR t", "WORK");
    ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
    pc.MakeDir("OUT");
    auto x = pc.Run(" x C:\\M.RAR", "OUT");
    ASSERT_EQ(x.exitCode, 0) << x.out << x.err;
    struct stat st;
    ASSERT_EQ(::stat(pc.Host("OUT/t/run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1588673473);
    // The fraction is a multiple of 100 ns, the finest step RAR's extended time can hold, so it
    // has to come back exactly.
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
    ASSERT_EQ(::stat(pc.Host("OUT/t/sub").c_str(), &st), 0);
    // On extraction, too, the directory's time has to be set after its files are in place, or
    // writing them would replace it with the current time.
    EXPECT_EQ(st.st_mtim.tv_sec, 1546300801);
    // RAR keeps '\\' between components on every host; unrar and 7-Zip split there too.
    EXPECT_EQ(pc.Read("OUT/t/back/slash.txt"), "b");
    EXPECT_EQ(pc.Read("OUT/t/" + latin1), "l");
}

TEST(RarKeeps, NamesWithControlCharactersNeverReachTheTerminalRaw) {
    RarPc pc;
    // Printed raw, this would erase the line, return to its start and show "fake.txt  OK" in place
    // of the real name, then ring the bell and begin a new line.
    const std::string evil = "x\x1b[2K\rfake.txt  OK\x07\r\n.txt";
    // The archive is built in memory, so the name reaches the program exactly as given, without a
    // file of that name on the host.
    Bytes bytes = BuildArchive({{evil, ToBytes("boese"), false, DosTime(2000, 1, 1, 0, 0, 0),
                                 DosAttr::Archive, {}}});
    pc.Write("E.RAR", AsString(bytes));
    pc.MakeDir("OUT");
    for (const char* command : {" t C:\\E.RAR", " l C:\\E.RAR", " v C:\\E.RAR",
                                " l -std C:\\E.RAR", " x C:\\E.RAR"}) {
        auto r = pc.Run(command, "OUT");
        const std::string all = r.out + r.err;
        for (char c : {'\x1b', '\x07', '\r'}) {
            // CR only as part of a line end.
            for (std::size_t at = all.find(c); at != std::string::npos; at = all.find(c, at + 1)) {
                // For escape and bell the first half is false, so a single occurrence fails. A
                // carriage return passes only when a line feed follows it directly.
                EXPECT_TRUE(c == '\r' && all.compare(at, 2, "\r\n") == 0)
                    << command << " " << static_cast<int>(c) << "\n" << all;
            }
        }
        // Catches the case where the name was split and its second half now looks like a line of
        // its own.
        EXPECT_EQ(all.find("\nfake.txt"), std::string::npos) << command;
        if (std::string(command).find(" x ") != std::string::npos) {
            EXPECT_NE(all.find("control characters"), std::string::npos) << all;
        }
    }
}

// An archive past 4 GiB without the disk space: a stored entry of zeros as a hole, then one
// more entry behind it.
TEST(RarKeeps, ArchivesLargerThanFourGigabytesAreRead) {
    RarPc pc;
    // 4294979641 bytes. The lower 32 bits hold just 12345, so a reader that dropped the upper half
    // would look for the next header among the zeros.
    constexpr uint64_t HoleBytes = (uint64_t{4} << 30) + 12345;
    FileHeader big;
    big.flags = FileFlag::Always | FileFlag::Large;
    big.packSize = big.unpSize = HoleBytes;
    big.dosTime = DosTime(2020, 1, 1, 0, 0, 0);
    big.attr = DosAttr::Archive;
    big.rawName = ToBytes("NULLEN.BIN");
    uint32_t crc = 0;
    {
        const Bytes zeros(1 << 20, 0);
        // The checksum of the hole is built from one buffer of 1 MiB, passing in the previous
        // result each time: 4096 full rounds and a last one of 12345 bytes. This avoids holding 4
        // GiB in memory.
        for (uint64_t left = HoleBytes; left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<uint64_t>(left, zeros.size()));
            crc = Crc32(ByteView(zeros).first(n), crc);
            left -= n;
        }
    }
    big.fileCrc = crc;
    Bytes tail = BuildArchive({{"DAHINTER.TXT", ToBytes("hinter der Grenze"), false,
                                DosTime(2020, 1, 1, 0, 0, 0), DosAttr::Archive, {}}});
    Bytes head(Signature.begin(), Signature.end());
    const Bytes main = EncodeMainHeader(MainHeader{});
    head.insert(head.end(), main.begin(), main.end());
    const Bytes bigHeader = EncodeFileHeader(big);
    head.insert(head.end(), bigHeader.begin(), bigHeader.end());
    const std::string path = pc.Host("GROSS.RAR");
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        // tail is a complete small archive. Skipping its marker and main header leaves the file
        // entry and the end block, which can stand behind the large entry as they are.
        const std::size_t skip = 7 + MainHeadSize;
        const off_t at = static_cast<off_t>(head.size() + HoleBytes);
        // Written at the exact end of the large entry's data. The gap before it reads as zeros,
        // which is what the checksum above was computed from.
        ASSERT_EQ(::pwrite(fd, tail.data() + skip, tail.size() - skip, at),
                  static_cast<ssize_t>(tail.size() - skip));
        ::close(fd);
    }
    auto l = pc.Run(" l -c- -std C:\\GROSS.RAR");
    ASSERT_EQ(l.exitCode, 0) << l.out << l.err;
    auto list = ParseRarList(l.out);
    ASSERT_EQ(list.size(), 2u);
    // Comparing the full 64-bit value shows that the size was not cut to its lower half.
    EXPECT_EQ(static_cast<uint64_t>(list[0].origSize), HoleBytes);
    pc.MakeDir("OUT");
    // Naming only the second entry means the program has to step over more than 4 GiB to reach it.
    auto x = pc.Run(" x C:\\GROSS.RAR DAHINTER.TXT", "OUT");
    EXPECT_EQ(x.exitCode, 0) << x.out << x.err;
    EXPECT_EQ(pc.Read("OUT/DAHINTER.TXT"), "hinter der Grenze");
    auto t = pc.Run(" t C:\\GROSS.RAR DAHINTER.TXT");
    EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
}

}  // namespace
}  // namespace kx::rar::test
