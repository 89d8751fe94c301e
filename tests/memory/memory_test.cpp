// The modelled EMS and XMS: page and block accounting, the drivers' error codes, contents
// that survive a round trip, and a PC without either driver.
#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "platform/memory/ems.h"
#include "platform/memory/xms.h"

namespace kx {
namespace {

// A page is 16 KB, so the profile's 4096 KB make 256 pages, and 100 taken leave 156.
TEST(Ems, PagesAndHandlesAreCountedAsTheDriverCountsThem) {
    MachineProfile profile;  // 4096 KB
    Ems ems = Ems::ForProfile(profile);
    ASSERT_TRUE(ems.Present());
    EXPECT_EQ(ems.TotalPages(), 256);
    EmsAllocation a = ems.Allocate(100);
    ASSERT_TRUE(a.ok());
    EXPECT_NE(a.handle, 0);  // handle 0 is the operating system's
    EXPECT_EQ(ems.FreePages(), 156);
    EXPECT_EQ(ems.PagesOf(a.handle), 100);

    // The three refusals differ: 200 pages exceed the 156 free but not the total, 257 exceed even
    // the 256 the driver has, and 0 is an error of its own. None may change the count, which is
    // checked again below.
    EXPECT_EQ(ems.Allocate(200).status, ems::MoreThanFree);
    EXPECT_EQ(ems.Allocate(257).status, ems::MoreThanTotal);
    EXPECT_EQ(ems.Allocate(0).status, ems::ZeroPages);
    EXPECT_EQ(ems.LastStatus(), ems::ZeroPages);
    EXPECT_EQ(ems.Free(a.handle + 1), ems::InvalidHandle);
    EXPECT_EQ(ems.FreePages(), 156);

    EXPECT_EQ(ems.Free(a.handle), ems::Ok);
    EXPECT_EQ(ems.FreePages(), 256);
    EXPECT_EQ(ems.PagesOf(a.handle), 0);
    // Freeing twice is refused, since the handle became invalid with the first call.
    EXPECT_EQ(ems.Free(a.handle), ems::InvalidHandle);
}

TEST(Ems, ContentsStayWithTheirHandleAndItsPages) {
    // The two allocations below use up all four pages, so the two handles' pages lie in the same
    // small pool and a mix-up would show.
    Ems ems(64);  // 4 pages
    EmsAllocation a = ems.Allocate(2);
    EmsAllocation b = ems.Allocate(2);
    ASSERT_TRUE(a.ok() && b.ok());
    std::array<uint8_t, 6> in{1, 2, 3, 4, 5, 6};
    // Across the border of the handle's two pages.
    EXPECT_EQ(ems.Write(a.handle, Ems::PageBytes - 3, in), ems::Ok);
    std::array<uint8_t, 6> out{};
    EXPECT_EQ(ems.Read(a.handle, Ems::PageBytes - 3, out), ems::Ok);
    EXPECT_EQ(out, in);
    // The buffer still holds 1 to 6 from the read before, so the zeros must come from the other
    // handle's pages, at the same offset.
    EXPECT_EQ(ems.Read(b.handle, Ems::PageBytes - 3, out), ems::Ok);
    EXPECT_EQ(out, (std::array<uint8_t, 6>{}));
    // Six bytes from five before the end go one byte past the handle's two pages.
    EXPECT_EQ(ems.Write(a.handle, 2 * Ems::PageBytes - 5, in), ems::PageOutOfRange);
    EXPECT_EQ(ems.Write(77, 0, in), ems::InvalidHandle);
}

TEST(Ems, NoDriverWithoutEmsInTheProfile) {
    Ems ems(0);
    EXPECT_FALSE(ems.Present());
    EXPECT_EQ(ems.FreePages(), 0);
    // One page is also more than the total of 0, but the missing driver is reported first.
    EXPECT_EQ(ems.Allocate(1).status, ems::NoDriver);
}

TEST(Xms, LargestFreeBlockFollowsAllocationAndHoles) {
    MachineProfile profile;  // 16384 KB
    Xms xms = Xms::ForProfile(profile);
    ASSERT_TRUE(xms.Present());
    EXPECT_EQ(xms.LargestFreeKb(), 16384);
    // The blocks take 100 + 100 + 16100 = 16300 KB, which leaves 84 at the end.
    uint16_t a = xms.Alloc(100), b = xms.Alloc(100), c = xms.Alloc(16100);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(xms.LargestFreeKb(), 84);
    ASSERT_TRUE(xms.Free(b));
    EXPECT_EQ(xms.LargestFreeKb(), 100);  // the hole, not the sum of the free KB
    EXPECT_EQ(xms.TotalFreeKb(), 184);
    // 184 KB are free in total, but in pieces of 100 and 84, and a block must be contiguous.
    EXPECT_EQ(xms.Alloc(101), 0);
    EXPECT_EQ(xms.LastError(), xms::OutOfMemory);
    uint16_t d = xms.Alloc(100);  // fits into the hole
    ASSERT_NE(d, 0);
    // The new block filled the hole exactly; had it been cut from elsewhere, the 100 KB hole would
    // still be the largest.
    EXPECT_EQ(xms.LargestFreeKb(), 84);
    EXPECT_EQ(xms.BlockKb(d), 100);
    EXPECT_FALSE(xms.Free(999));
    EXPECT_EQ(xms.LastError(), xms::InvalidHandle);
}

TEST(Xms, HandlesRunOut) {
    // With blocks of 1 KB the memory must outlast MaxHandles, so that the last call fails for want
    // of a handle and not of memory.
    Xms xms(1024);
    for (int i = 0; i < Xms::MaxHandles; ++i) ASSERT_NE(xms.Alloc(1), 0) << i;
    EXPECT_EQ(xms.Alloc(1), 0);
    EXPECT_EQ(xms.LastError(), xms::NoMoreHandles);
}

TEST(Xms, ScreenSizedMovesRoundTripAndBadMovesGiveTheDriversCodes) {
    Xms xms(16384);
    // The block has 4096 bytes, 96 more than the screen, and the offsets in the table build on
    // that: 100 + 4000 ends at 4100, and 4096 is already the first byte outside.
    uint16_t h = xms.Alloc(4);
    ASSERT_NE(h, 0);
    std::array<uint8_t, 4000> screen{};
    std::iota(screen.begin(), screen.end(), uint8_t{0});
    ASSERT_TRUE(xms.MemToXms(h, 0, screen));
    EXPECT_EQ(xms.LastError(), xms::Ok);
    std::array<uint8_t, 4000> back{};
    ASSERT_TRUE(xms.XmsToMem(h, 0, back));
    EXPECT_EQ(back, screen);

    struct Case {
        const char* what;
        bool toXms;
        uint16_t handle;
        uint32_t offset;
        std::size_t length;
        uint8_t error;
    };
    // Handle 0 gives the destination error in both directions, while an unknown handle is blamed
    // on the side it stands for. Each case has one fault, so the order of the driver's checks is
    // not tested.
    const Case cases[] = {
        {"zero handle into XMS", true, 0, 0, 4000, xms::InvalidDestHandle},
        {"zero handle out of XMS", false, 0, 0, 4000, xms::InvalidDestHandle},
        {"unknown destination", true, 55, 0, 4000, xms::InvalidDestHandle},
        {"unknown source", false, 55, 0, 4000, xms::InvalidSourceHandle},
        {"odd length", true, h, 0, 3999, xms::InvalidLength},
        {"past the block's end", true, h, 100, 4000, xms::InvalidDestOffset},
        {"reading past the end", false, h, 4096, 2, xms::InvalidSourceOffset},
    };
    std::array<uint8_t, 4000> buffer{};
    for (const Case& c : cases) {
        std::span<uint8_t> part(buffer.data(), c.length);
        bool ok = c.toXms ? xms.MemToXms(c.handle, c.offset, part)
                          : xms.XmsToMem(c.handle, c.offset, part);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(xms.LastError(), c.error) << c.what;
    }
    // The failed moves left the block alone.
    ASSERT_TRUE(xms.XmsToMem(h, 0, back));
    EXPECT_EQ(back, screen);
}

TEST(Xms, NoDriverWithoutXmsInTheProfile) {
    Xms xms(0);
    EXPECT_FALSE(xms.Present());
    EXPECT_EQ(xms.LargestFreeKb(), 0);
    EXPECT_EQ(xms.Alloc(4), 0);
    // The failure is told apart from a full memory, which gives OutOfMemory.
    EXPECT_EQ(xms.LastError(), xms::NotImplemented);
}

}  // namespace
}  // namespace kx
