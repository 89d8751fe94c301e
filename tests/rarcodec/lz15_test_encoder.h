// An encoder of the unpack-15 coding for the tests alone: no program on our machines writes
// it. It runs the decoder's own model, so each list and average moves as it will when read,
// and it chooses forms so that suitable input reaches every kind of token.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "outside/rar/codec/unpack15.h"
#include "tests/rarcodec/codec_test_util.h"
#include "tests/rarcodec/test_match_finder.h"

namespace kx::rar::codec::test {

struct Lz15Counts {
    unsigned literals = 0, longMatches = 0, shortMatches = 0, farMatches = 0;
    unsigned repeats = 0, repeatsAgain = 0, switches = 0;
    std::array<unsigned, 4> reps{};
    unsigned storedLiterals = 0, storedMatches = 0, storedExits = 0;
    std::array<unsigned, 8> codesUsed{};  // by lz15::Code, for literals and long matches

    Lz15Counts& operator+=(const Lz15Counts& o);
};

class Lz15TestEncoder {
  public:
    Lz15TestEncoder();
    // One file's data area; the files given to one encoder make a solid group.
    Bytes EncodeFile(const Bytes& data);
    const Lz15Counts& Counts() const { return counts_; }

  private:
    struct Event {
        enum Kind : uint8_t { Refill, Flag, Bits } kind;
        uint32_t value = 0;
        unsigned count = 0;
    };
    void Put(uint32_t value, unsigned count) { events_.push_back({Event::Bits, value, count}); }
    void PutCode(lz15::Code code, unsigned symbol);
    void Flag(bool bit);
    std::size_t StoredStep(std::size_t pos, std::size_t end);
    std::size_t NormalStep(std::size_t pos, std::size_t end);
    void Short(unsigned selector, unsigned value, unsigned extra, const Match15& expect);

    Model15 model_;
    std::array<std::vector<uint32_t>, 7> codes_;
    std::array<std::vector<uint8_t>, 7> lengths_;
    TestMatchFinder finder_{lz15::WindowBytes - 1};
    std::vector<Event> events_;
    int flagsLeft_ = 0;
    bool started_ = false;
    unsigned shortTokens_ = 0;
    Lz15Counts counts_;
};

}  // namespace kx::rar::codec::test
