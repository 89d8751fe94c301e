// The unpack-15 decoder (RAR 1.5 data). The coding has no tables in the stream: fixed prefix
// codes select places in adaptive lists of bytes, distance parts and flag bytes, and running
// averages choose between the fixed codes. Model15 holds that state; the test encoder runs
// the same model, so both sides move every list the same way.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "outside/rar/codec/codec_io.h"
#include "outside/rar/codec/huffman.h"
#include "outside/rar/codec/window.h"

namespace kx::rar::codec {

namespace lz15 {

inline constexpr uint32_t WindowBytes = 0x10000;

// The fixed codes, by the code lengths of their symbols (canonical, as everywhere in RAR).
// Unary is no table: a long match's raw length in zeros and a one, or eight zeros and the
// value.
enum class Code : uint8_t { Length1, Length2, Place0, Place1, Place2, Place3, Place4, Unary };
std::span<const uint8_t> CodeLengths(Code code);

// The prefix codes of the short-match selector: four sets, by the average short length and
// by a switch the stream can flip. Each entry is the code, left-aligned in 8 bits, and its
// length; the selector is the index of the entry that matches.
struct ShortCode {
    uint8_t bits;
    uint8_t length;
};
inline constexpr unsigned ShortSelectors = 15;
std::span<const ShortCode> ShortCodes(bool longAverage, bool alternative);

}  // namespace lz15

struct Match15 {
    uint32_t length = 0;
    uint32_t distance = 0;  // 0: none (damage, or no copy at all)
};

class Model15 {
  public:
    // A file that does not continue a solid group starts from this state.
    void Reset();
    // Every file, solid or not, starts outside the stored form and with no repeats pending.
    void StartFile();

    lz15::Code LiteralCode() const;
    lz15::Code LongLengthCode() const;
    lz15::Code LongPlaceCode() const;
    std::span<const lz15::ShortCode> ShortCodes() const {
        return lz15::ShortCodes(shortAverage_ >= 37, alternativeShort_);
    }
    // Whether a flag bit pair means literal or long match (the order changes with use).
    bool MatchesFirst() const { return matchWeight_ > literalWeight_; }
    bool RepeatPending() const { return repeatCount_ == 2; }
    bool Stored() const { return stored_; }

    // Each takes the place a code named (places beyond 255 are damage, checked by callers)
    // and moves the lists and averages on as the decoder must.
    uint8_t TakeLiteral(unsigned place, unsigned flagsLeft);
    uint8_t TakeFlags(unsigned place);
    Match15 LongMatch(unsigned raw, unsigned place, unsigned low7);
    // Selector 0..8: `value` is a place; 10..13: a raw length; 14: a raw length and `extra`
    // the 15 distance bits; 9: nothing. A length of 0 with distance 0 means the selector
    // switched the short codes instead.
    Match15 ShortMatch(unsigned selector, unsigned value, unsigned extra);
    // The last match once more, after two such repeats in a row.
    Match15 RepeatAgain() {
        literalRun_ = 0;
        return {lastLength_, lastDistance_};
    }
    void EndRepeats() { repeatCount_ = 0; }
    void LeaveStored() {
        stored_ = false;
        literalRun_ = 0;
    }

    // For the encoder: where a value sits now in its list.
    unsigned LiteralPlace(uint8_t byte) const;
    unsigned LongPlace(unsigned high) const;
    unsigned ShortPlace(uint32_t distance) const;
    unsigned FlagsPlace(uint8_t flags) const;
    uint32_t Recent(unsigned back) const { return recent_[(recentNext_ - back) & 3]; }
    Match15 Last() const { return {lastLength_, lastDistance_}; }
    uint32_t BoostLimit() const { return boostLimit_; }

  private:
    using List = std::array<uint32_t, 256>;  // value << 8 | use count
    static void Rescale(List& list, List& firstOfCount);
    static uint32_t Promote(List& list, List& firstOfCount, unsigned place, uint32_t limit);
    void Remember(uint32_t distance, uint32_t length);

    List literals_{}, literalFirst_{};
    List longs_{}, longFirst_{};
    List flags_{}, flagsFirst_{};
    std::array<uint8_t, 256> shorts_{};

    uint32_t literalAverage_ = 0, longPlaceAverage_ = 0;
    uint32_t shortAverage_ = 0, longAverage_ = 0, nearAverage_ = 0;
    uint32_t literalWeight_ = 0, matchWeight_ = 0;
    uint32_t boostLimit_ = 0;  // long distances from here on get one more byte of length
    unsigned literalRun_ = 0;
    bool alternativeShort_ = false;
    bool stored_ = false;
    unsigned repeatCount_ = 0;

    std::array<uint32_t, 4> recent_{};
    unsigned recentNext_ = 0;
    uint32_t lastDistance_ = 0, lastLength_ = 0;
};

class Unpack15 {
  public:
    Unpack15();

    // Decodes one file's data area. `solid` continues window, lists and averages of the
    // file before.
    CodecResult Unpack(bool solid, uint64_t unpSize, CodecInput& in, CodecOutput& out);

  private:
    enum class Step { Continue, Error };

    void ReadFlags(BitReader& in);
    bool NextFlag(BitReader& in);
    Step Literal(BitReader& in);
    Step LongMatch(BitReader& in);
    Step ShortMatch(BitReader& in);
    int Decode(BitReader& in, lz15::Code code) const;
    bool Copy(const Match15& m);
    bool Flush();

    Window window_;
    Model15 model_;
    std::array<HuffmanDecoder, 7> codes_;
    uint64_t flushed_ = 0;
    LimitedOutput* out_ = nullptr;
    uint32_t flagBits_ = 0;
    int flagsLeft_ = 0;
    bool damaged_ = false;
};

}  // namespace kx::rar::codec
