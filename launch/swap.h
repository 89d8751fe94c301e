// Swapping the program out of conventional memory around a child: the media (EMS, XMS, a
// hidden file), the image of its memory blocks, the resident part that runs the child, and
// putting everything back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launch/launcher.h"

namespace kx {

namespace swap_flag {
constexpr uint16_t SwapToEms = 0x0001;
constexpr uint16_t SwapToXms = 0x0002;
constexpr uint16_t SwapToFile = 0x0004;
constexpr uint16_t PreferXms = 0x0010;
constexpr uint16_t HiddenSwapFile = 0x0040;
constexpr uint16_t UniqueSwapFile = 0x0080;
constexpr uint16_t NoPreallocate = 0x0100;
constexpr uint16_t NoPreallocOnNetwork = 0x0200;
constexpr uint16_t KeepEnvironment = 0x4000;
}  // namespace swap_flag

enum SwapMedium : int { MediumEms = 1, MediumXms = 2, MediumFile = 4, NoMedium = -1, Overlap = -2 };

namespace swap_status {
constexpr uint16_t NoMedium = 0x0101;
constexpr uint16_t Overlap = 0x0102;
constexpr uint16_t InvalidMedium = 0x0500;
constexpr uint16_t ChainDamaged = 0x0501;
constexpr uint16_t WriteFailed = 0x0502;
}  // namespace swap_status

// What stays in memory while the child runs, counted from the PSP, and the part of the PSP
// from its default FCBs on that the resident data overwrites (kept aside meanwhile).
inline constexpr uint16_t ResidentParagraphs = 88;
inline constexpr uint32_t PspSaveOffset = 0x5C;
inline constexpr uint32_t PspSaveBytes = ResidentParagraphs * 16 - PspSaveOffset;  // 1316

// Offsets of the resident part's data, from the PSP: the resident code for the medium (168
// bytes) and the common resident code and data (438) come first.
namespace resident {
constexpr uint32_t ExecBlock = 0x2BA;  // environment, tail, FCB 1, FCB 2 (14 bytes)
constexpr uint32_t Fcb1 = 0x2C8;       // 37 bytes each
constexpr uint32_t Fcb2 = 0x2ED;
constexpr uint32_t CommandTail = 0x312;  // length byte, at most 126 characters, CR
constexpr uint32_t ProgramName = 0x392;  // zero-terminated, 80 bytes
constexpr uint32_t HandleTable = 0x3E2;  // 20 entries, count, far pointer
constexpr uint32_t SavedHandles = 0x3FC;
constexpr uint32_t CurrentRecord = 0x402;
constexpr uint32_t MediumHandle = 0x412;
}  // namespace resident

// Describes one further memory block in the image; 16 bytes, little-endian words.
struct BlockRecord {
    uint16_t Segment = 0;     // of the block's header paragraph
    uint16_t Size = 0;        // in paragraphs, as the header states it
    uint16_t Offset = 0;      // within the header segment
    uint16_t Paragraphs = 0;  // stored: Size + 1, the header included
    uint16_t Following = 0;   // further blocks after this one
    std::array<uint8_t, 6> Unused{};

    std::array<uint8_t, 16> Encode() const;
    static BlockRecord Decode(std::span<const uint8_t, 16> bytes);
};

// A swap file is written in pieces of 2048 paragraphs; a rest of up to 2303 goes in one.
std::vector<uint32_t> SwapFilePieces(uint32_t paragraphs);

// Below DOS 3 the swap file is named by the program: "$$AAAAAA.AAA" and then, while a file of
// the name exists, the next name of the sequence; empty when the sequence is used up.
inline constexpr const char* FirstSwapFileName = "$$AAAAAA.AAA";
std::string NextSwapFileName(std::string name);

// The first of TMP, TEMP, TEMP4DOS, TMPARC, ".\" and "\" that is an existing directory (or
// drive root) without the read-only attribute, as a full path ending in '\'.
std::optional<std::string> FindSwapDirectory(LaunchContext& ctx);

struct FurtherBlock {
    uint16_t Header = 0;
    uint16_t Size = 0;
};

// A reserved medium and what goes onto it.
struct SwapPlan {
    int Medium = NoMedium;
    uint16_t Psp = ProgramSegment;
    uint16_t OwnSize = 0;  // paragraphs of the program's block before the swap
    std::vector<FurtherBlock> Further;
    uint32_t SwapParagraphs = 0;
    uint16_t EmsHandle = 0;
    uint16_t XmsHandle = 0;
    std::optional<uint16_t> FileHandle;
    std::string FileName;  // the swap file's full name once it exists
};

// The swap decision: the swap file's directory and name, KeepEnvironment, PrepareSwap. 0, or
// 0x0101 / 0x0102 when nothing may start.
uint16_t DecideSwap(LaunchContext& ctx, SwapPlan& plan, uint16_t& flags);
// swapFile: a directory ending in '\' with UniqueSwapFile, else the file's full name.
int PrepareSwap(LaunchContext& ctx, SwapPlan& plan, std::string_view swapFile, uint16_t flags);
// Writes the image, runs the child from the resident part, reads the image back; the status
// word. When the image cannot be put back the program ends with exit code 255.
uint16_t SwapAndExec(LaunchContext& ctx, SwapPlan& plan, uint16_t flags,
                     std::string_view programFile, std::string_view params,
                     const std::array<std::string, 3>& redirections);
// Gives the medium back (EMS pages, XMS block, or the swap file closed and deleted).
void ReleaseMedium(LaunchContext& ctx, SwapPlan& plan);

}  // namespace kx
