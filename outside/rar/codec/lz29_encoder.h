// The unpack-29 LZ encoder: match finding in hash rows with lazy evaluation, Huffman-coded
// blocks, and the window kept across the files of a solid group.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "outside/rar/codec/codec_io.h"

namespace kx::rar::codec {

struct EncoderLevel {
    unsigned ways;          // positions a hash row remembers (a power of two up to 64)
    unsigned niceLength;    // a match this long ends the search
    unsigned lazyLength;    // a match shorter than this is weighed against the next byte's
    unsigned goodLength;    // ...searching a quarter of the row once the match is this long
    unsigned insertLength;  // of a longer match only its head enters the rows
};

// -m1..-m5.
EncoderLevel LevelParameters(int level);

class Lz29Encoder {
  public:
    // `windowBytes` is a power of two from 64 KiB to 4 MiB: no distance is longer.
    Lz29Encoder(int level, uint32_t windowBytes);
    ~Lz29Encoder();
    Lz29Encoder(const Lz29Encoder&) = delete;
    Lz29Encoder& operator=(const Lz29Encoder&) = delete;

    // Encodes all of `in` as one file's data area. Another call encodes the next file of a
    // solid group: its matches may reach back into the files before it.
    CodecStatus EncodeFile(CodecInput& in, CodecOutput& out);

  private:
    struct Token {
        uint16_t symbol;
        uint16_t length;  // coded length value (rep and long matches)
        uint32_t distance;
    };
    struct Match {
        unsigned length = 0;
        uint32_t distance = 0;
        int rep = -1;  // index into rep_ when the distance is a recent one
    };

    bool Refill(CodecInput& in, bool& failed);
    void Slide();
    void SizeRows();
    void Insert(uint64_t pos);
    void HashUpTo(uint64_t limit);
    void FindMatch(uint64_t pos, unsigned maxLength, unsigned ways, Match& best);
    unsigned MatchLength(const uint8_t* a, const uint8_t* b, unsigned maxLength) const;
    int Score(const Match& m) const;
    void EmitLiteral(uint8_t byte);
    void EmitMatch(const Match& m);
    void PushDistance(uint32_t distance);
    bool FlushBlock(bool last, CodecOutput& out);
    void WriteTables(const std::vector<uint8_t>& lengths);

    EncoderLevel level_;
    uint32_t window_;
    // Buffer and hash rows grow with the data up to their full size: most files are far
    // smaller than the window, and clearing a window's worth per file would cost more than
    // coding them.
    std::vector<uint8_t> buf_;
    std::size_t bufLimit_;
    uint64_t bufStart_ = 0;  // absolute position of buf_[0]
    uint64_t end_ = 0;       // absolute end of the data read so far
    uint64_t pos_ = 0;       // absolute position of the next byte to code
    uint64_t hashed_ = 0;    // positions below this are in the rows
    // Four-byte hash: each row holds the latest `ways` positions round a ring that starts
    // at the row's head, as the low 24 bits of the position above eight more hash bits, so
    // that a row of 16 is one cache line and most strangers are passed over without
    // reading the window.
    unsigned rowBits_ = 0;
    unsigned maxRowBits_;
    std::vector<uint32_t> rows_;
    std::vector<uint8_t> rowHead_;
    std::vector<uint32_t> head3_;  // three-byte hash: only the latest, for short near matches

    std::array<uint32_t, 4> rep_{};
    uint32_t lastLength_ = 0;

    std::vector<Token> tokens_;
    std::array<uint32_t, 299> mainCount_{};
    std::array<uint32_t, 60> distCount_{};
    std::array<uint32_t, 17> lowCount_{};
    std::array<uint32_t, 28> lengthCount_{};
    BitWriter bits_;
};

}  // namespace kx::rar::codec
