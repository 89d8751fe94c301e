// The memory chain of conventional memory: the layout a program starts with, first-fit
// allocation, resizing over free neighbours, and what a damaged chain answers.
#include "platform/memory/conventional_memory.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

constexpr uint16_t Psp = 0x0A00;

std::vector<MemoryBlockHeader> Chain(const ConventionalMemory& m) {
    std::vector<MemoryBlockHeader> out;
    for (uint16_t seg : m.WalkChain().Headers) out.push_back(m.ReadHeader(seg));
    return out;
}

TEST(ConventionalMemory, ProgramStartsWithItsEnvironmentBelowAndAllMemoryAbove) {
    MachineProfile profile;  // 640 KB
    ConventionalMemory m = ProgramMemory(profile, Psp, 300);
    EXPECT_EQ(m.TopSegment(), 0xA000u);
    auto walk = m.WalkChain();
    ASSERT_TRUE(walk.Ok);
    ASSERT_EQ(walk.Headers.size(), 3u);
    EXPECT_EQ(m.ReadHeader(walk.Headers[0]).Owner, mcb::DosOwner);
    MemoryBlockHeader env = m.ReadHeader(walk.Headers[1]);
    EXPECT_EQ(env.Owner, Psp);
    EXPECT_EQ(env.SizeParagraphs, 19);  // 300 bytes
    EXPECT_EQ(m.Word(Psp, 0x2C), walk.Headers[1] + 1);
    MemoryBlockHeader own = m.ReadHeader(Psp - 1);
    EXPECT_EQ(walk.Headers[2], Psp - 1);
    EXPECT_EQ(own.Signature, mcb::Last);
    EXPECT_EQ(own.Owner, Psp);
    EXPECT_EQ(own.SizeParagraphs, 0xA000 - Psp);
    EXPECT_EQ(m.Word(Psp, 0x02), 0xA000);
    EXPECT_EQ(m.Word(Psp, 0x32), 20);
}

// A profile may give less memory than a program's PSP needs (1 KB ends below DOS's block, 40 KB
// right at the PSP): what lies beyond the top is not written, what fits is.
TEST(ConventionalMemory, MemoryTooSmallForTheProgramIsWrittenOnlyWhereItExists) {
    for (int kb : {1, 40, 41}) {
        SCOPED_TRACE(kb);
        MachineProfile profile;
        profile.conventionalKb = kb;
        ConventionalMemory m = ProgramMemory(profile, Psp, 160);
        EXPECT_EQ(m.TopSegment(), static_cast<uint32_t>(kb) * 64);
        EXPECT_EQ(m.WalkChain().Ok, kb != 1);
        EXPECT_EQ(m.Word(Psp, 0x02), kb == 41 ? kb * 64 : 0);
        EXPECT_EQ(m.Word(Psp, 0x36), kb == 41 ? Psp : 0);
    }
}

TEST(ConventionalMemory, AllocateResizeAndFree) {
    MachineProfile profile;
    ConventionalMemory m = ProgramMemory(profile, Psp, 160);
    ASSERT_EQ(m.Resize(Psp, 0x1000), 0);
    auto a = m.Allocate(0x100, Psp);
    ASSERT_EQ(a.Error, 0);
    EXPECT_EQ(a.Segment, Psp + 0x1000 + 1);  // first fit: right behind the shrunk block
    auto b = m.Allocate(0x200, 0x3000);
    EXPECT_EQ(b.Segment, a.Segment + 0x100 + 1);
    // The program's block cannot grow over a block in use; nothing changes.
    EXPECT_EQ(m.Resize(Psp, 0x1200), mcb::NotEnough);
    EXPECT_EQ(m.ReadHeader(Psp - 1).SizeParagraphs, 0x1000);
    // Freed, the block and the free rest behind it are joined when the block grows.
    ASSERT_EQ(m.Free(a.Segment), 0);
    ASSERT_EQ(m.Resize(Psp, 0x1101), 0);
    EXPECT_EQ(m.ReadHeader(Psp - 1).SizeParagraphs, 0x1101);
    EXPECT_EQ(m.ReadHeader(b.Segment - 1).Owner, 0x3000);
    // Too much: the largest free block is reported.
    auto big = m.Allocate(0xF000, Psp);
    EXPECT_EQ(big.Error, mcb::NotEnough);
    EXPECT_EQ(big.LargestParagraphs, 0xA000 - (b.Segment + 0x200) - 1);
    auto chain = Chain(m);
    EXPECT_EQ(chain.back().Signature, mcb::Last);
    EXPECT_EQ(chain.back().Owner, mcb::FreeOwner);
}

TEST(ConventionalMemory, DamagedChainIsReported) {
    MachineProfile profile;
    ConventionalMemory m = ProgramMemory(profile, Psp, 160);
    ASSERT_EQ(m.Resize(Psp, 0x1000), 0);
    m.At(Psp + 0x1000, 0, 1)[0] = 'X';  // the free block's header
    EXPECT_FALSE(m.WalkChain().Ok);
    EXPECT_EQ(m.Allocate(0x10, Psp).Error, mcb::ChainDamaged);
    EXPECT_EQ(m.Resize(Psp, 0x2000), mcb::ChainDamaged);
    EXPECT_EQ(m.Free(Psp + 0x1001), mcb::BadBlock);
}

}  // namespace
}  // namespace kx
