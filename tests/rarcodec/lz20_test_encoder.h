// An encoder of the unpack-20 coding for the tests alone: no program on our machines writes
// it, so this one makes the data the peers and our decoder must agree on. It favours reach
// over ratio: every kind of symbol the coding has shows up on suitable input.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "outside/rar/codec/unpack20.h"
#include "tests/rarcodec/codec_test_util.h"
#include "tests/rarcodec/test_match_finder.h"

namespace kx::rar::codec::test {

// A stretch of a file coded with tables of its own: LZ (channels 0) or multimedia bytes
// spread over 1..4 channels. The last block of a file takes what is left of it.
struct Lz20Block {
    std::size_t size = 0;
    unsigned channels = 0;
};

struct Lz20File {
    Bytes data;
    std::vector<Lz20Block> blocks;  // empty: one LZ block
};

// How often each kind of symbol was written, so a test can tell its input reached them.
struct Lz20Counts {
    unsigned literals = 0, repeatLast = 0, shortMatches = 0, longMatches = 0, farMatches = 0;
    std::array<unsigned, 4> reps{};
    unsigned tables = 0, deltaTables = 0, trailingTables = 0, audioBytes = 0;
    unsigned maxChannels = 0;

    Lz20Counts& operator+=(const Lz20Counts& o);
};

class Lz20TestEncoder {
  public:
    // The data areas of the files of one solid group (a group of one for a plain file).
    // `tablesAtEnd` puts each later file's first tables at the end of the file before, the
    // way the old archiver did.
    std::vector<Bytes> EncodeGroup(const std::vector<Lz20File>& files, bool tablesAtEnd);
    const Lz20Counts& Counts() const { return counts_; }

  private:
    struct Token {
        uint16_t symbol;  // main symbol, or the delta of a multimedia byte
        uint8_t channel = 0;
        uint8_t lengthSymbol = 0xFF;  // for rep matches
        uint8_t distSymbol = 0xFF;    // for long matches
        uint8_t lengthBits = 0, distBits = 0;
        uint32_t lengthExtra = 0, distExtra = 0;
    };
    struct Block {
        std::size_t file;
        unsigned channels;
        unsigned switchChannel;  // the channel whose code carries the switch to this block
        std::vector<Token> tokens;
        std::vector<uint8_t> lengths;
        std::vector<uint32_t> codes;
        std::vector<std::pair<uint32_t, unsigned>> header;  // the table header's fields
        bool delta = false;
    };

    void ParseLz(Block& block, std::size_t pos, std::size_t end);
    void ParseAudio(Block& block, std::size_t pos, std::size_t end);
    void MakeTables(Block& block);
    void PutTables(BitWriter& w, const Block& block) const;
    void PutSwitch(BitWriter& w, const Block& from, unsigned channel) const;
    void PutToken(BitWriter& w, const Block& block, const Token& t) const;
    void Remember(uint32_t distance, uint32_t length);

    TestMatchFinder finder_{lz20::WindowBytes};
    std::array<uint32_t, 4> recent_{};
    unsigned recentNext_ = 0;
    uint32_t lastDistance_ = 0, lastLength_ = 0;
    std::array<AudioChannel20, lz20::MaxChannels> audio_{};
    int channelDelta_ = 0;
    unsigned channel_ = 0;
    std::vector<uint8_t> oldLengths_ = std::vector<uint8_t>(lz20::MaxTableSize, 0);
    unsigned oldChannels_ = 99;  // of the tables before; 99: none yet
    Lz20Counts counts_;
};

}  // namespace kx::rar::codec::test
