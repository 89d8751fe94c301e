// The expanded memory of the virtual PC: 16 KB pages handed out under handles, as the EMS
// driver behind INT 67h keeps them, with their contents.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "platform/machine/profile.h"

namespace kx {

// Status codes as the driver returns them in AH.
namespace ems {
constexpr uint8_t Ok = 0x00;
constexpr uint8_t NoDriver = 0x80;  // reported here when the PC has no EMS at all
constexpr uint8_t InvalidHandle = 0x83;
constexpr uint8_t NoMoreHandles = 0x85;
constexpr uint8_t MoreThanTotal = 0x87;   // more pages asked than the PC has
constexpr uint8_t MoreThanFree = 0x88;    // more pages asked than are free
constexpr uint8_t ZeroPages = 0x89;       // function 43h with no pages
constexpr uint8_t PageOutOfRange = 0x8A;  // a logical page the handle does not own
}  // namespace ems

struct EmsAllocation {
    uint16_t handle = 0;
    uint8_t status = ems::Ok;
    bool ok() const { return status == ems::Ok; }
};

class Ems {
  public:
    static constexpr uint32_t PageBytes = 16384;
    // Handle 0 belongs to the operating system; drivers offer 255 handles in all.
    static constexpr int MaxHandles = 255;

    // totalKb 0: no EMS driver is installed.
    explicit Ems(int totalKb);
    static Ems ForProfile(const MachineProfile& profile) { return Ems(profile.emsKb); }

    // A program finds the driver by the device name "EMMXXXX0" at offset 10 of the INT 67h
    // handler's segment; on the virtual PC the name is there exactly when the profile has EMS.
    bool Present() const { return totalPages_ > 0; }
    uint16_t TotalPages() const { return totalPages_; }  // 42h, DX
    uint16_t FreePages() const;                          // 42h, BX
    int OpenHandles() const { return static_cast<int>(blocks_.size()); }

    EmsAllocation Allocate(uint16_t pages);  // 43h
    uint8_t Free(uint16_t handle);           // 45h: the pages and their contents are gone
    // 4Ch: the pages a handle owns; 0 for a handle that is not open.
    uint16_t PagesOf(uint16_t handle) const;

    // The contents, addressed as bytes over the handle's logical pages (the page frame
    // mapping of 44h reduced to what swapping needs).
    uint8_t Write(uint16_t handle, uint32_t offset, std::span<const uint8_t> bytes);
    uint8_t Read(uint16_t handle, uint32_t offset, std::span<uint8_t> bytes);

    uint8_t LastStatus() const { return lastStatus_; }

  private:
    struct Block {
        uint16_t pages = 0;
        std::vector<uint8_t> data;  // grown on first write; unwritten bytes read as 0
    };
    uint8_t Done(uint8_t status) { return lastStatus_ = status; }
    Block* Find(uint16_t handle);

    uint16_t totalPages_ = 0;
    uint32_t usedPages_ = 0;
    std::map<uint16_t, Block> blocks_;
    uint8_t lastStatus_ = ems::Ok;
};

}  // namespace kx
