// The system queries answered from the machine profile.
#include "launch/system_queries.h"

#include <gtest/gtest.h>

#include "tests/launch/launch_fixture.h"

namespace kx {
namespace {

// Boots machines from short profile texts and checks what the queries report about drives, the DOS
// version, printers and the CD-ROM. Each test boots before it asks D(), so the answers belong to
// the profile just given. DosVersionFrom needs no machine: it works on a prepared set of answers.
// Drive types and readiness are asked by letter, while printers and the CD-ROM drive are counted
// from 0.
class SystemQueriesTest : public test::LaunchFixture {};

// A and B count as one drive from 3.20 on in these cases, and only while the profile leaves B out.
// An image for B, or B set to none, ends that even under 6.22.
TEST_F(SystemQueriesTest, SameDriveAbFollowsTheDosVersion) {
    struct Case {
        const char* dos;
        const char* drives;
        bool same;
    } cases[] = {
        {"3.10", "", false},
        {"3.20", "", true},
        {"5.0", "", true},
        {"6.22", "", true},
        {"6.22", "B = image:720:/tmp/b.img\n", false},
        {"6.22", "B = none\n", false},
    };
    for (const Case& k : cases) {
        Boot(std::string("[pc]\ndos = ") + k.dos + "\n[drives]\n" + k.drives);
        EXPECT_EQ(SameDriveAB(D()), k.same) << k.dos << " " << k.drives;
    }
}

TEST_F(SystemQueriesTest, DrivesTheirTypesAndReadiness) {
    Boot("[drives]\nE = " + std::string(dir.path()) + "\n[floppy]\nA = 720\n");
    // C:, E: and H: are folders; D:, F: and G: are gaps in the drive table.
    EXPECT_EQ(BlockDeviceCount(D()), 8);
    EXPECT_EQ(DriveList(D()), "ABCDEFGH");
    struct Case {
        char letter;
        uint8_t type;
        bool ready;
    } cases[] = {
        {'A', 2, false}, {'b', 2, false}, {'C', 5, true},    {'D', 255, false},
        {'E', 5, true},  {'H', 5, true},  {'Q', 255, false}, {'0', 255, true},
    };
    // Lower case works, and B without an entry of its own answers like A. The character 0 has no
    // type and still counts as ready, unlike the unused letter Q.
    for (const Case& k : cases) {
        EXPECT_EQ(DriveType(D(), k.letter), k.type) << k.letter;
        EXPECT_EQ(DriveReady(D(), k.letter), k.ready) << k.letter;
    }
    Boot("[floppy]\nA = none\n");
    EXPECT_EQ(DriveType(D(), 'A'), 7);  // no physical type given: the image's size
}

// The second answer, when present, replaces the first. A known code in the third is translated,
// 0x1065 to 5.0 for example, while the unknown 0x1099 leaves the 3.31 of the first answer
// standing.
TEST_F(SystemQueriesTest, VersionIncludingTheDrDosReleaseCodes) {
    struct Case {
        DosVersionAnswers answers;
        DosVersionNumber version;
    } cases[] = {
        {{{5, 0}, std::nullopt, std::nullopt}, {5, 0}},
        {{{5, 0}, DosVersionNumber{6, 22}, std::nullopt}, {6, 22}},
        {{{3, 31}, std::nullopt, 0x1063}, {3, 41}},
        {{{3, 31}, std::nullopt, 0x1064}, {3, 42}},
        {{{3, 31}, std::nullopt, 0x1065}, {5, 0}},
        {{{3, 31}, std::nullopt, 0x1067}, {6, 0}},
        {{{3, 31}, std::nullopt, 0x1071}, {6, 1}},
        {{{3, 31}, std::nullopt, 0x1072}, {7, 0}},
        {{{3, 31}, std::nullopt, 0x1099}, {3, 31}},
    };
    for (const Case& k : cases) {
        DosVersionNumber v = DosVersionFrom(k.answers);
        // Joins both parts into one number, 6.22 into 622, which is unique as long as the minor
        // part stays below 100.
        EXPECT_EQ(v.major * 100 + v.minor, k.version.major * 100 + k.version.minor);
    }
    Boot("[pc]\ndos = 3.30\n");
    EXPECT_EQ(DosVersionOf(D()).minor, 30);
}

TEST_F(SystemQueriesTest, PrintersAndTheCdRom) {
    Boot("[printers]\nLPT1 = ready\nLPT1_file = /tmp/p.prn\nLPT2 = offline\nLPT2_file = p\n"
         "LPT3 = paper\nLPT3_command = lp\n[drivers]\ncdrom = F\n");
    EXPECT_TRUE(PrinterReady(D(), 0));
    EXPECT_FALSE(PrinterReady(D(), 1));
    EXPECT_FALSE(PrinterReady(D(), 2));
    // Index 3 has no entry in the profile and is not ready, while 255 is answered with true.
    EXPECT_FALSE(PrinterReady(D(), 3));
    EXPECT_TRUE(PrinterReady(D(), 255));
    // F is the sixth letter, counted from A as 0.
    EXPECT_EQ(FirstCdRomDrive(D()), 5);
    // A port connected to nothing has no printer to be ready.
    Boot("[printers]\nLPT1 = ready\n");
    EXPECT_FALSE(PrinterReady(D(), 0));
    Boot("");
    EXPECT_EQ(FirstCdRomDrive(D()), 255);
}

}  // namespace
}  // namespace kx
