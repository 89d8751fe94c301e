// The match search the test encoders share: hash chains of 3-byte strings over every byte of
// a group, so that later files find their matches in earlier ones.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/rarcodec/codec_test_util.h"

namespace kx::rar::codec::test {

class TestMatchFinder {
  public:
    explicit TestMatchFinder(uint32_t maxDistance)
        : maxDistance_(maxDistance), head_(HashSize, -1) {}

    // The next file of the group; returns where it starts.
    std::size_t Append(const Bytes& data) {
        std::size_t start = history_.size();
        history_.insert(history_.end(), data.begin(), data.end());
        prev_.resize(history_.size(), -1);
        return start;
    }
    std::size_t Size() const { return history_.size(); }
    uint8_t At(std::size_t pos) const { return history_[pos]; }

    uint32_t MatchLength(std::size_t pos, uint32_t distance, std::size_t end) const {
        if (distance == 0 || distance > pos || distance > maxDistance_)
            return 0;
        uint32_t n = 0;
        while (pos + n < end && n < 300 && history_[pos + n] == history_[pos + n - distance]) ++n;
        return n;
    }

    // The longest match the chain knows: {length, distance}, {0, 0} for none.
    std::pair<uint32_t, uint32_t> Longest(std::size_t pos, std::size_t end) {
        while (inserted_ < pos) Insert(inserted_++);
        std::pair<uint32_t, uint32_t> best{0, 0};
        if (pos + 2 >= history_.size())
            return best;
        unsigned tries = 0;
        for (int32_t c = head_[Hash(pos)]; c >= 0 && tries < ChainLimit; c = prev_[c], ++tries) {
            uint32_t d = static_cast<uint32_t>(pos - static_cast<std::size_t>(c));
            if (d > maxDistance_)
                break;
            uint32_t l = MatchLength(pos, d, end);
            if (l > best.first)
                best = {l, d};
        }
        return best;
    }

    // The nearest distance up to 256 where the next two bytes stood before; 0 for none.
    uint32_t NearPair(std::size_t pos, std::size_t end) const {
        for (uint32_t d = 1; d <= 256 && d <= pos && pos + 1 < end; ++d) {
            if (history_[pos] == history_[pos - d] && history_[pos + 1] == history_[pos + 1 - d])
                return d;
        }
        return 0;
    }

  private:
    static constexpr unsigned HashBits = 16;
    static constexpr std::size_t HashSize = std::size_t{1} << HashBits;
    static constexpr unsigned ChainLimit = 64;

    uint32_t Hash(std::size_t pos) const {
        return (history_[pos] * 0x9E37u ^ history_[pos + 1] * 0x1F3u ^ history_[pos + 2]) &
               (HashSize - 1);
    }
    void Insert(std::size_t pos) {
        if (pos + 2 >= history_.size())
            return;
        uint32_t h = Hash(pos);
        prev_[pos] = head_[h];
        head_[h] = static_cast<int32_t>(pos);
    }

    uint32_t maxDistance_;
    Bytes history_;
    std::vector<int32_t> head_, prev_;
    std::size_t inserted_ = 0;
};

}  // namespace kx::rar::codec::test
