// The environment operations of the launcher.
#include "launch/dos_environment.h"

#include <gtest/gtest.h>

#include "tests/launch/launch_fixture.h"

namespace kx {
namespace {

// Checks the two environments a launch deals with: the master, whose changes outlive a boot, and
// the copy, which is the context's own environment and so what the program's children get. The
// tests take a record for one of them, try changes through it and read the result back. Boot
// replaces the context, so a record is fetched again after it.
class DosEnvironmentTest : public test::LaunchFixture {};

TEST_F(DosEnvironmentTest, TheCopyIsTheMasterWithRoomAndBecomesTheProgramsOwn) {
    EnvironmentRecord master = FindMasterEnvironment(*ctx);
    uint32_t heapBefore = ctx->Heap.MaxAvail();
    EnvironmentRecord copy = PrepareEnvironmentCopy(*ctx);
    ASSERT_TRUE(copy.Block);
    EXPECT_EQ(copy.Block, &ctx->Environment);
    EXPECT_EQ(copy.Size(), master.Size() + 256);
    EXPECT_EQ(EnvFreeBytes(copy), EnvFreeBytes(master) + 256);
    // The copy costs the heap 31 bytes more than its own size: for a master of 512 bytes the block
    // has 768 and MaxAvail falls by 799.
    EXPECT_EQ(ctx->Heap.MaxAvail(), heapBefore - (master.Size() + 256 + 31));
    EXPECT_EQ(copy.Block->Entries(), master.Block->Entries());

    // A change to the copy is the program's: children see it, the master does not.
    EXPECT_TRUE(SetEnvVar(*ctx, copy, "tmparc", "C:\\TMP"));
    // The name differs from the first one only in case, so it must replace that entry; the count
    // of one below depends on it.
    EXPECT_TRUE(SetEnvVar(*ctx, copy, "TMPARC", "D:\\"));
    EXPECT_EQ(ctx->Environment.Get("TMPARC"), "D:\\");
    EXPECT_EQ(master.Block->Get("TMPARC"), std::nullopt);
    auto entries = copy.Block->Entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& e) { return e.rfind("TMPARC=", 0) == 0; }),
              1);
}

TEST_F(DosEnvironmentTest, MasterChangesAreSeenByTheNextStart) {
    EnvironmentRecord master = FindMasterEnvironment(*ctx);
    EXPECT_TRUE(SetEnvVar(*ctx, master, "RCNF", "C:\\KOLLIX\\KOLLIX.CNF"));
    EXPECT_FALSE(SetEnvVar(*ctx, master, "FF", std::string(2000, 'x')));
    Boot("");
    EXPECT_EQ(FindMasterEnvironment(*ctx).Block->Get("RCNF"), "C:\\KOLLIX\\KOLLIX.CNF");
    EXPECT_EQ(ctx->Environment.Get("RCNF"), "C:\\KOLLIX\\KOLLIX.CNF");
}

TEST_F(DosEnvironmentTest, WithoutHeapThereIsNoCopyAndTheEmptyRecordRefuses) {
    // 600 bytes cannot hold the master's size plus 287, so the record stays without a block and
    // the heap is left untouched.
    Boot("", "", 600);
    EnvironmentRecord copy = PrepareEnvironmentCopy(*ctx);
    EXPECT_FALSE(copy.Block);
    EXPECT_EQ(ctx->Heap.MaxAvail(), 600u);
    EXPECT_FALSE(SetEnvVar(*ctx, copy, "A", "1"));
    EXPECT_EQ(EnvFreeBytes(copy), 0);
    EXPECT_FALSE(SetEnvVar(*ctx, FindMasterEnvironment(*ctx), "", "1"));
}

}  // namespace
}  // namespace kx
