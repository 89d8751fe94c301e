// Cross-checks the hand-built ZOO, LBR and ARC (with an old 25-byte header) fixtures with lsar
// (unar), an independent reader of these formats: the names and sizes it lists are the ones
// our readers return.
#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "tests/archive/fixture_builder.h"
#include "tests/archive/test_support.h"

namespace kx {
namespace {

using testing::HaveTool;
using testing::ReadAll;
using testing::RunToolOutput;
using testing::TempDir;

class PeerCheck : public ::testing::TestWithParam<const char*> {};

TEST_P(PeerCheck, LsarListsWhatWeRead) {
    if (!HaveTool("lsar"))
        GTEST_SKIP() << "needs lsar (unar)";
    TempDir dir;
    fixtures::WriteAllFixtures(dir.path().string());
    std::string name = GetParam();
    std::string listing = RunToolOutput(dir.path(), {"lsar", "-l", name});
    ASSERT_EQ(listing.find("Couldn't recognize"), std::string::npos) << listing;

    HostArchiveFileSystem fs;
    ArchiveReader reader(fs);
    ASSERT_TRUE(OpenArchive(reader, dir / name));
    size_t members = 0;
    for (const ArchiveEntry& e : ReadAll(reader)) {
        if (e.Method == 180)
            continue;  // the LBR directory's own slot
        ++members;
        // lsar prints the full long name in its own case; ours is upper-cased and cut to 12.
        std::string upper = listing;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(upper.find(e.Name.str()), std::string::npos) << e.Name.str() << "\n" << listing;
        EXPECT_NE(listing.find(" " + std::to_string(e.OrigSize) + " "), std::string::npos)
            << e.Name.str() << " " << e.OrigSize << "\n"
            << listing;
    }
    EXPECT_GT(members, 0u);
    // lsar numbers its entries from 0: the last number is members - 1.
    EXPECT_NE(listing.find(std::to_string(members - 1) + ". "), std::string::npos) << listing;
    EXPECT_EQ(listing.find(std::to_string(members) + ". "), std::string::npos) << listing;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PeerCheck, ::testing::Values("T.ZOO", "T.LBR", "T.ARC"));

}  // namespace
}  // namespace kx
