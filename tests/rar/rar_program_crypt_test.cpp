// The built RAR.EXE with a password: what it encrypts unrar and 7-Zip decrypt, a wrong password
// leaves nothing behind, encrypted headers of real archives open, older ciphers are refused,
// and the password is nowhere in what it writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/cp437.h"
#include "tests/rar/rar_program_util.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar::test {
namespace {

namespace fs = std::filesystem;

// The path starts from KX_SOURCE_DIR, so the archives are found whatever directory the test is
// started in.
std::string Real(const std::string& name) {
    return kx::test::ReadFile(std::string(KX_SOURCE_DIR) + "/tests/rar/real/" + name);
}

TEST(RarCrypt, PeersDecryptWhatWeEncryptWithShortAndLongPasswords) {
    const Bytes big = Pattern(70001, 9);
    // 8 characters, and 41 with umlauts: past 28 the key schedule's quirk decides.
    for (const std::string password : {"Geheim12", "EinLangesPasswortMitÄÖÜüberAchtundzwanzig"}) {
        // A new machine for each password, so neither the archive nor extracted files of the first
        // round can make the second one pass.
        RarPc pc;
        pc.Write("SRC/klein.txt", "Hallo Welt\n");
        pc.Write("SRC/Unter/gross.bin", std::string(big.begin(), big.end()));
        // The tail is CP437, as KOLLIX passes it; the peers take the same password in UTF-8.
        const std::string typed = Utf8ToCp437(password, Cp437Mode::Text, '?');
        // The command runs inside SRC, so the entries are named relative to it: klein.txt and
        // Unter/gross.bin, which is where the checks below look for them.
        auto a = pc.Run(" a -r -p" + typed + " C:\\E.RAR *.*", "SRC");
        ASSERT_EQ(a.exitCode, 0) << a.out << a.err;
        // The password must not be echoed on either output stream.
        EXPECT_EQ((a.out + a.err).find(typed), std::string::npos);
        EXPECT_EQ(pc.Read("E.RAR").find("Hallo Welt"), std::string::npos);
        // Both readers get the password in UTF-8, not the CP437 bytes in typed. One that is not
        // installed is passed over, and the extraction with our own program below still runs.
        for (const auto& [tool, args] :
             std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"unrar", {"x", "-y", "-p" + password}}, {"7z", {"x", "-y", "-p" + password}}}) {
            const std::string path = kx::test::FindTool(tool);
            if (path.empty())
                continue;
            // Each reader gets its own directory, so files left by one cannot pass for the
            // other's. The argument lists name no destination; out goes to RunProgram as its last
            // argument.
            const std::string out = pc.Host("OUT-" + tool);
            fs::create_directories(out);
            std::vector<std::string> argv = args;
            argv.push_back(pc.Host("E.RAR"));
            auto r = kx::test::RunProgram(path, argv, {{"LC_ALL", "C.UTF-8"}}, true, 60, out);
            EXPECT_EQ(r.exitCode, 0) << tool << " " << r.out;
            EXPECT_EQ(kx::test::ReadFile(out + "/klein.txt"), "Hallo Welt\n") << tool;
            EXPECT_TRUE(kx::test::ReadFile(out + "/Unter/gross.bin") ==
                        std::string(big.begin(), big.end()))
                << tool;
        }
        pc.MakeDir("OUT");
        auto x = pc.Run(" x -p" + typed + " C:\\E.RAR", "OUT");
        EXPECT_EQ(x.exitCode, 0) << x.out << x.err;
        EXPECT_EQ(pc.Read("OUT/klein.txt"), "Hallo Welt\n");
    }
}

TEST(RarCrypt, AWrongOrMissingPasswordIsSaidAndLeavesNoFiles) {
    RarPc pc;
    pc.Write("SRC/klein.txt", "Hallo Welt\n");
    ASSERT_EQ(pc.Run(" a -prichtig C:\\E.RAR klein.txt", "SRC").exitCode, 0);
    pc.MakeDir("OUT");
    auto wrong = pc.Run(" x -pfalsch C:\\E.RAR", "OUT");
    // A wrong password and a missing one share exit code 3, so the message has to tell them apart.
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_NE(wrong.err.find("wrong password"), std::string::npos) << wrong.err;
    auto none = pc.Run(" x C:\\E.RAR", "OUT");
    EXPECT_EQ(none.exitCode, 3);
    EXPECT_NE(none.err.find("password"), std::string::npos) << none.err;
    // Both failed runs used OUT, so this one check covers the two of them.
    EXPECT_TRUE(fs::is_empty(pc.Host("OUT")));
    // -p alone asks; the answer comes from standard input.
    auto asked = pc.Run(" t -p C:\\E.RAR", "", "richtig\n");
    // This also shows that the archive itself was in order and that only the password made the
    // earlier runs fail.
    EXPECT_EQ(asked.exitCode, 0) << asked.out << asked.err;
}

TEST(RarCrypt, EncryptedHeadersOfRealArchivesOpenWithTheirPassword) {
    RarPc pc;
    pc.Write("H.RAR", Real("test_read_format_rar4_encrypted_filenames.rar"));
    pc.Write("U.RAR", Real("test_read_format_rar_encryption_header.rar"));
    // With the names themselves encrypted, even listing needs the password. The second run below
    // leaves it out and gets no list at all, only an error.
    auto listed = pc.Run(" l -c- -std -ppassword C:\\H.RAR");
    ASSERT_EQ(listed.exitCode, 0) << listed.out << listed.err;
    std::vector<ParsedEntry> entries = ParseRarList(listed.out);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "A.TXT");
    EXPECT_TRUE(entries[0].encrypted);
    auto without = pc.Run(" l C:\\H.RAR");
    EXPECT_EQ(without.exitCode, 3);
    EXPECT_NE(without.err.find("encrypted"), std::string::npos) << without.err;
    // The same word does not open this other archive, and that must be reported as a wrong
    // password instead of as damage.
    auto unknown = pc.Run(" l -ppassword C:\\U.RAR");
    EXPECT_EQ(unknown.exitCode, 3);
    EXPECT_NE(unknown.err.find("wrong password"), std::string::npos) << unknown.err;
}

TEST(RarCrypt, OlderCiphersAreRefusedWithoutWritingAnything) {
    RarPc pc;
    Bytes bytes = BuildArchive({{"ALT.TXT", ToBytes("0123456789"), false,
                                 DosTime(1999, 1, 1, 0, 0, 0), DosAttr::Archive, {}}});
    // Turn the stored entry into one encrypted the RAR 2.0 way (unpack version 20).
    const std::size_t at = 7 + MainHeadSize;
    // at is the start of the file header. After the CRC (2 bytes) and the type (1 byte), the low
    // byte of the flags is at offset 3, and the unpack version follows at 24, behind sizes, host
    // system, checksum and time.
    bytes[at + 3] |= FileFlag::Password;
    bytes[at + 24] = 20;
    // The header CRC covers the bytes just changed, so this must come after both edits. Otherwise
    // the header would be turned away as damaged before its cipher is looked at.
    Reseal(bytes, at);
    pc.Write("ALT.RAR", std::string(bytes.begin(), bytes.end()));
    pc.MakeDir("OUT");
    auto x = pc.Run(" x -pirgendwas C:\\ALT.RAR", "OUT");
    // An unsupported cipher has its own code, distinct from the 3 of a wrong password, although a
    // password was given here.
    EXPECT_EQ(x.exitCode, 9);
    EXPECT_NE(x.err.find("unsupported encryption"), std::string::npos) << x.err;
    EXPECT_TRUE(fs::is_empty(pc.Host("OUT")));
}

}  // namespace
}  // namespace kx::rar::test
