// The unpack-20 decoder (RAR 2.0 and 2.6 data): Huffman-coded LZ blocks with four recent
// distances, and multimedia blocks of up to four byte channels, each with its own adaptive
// predictor.
#pragma once

#include <array>
#include <cstdint>

#include "outside/rar/codec/codec_io.h"
#include "outside/rar/codec/huffman.h"
#include "outside/rar/codec/window.h"

namespace kx::rar::codec {

namespace lz20 {

inline constexpr unsigned MainSymbols = 298;
inline constexpr unsigned DistSymbols = 48;
inline constexpr unsigned LengthSymbols = 28;
inline constexpr unsigned LzTableSize = MainSymbols + DistSymbols + LengthSymbols;
inline constexpr unsigned AudioSymbols = 257;  // 256 deltas and the table switch
inline constexpr unsigned MaxChannels = 4;
inline constexpr unsigned MaxTableSize = AudioSymbols * MaxChannels;
inline constexpr unsigned PreCodeSymbols = 19;
inline constexpr unsigned RepeatLast = 256;  // main symbols with a meaning of their own
inline constexpr unsigned FirstRep = 257;
inline constexpr unsigned FirstShort = 261;
inline constexpr unsigned NewTable = 269;
inline constexpr unsigned FirstLong = 270;
inline constexpr uint32_t WindowBytes = 0x100000;

// What a match of `distance` adds to the length its symbols carry.
inline constexpr uint32_t LongBonus(uint32_t distance) {
    return (distance >= 0x2000) + (distance >= 0x40000);
}
inline constexpr uint32_t RepBonus(uint32_t distance) {
    return (distance >= 0x101) + LongBonus(distance);
}

}  // namespace lz20

// One channel of a multimedia block: the next byte is predicted from the last one and the
// last four differences, with weights that move every 32 bytes towards the one whose error
// would have been smallest. The encoder of the tests shares it.
class AudioChannel20 {
  public:
    // The delta symbol that makes the next byte `value`.
    uint8_t DeltaFor(uint8_t value, int channelDelta) const {
        return static_cast<uint8_t>(Predict(channelDelta) - value);
    }
    // The next byte for a decoded delta; `channelDelta` is shared by all channels.
    uint8_t Decode(uint8_t delta, int& channelDelta);

  private:
    int Predict(int channelDelta) const;

    std::array<int, 5> weight_{};
    std::array<int, 4> diff_{};  // the last differences, newest first
    int lastDelta_ = 0;
    int lastByte_ = 0;
    std::array<uint32_t, 11> error_{};
    uint32_t count_ = 0;
};

class Unpack20 {
  public:
    Unpack20();

    // Decodes one file's data area. `solid` continues window, distances, tables and
    // predictors of the file before.
    CodecResult Unpack(bool solid, uint64_t unpSize, CodecInput& in, CodecOutput& out);

  private:
    enum class Step { Continue, Done, Error };

    void ResetState();
    Step ReadTables(BitReader& in);
    Step Decode(BitReader& in);
    void ReadTrailingTables(BitReader& in);
    bool Copy(uint32_t length, uint32_t distance);
    bool Flush();

    Window window_;
    uint64_t fileStart_ = 0;
    uint64_t flushed_ = 0;
    uint64_t unpSize_ = 0;
    LimitedOutput* out_ = nullptr;

    std::array<uint32_t, 4> recent_{};
    unsigned recentNext_ = 0;
    uint32_t lastDistance_ = 0;
    uint32_t lastLength_ = 0;

    std::array<uint8_t, lz20::MaxTableSize> oldLengths_{};
    bool tablesRead_ = false;
    bool audio_ = false;
    unsigned channels_ = 1;
    unsigned channel_ = 0;
    int channelDelta_ = 0;
    std::array<AudioChannel20, lz20::MaxChannels> audioState_{};
    HuffmanDecoder main_, dist_, len_;
    std::array<HuffmanDecoder, lz20::MaxChannels> audioCodes_;
};

}  // namespace kx::rar::codec
