// Canonical Huffman codes of up to 15 bits: decoding tables from code lengths, and
// length-limited code lengths from symbol counts for the encoder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "outside/rar/codec/codec_io.h"

namespace kx::rar::codec {

inline constexpr unsigned MaxCodeBits = 15;

class HuffmanDecoder {
  public:
    // False for an over-subscribed length set. An incomplete set is accepted (the other
    // readers do); a code word that maps to nothing decodes as an error.
    bool Build(std::span<const uint8_t> lengths);
    // The next symbol, or -1 for a code word no symbol owns.
    int Decode(BitReader& in) const {
        uint32_t bits = in.Peek(MaxCodeBits);
        const Quick& q = quick_[bits >> (MaxCodeBits - QuickBits)];
        if (q.length != 0) {
            in.Skip(q.length);
            return q.symbol;
        }
        return DecodeSlow(in, bits);
    }

  private:
    static constexpr unsigned QuickBits = 10;
    struct Quick {
        uint16_t symbol = 0;
        uint8_t length = 0;
    };
    int DecodeSlow(BitReader& in, uint32_t bits) const;

    Quick quick_[1u << QuickBits];
    uint32_t limit_[MaxCodeBits + 2] = {};  // first left-aligned code of the next length
    uint32_t first_[MaxCodeBits + 1] = {};  // left-aligned first code of each length
    uint16_t offset_[MaxCodeBits + 1] = {};
    std::vector<uint16_t> sorted_;
};

// Code lengths (1..maxBits, 0 for unused symbols) for the counts; always at least two
// symbols get a code so that the code is complete.
std::vector<uint8_t> BuildCodeLengths(std::span<const uint32_t> counts, unsigned maxBits);
// Canonical code words for the lengths, right-aligned.
std::vector<uint32_t> CanonicalCodes(std::span<const uint8_t> lengths);

}  // namespace kx::rar::codec
