// The sliding window every decoder writes into, with absolute positions and the part not
// yet handed to the output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "outside/rar/codec/codec_io.h"

namespace kx::rar::codec {

class Window {
    // A byte type of its own: stores through unsigned char may alias anything, and the
    // decoders' positions and bit buffers would be reloaded after every byte written.
    enum class Cell : uint8_t {};

  public:
    explicit Window(uint32_t sizeBytes) : data_(sizeBytes), mask_(sizeBytes - 1) {}

    uint64_t Pos() const { return pos_; }
    uint32_t Size() const { return mask_ + 1; }
    uint8_t At(uint64_t abs) const { return static_cast<uint8_t>(data_[abs & mask_]); }
    void Put(uint8_t byte) { data_[pos_++ & mask_] = static_cast<Cell>(byte); }
    // Callers check that `distance` reaches no further back than what was produced.
    void Copy(uint32_t distance, uint32_t length) {
        uint64_t src = pos_ - distance;
        std::size_t s = src & mask_;
        std::size_t d = pos_ & mask_;
        // Eight bytes at a time, each load before its store, front to back: with the source
        // at least eight behind, every load finds bytes already final; with a source almost
        // a window back, which wraps to just after the destination, every load is ahead of
        // what has been stored. Matches are mostly short, and a library copy costs a call.
        if (distance >= 8 && s + length <= data_.size() && d + length <= data_.size()) {
            Cell* to = &data_[d];
            const Cell* from = &data_[s];
            uint32_t i = 0;
            for (; i + 8 <= length; i += 8) {
                uint64_t v;
                std::memcpy(&v, from + i, 8);
                std::memcpy(to + i, &v, 8);
            }
            for (; i < length; ++i) to[i] = from[i];
            pos_ += length;
            return;
        }
        for (uint32_t i = 0; i < length; ++i) data_[(pos_ + i) & mask_] = data_[(src + i) & mask_];
        pos_ += length;
    }
    // Hands [from, to) to `out`; the range must lie within the last Size() bytes.
    bool WriteOut(uint64_t from, uint64_t to, CodecOutput& out) const {
        while (from < to) {
            std::size_t at = from & mask_;
            std::size_t n =
                static_cast<std::size_t>(std::min<uint64_t>(to - from, data_.size() - at));
            if (!out.Write(reinterpret_cast<const uint8_t*>(&data_[at]), n))
                return false;
            from += n;
        }
        return true;
    }
    void CopyOut(uint64_t from, uint32_t count, uint8_t* dest) const {
        for (uint32_t i = 0; i < count; ++i) dest[i] = static_cast<uint8_t>(data_[(from + i) & mask_]);
    }

  private:
    std::vector<Cell> data_;
    uint32_t mask_;
    uint64_t pos_ = 0;
};

// Passes on at most `limit` bytes: decoders may run past a file's size on damaged data.
class LimitedOutput : public CodecOutput {
  public:
    LimitedOutput(CodecOutput& out, uint64_t limit) : out_(out), left_(limit) {}
    bool Write(const uint8_t* data, std::size_t count) override {
        std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count, left_));
        left_ -= n;
        written_ += count;
        return n == 0 || out_.Write(data, n);
    }
    uint64_t Written() const { return written_; }

  private:
    CodecOutput& out_;
    uint64_t left_;
    uint64_t written_ = 0;
};

}  // namespace kx::rar::codec
