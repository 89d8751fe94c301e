// The slot tables of the unpack-29 LZ coding, shared by its encoder and decoder.
#pragma once

#include <array>
#include <cstdint>

namespace kx::rar::codec::lz29 {

// Slot tables that turn a coded length, distance or short distance into a base value plus extra
// bits. In each base table an entry equals the previous base plus 1 << the previous bits, so the
// slots cover their range without gaps, and bases and bits must change together.
inline constexpr unsigned MainSymbols = 299;
inline constexpr unsigned DistSymbols = 60;
inline constexpr unsigned LowDistSymbols = 17;
inline constexpr unsigned LengthSymbols = 28;
inline constexpr unsigned TableSize = MainSymbols + DistSymbols + LowDistSymbols + LengthSymbols;
inline constexpr unsigned PreCodeSymbols = 20;
inline constexpr uint32_t MaxWindowBytes = 0x400000;

inline constexpr std::array<uint8_t, 28> LengthBase = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                                       12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                                       64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr std::array<uint8_t, 28> LengthBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                       2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

struct DistTable {
    std::array<uint32_t, 60> base{};
    std::array<uint8_t, 60> bits{};
    constexpr DistTable() {
        uint32_t b = 0;
        for (unsigned s = 0; s < 60; ++s) {
            // Slots 4 to 33 come in pairs with 1 to 15 extra bits: slot 4 starts at 4, slot 5 at
            // 6, slot 6 at 8. After slot 59, b ends at 0x400000, which equals MaxWindowBytes.
            uint8_t e = s < 4    ? 0
                        : s < 34 ? static_cast<uint8_t>((s - 4) / 2 + 1)
                        : s < 48 ? 16
                                 : 18;
            base[s] = b;
            bits[s] = e;
            b += 1u << e;
        }
    }
};
inline constexpr DistTable Dist{};

inline constexpr std::array<uint8_t, 8> ShortBase = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr std::array<uint8_t, 8> ShortBits = {2, 2, 3, 4, 5, 6, 6, 6};

}  // namespace kx::rar::codec::lz29
