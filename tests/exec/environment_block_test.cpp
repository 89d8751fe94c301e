// The environment block and the DOS rule for changing it.
#include "platform/exec/environment_block.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

std::string Contents(const EnvironmentBlock& b) {
    return std::string(b.Bytes().begin(), b.Bytes().end());
}

TEST(EnvironmentBlock, SetAppendsReplacesAndRemoves) {
    EnvironmentBlock b(32);
    EXPECT_TRUE(b.Set("path", "C:\\DOS"));
    EXPECT_TRUE(b.Set("tmparc", "C:\\TMP"));
    EXPECT_EQ(b.Entries(), (std::vector<std::string>{"PATH=C:\\DOS", "TMPARC=C:\\TMP"}));
    // The older entry goes, the new one is appended at the end.
    EXPECT_TRUE(b.Set("PATH=", "C:\\"));
    EXPECT_EQ(b.Entries(), (std::vector<std::string>{"TMPARC=C:\\TMP", "PATH=C:\\"}));
    EXPECT_EQ(b.Get("tmparc"), "C:\\TMP");
    EXPECT_TRUE(b.Set("TMPARC", ""));
    EXPECT_EQ(b.Entries(), std::vector<std::string>{"PATH=C:\\"});
    EXPECT_EQ(Contents(b), std::string("PATH=C:\\\0", 10) + std::string(22, '\0'));
    EXPECT_EQ(b.Get("TMPARC"), std::nullopt);
}

TEST(EnvironmentBlock, AnEntryThatDoesNotFitChangesNothing) {
    // "AB=12", its zero and the zero ending the list take 7 of 8 bytes.
    EnvironmentBlock b(8);
    ASSERT_TRUE(b.Set("AB", "12"));
    EXPECT_EQ(b.FreeBytes(), 1u);
    std::string before = Contents(b);
    EXPECT_FALSE(b.Set("C", "3"));
    EXPECT_EQ(Contents(b), before);
    // Replacing frees the old entry first: one byte more fills the block exactly, two do
    // not fit.
    EXPECT_TRUE(b.Set("AB", "34"));
    EXPECT_TRUE(b.Set("AB", "345"));
    EXPECT_EQ(b.FreeBytes(), 0u);
    EXPECT_FALSE(b.Set("AB", "3456"));
    EXPECT_EQ(b.Get("AB"), "345");
    // Exactly filling the block leaves room for the final zero only.
    EnvironmentBlock exact(7);
    EXPECT_TRUE(exact.Set("AB", "12"));
    EXPECT_EQ(exact.FreeBytes(), 0u);
}

TEST(EnvironmentBlock, TheEmptyRecordAndEmptyNamesRefuseChanges) {
    EnvironmentBlock none;
    EXPECT_FALSE(none.Set("A", "1"));
    EXPECT_EQ(none.FreeBytes(), 0u);
    EnvironmentBlock b(16);
    EXPECT_FALSE(b.Set("", "1"));
    EXPECT_EQ(b.FreeBytes(), 15u);
}

TEST(EnvironmentBlock, FromEntriesGrowsToFitAndKeepsOrder) {
    auto b = EnvironmentBlock::FromEntries({{"COMSPEC", "C:\\COMMAND.COM"}, {"PROMPT", "$P$G"}});
    EXPECT_EQ(b.Size(), 36u);
    EXPECT_EQ(b.EndOffset(), 35u);
    EXPECT_EQ(b.FreeBytes(), 0u);
    auto roomy = EnvironmentBlock::FromEntries({{"A", "1"}}, 64);
    EXPECT_EQ(roomy.Size(), 64u);
    EXPECT_EQ(roomy.Variables().front(), (std::pair<std::string, std::string>{"A", "1"}));
}

}  // namespace
}  // namespace kx
