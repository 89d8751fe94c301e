// The extended memory of the virtual PC: blocks of whole KB under handles, as the XMS driver
// reached through INT 2Fh 4300h/4310h keeps them, with their contents and moves to and from
// conventional memory.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "platform/machine/profile.h"

namespace kx {

// Error codes as the driver returns them in BL.
namespace xms {
constexpr uint8_t Ok = 0x00;
constexpr uint8_t NotImplemented = 0x80;  // reported here when the PC has no XMS at all
constexpr uint8_t OutOfMemory = 0xA0;     // no free block is large enough
constexpr uint8_t NoMoreHandles = 0xA1;
constexpr uint8_t InvalidHandle = 0xA2;
constexpr uint8_t InvalidSourceHandle = 0xA3;
constexpr uint8_t InvalidSourceOffset = 0xA4;
constexpr uint8_t InvalidDestHandle = 0xA5;
constexpr uint8_t InvalidDestOffset = 0xA6;
constexpr uint8_t InvalidLength = 0xA7;  // moves go in whole words
}  // namespace xms

class Xms {
  public:
    // Handles the driver hands out before it answers A1h (the usual default of the driver).
    static constexpr int MaxHandles = 32;

    // totalKb 0: no XMS driver is installed.
    explicit Xms(int totalKb);
    static Xms ForProfile(const MachineProfile& profile) { return Xms(profile.xmsKb); }

    // 4300h answers 80h.
    bool Present() const { return totalKb_ > 0; }
    // 08h: the largest free block and all free memory in KB (0 without XMS).
    uint16_t LargestFreeKb() const;
    uint16_t TotalFreeKb() const;

    // 09h: a new block; 0 when none could be had, with LastError telling why.
    uint16_t Alloc(uint16_t kb);
    // 0Ah.
    bool Free(uint16_t handle);
    // 0Eh: the size of an open block in KB; 0 for a handle that is not open.
    uint16_t BlockKb(uint16_t handle) const;
    int OpenHandles() const { return static_cast<int>(blocks_.size()); }

    // 0Bh between a conventional buffer and a block (the move request's length is the
    // buffer's size, the conventional side its address). A
    // handle 0 on the XMS side is refused with A5h before the driver is asked, as the screen
    // layer above has always done.
    bool MemToXms(uint16_t handle, uint32_t offset, std::span<const uint8_t> from);
    bool XmsToMem(uint16_t handle, uint32_t offset, std::span<uint8_t> to);

    // The driver's BL of the last call, 0 after success.
    uint8_t LastError() const { return lastError_; }

  private:
    struct Block {
        uint32_t startKb = 0;  // place in the modelled address space, for the free-block figures
        uint16_t kb = 0;
        std::vector<uint8_t> data;  // grown on first write; unwritten bytes read as 0
    };
    bool Done(uint8_t error) {
        lastError_ = error;
        return error == xms::Ok;
    }
    uint16_t NoHandle(uint8_t error) {
        lastError_ = error;
        return 0;
    }
    Block* Find(uint16_t handle);
    // Free stretches of the address space as (start, length) in KB, in address order.
    std::vector<std::pair<uint32_t, uint32_t>> FreeStretches() const;

    uint32_t totalKb_ = 0;
    std::map<uint16_t, Block> blocks_;
    uint8_t lastError_ = xms::Ok;
};

}  // namespace kx
