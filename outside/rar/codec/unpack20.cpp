// The unpack-20 decoder. The data carries no end marker: a file ends when its unpacked size
// is reached, and the tables the next file of a solid group starts with may follow.
#include "outside/rar/codec/unpack20.h"

#include <cstdlib>
#include <utility>

#include "outside/rar/codec/lz29_tables.h"

namespace kx::rar::codec {
namespace {

using namespace lz20;

constexpr uint64_t FlushBytes = WindowBytes / 4;

}  // namespace

int AudioChannel20::Predict(int channelDelta) const {
    // The differences as they stand once the newest one has moved in.
    const int d1 = lastDelta_;
    const int d2 = lastDelta_ - diff_[0];
    const int d3 = diff_[1];
    const int d4 = diff_[2];
    int sum = 8 * lastByte_ + weight_[0] * d1 + weight_[1] * d2 + weight_[2] * d3 +
              weight_[3] * d4 + weight_[4] * channelDelta;
    return (sum >> 3) & 0xFF;
}

uint8_t AudioChannel20::Decode(uint8_t delta, int& channelDelta) {
    const int predicted = Predict(channelDelta);
    diff_ = {lastDelta_, lastDelta_ - diff_[0], diff_[1], diff_[2]};
    ++count_;
    const uint8_t value = static_cast<uint8_t>(predicted - delta);

    // How far off each weight, moved by one step either way, would have been.
    const int e = static_cast<int8_t>(delta) * 8;
    error_[0] += static_cast<uint32_t>(std::abs(e));
    for (unsigned i = 0; i < 4; ++i) {
        error_[1 + 2 * i] += static_cast<uint32_t>(std::abs(e - diff_[i]));
        error_[2 + 2 * i] += static_cast<uint32_t>(std::abs(e + diff_[i]));
    }
    error_[9] += static_cast<uint32_t>(std::abs(e - channelDelta));
    error_[10] += static_cast<uint32_t>(std::abs(e + channelDelta));

    lastDelta_ = static_cast<int8_t>(value - lastByte_);
    channelDelta = lastDelta_;
    lastByte_ = value;

    if (count_ % 32 == 0) {
        unsigned best = 0;
        for (unsigned i = 1; i < error_.size(); ++i) {
            if (error_[i] < error_[best])
                best = i;
        }
        error_ = {};
        if (best != 0) {
            int& w = weight_[(best - 1) / 2];
            if (best % 2 == 1 && w >= -16)
                --w;
            else if (best % 2 == 0 && w < 16)
                ++w;
        }
    }
    return value;
}

Unpack20::Unpack20() : window_(WindowBytes) {}

void Unpack20::ResetState() {
    recent_ = {};
    recentNext_ = 0;
    lastDistance_ = 0;
    lastLength_ = 0;
    oldLengths_ = {};
    tablesRead_ = false;
    audio_ = false;
    channels_ = 1;
    channel_ = 0;
    channelDelta_ = 0;
    audioState_ = {};
}

CodecResult Unpack20::Unpack(bool solid, uint64_t unpSize, CodecInput& input, CodecOutput& output) {
    if (!solid)
        ResetState();
    LimitedOutput out(output, unpSize);
    out_ = &out;
    unpSize_ = unpSize;
    fileStart_ = flushed_ = window_.Pos();
    BitReader in(input);

    if (unpSize == 0) {
        // An empty file has nothing to get wrong, but its data may carry the tables for the
        // files after it.
        if (tablesRead_)
            ReadTrailingTables(in);
        else
            ReadTables(in);
        out_ = nullptr;
        return {};
    }
    Step step = tablesRead_ ? Step::Continue : ReadTables(in);
    if (step == Step::Continue)
        step = Decode(in);

    CodecResult result;
    if (step == Step::Error)
        result.status = CodecStatus::Corrupt;
    else if (in.InputFailed())
        result.status = CodecStatus::InputError;
    else if (in.Overrun())
        result.status = CodecStatus::Truncated;
    if (result.ok())
        ReadTrailingTables(in);
    if (result.ok() && !Flush())
        result.status = CodecStatus::OutputError;
    out_ = nullptr;
    return result;
}

Unpack20::Step Unpack20::ReadTables(BitReader& in) {
    const bool audio = in.Bit();
    std::array<uint8_t, MaxTableSize> lengths = oldLengths_;
    if (!in.Bit())
        lengths = {};
    unsigned channels = channels_;
    unsigned count = LzTableSize;
    if (audio) {
        channels = in.Get(2) + 1;
        count = channels * AudioSymbols;
    }

    std::array<uint8_t, PreCodeSymbols> pre{};
    for (uint8_t& l : pre) l = static_cast<uint8_t>(in.Get(4));
    HuffmanDecoder preCode;
    if (!preCode.Build(pre))
        return Step::Error;
    for (unsigned i = 0; i < count;) {
        if (in.Overrun())
            return Step::Done;
        int sym = preCode.Decode(in);
        if (sym < 0)
            return Step::Error;
        if (sym < 16) {
            lengths[i] = static_cast<uint8_t>((lengths[i] + sym) & 15);
            ++i;
        } else if (sym == 16) {
            if (i == 0)
                return Step::Error;
            for (unsigned n = in.Get(2) + 3; n > 0 && i < count; --n, ++i)
                lengths[i] = lengths[i - 1];
        } else {
            for (unsigned n = sym == 17 ? in.Get(3) + 3 : in.Get(7) + 11; n > 0 && i < count; --n)
                lengths[i++] = 0;
        }
    }
    if (in.Overrun())
        return Step::Done;

    // Built aside and taken over only when all are sound, so that a failed switch leaves the
    // tables as they were.
    const uint8_t* l = lengths.data();
    if (audio) {
        std::array<HuffmanDecoder, MaxChannels> codes;
        for (unsigned c = 0; c < channels; ++c) {
            if (!codes[c].Build({l + c * AudioSymbols, AudioSymbols}))
                return Step::Error;
        }
        audioCodes_ = std::move(codes);
        channels_ = channels;
        if (channel_ >= channels_)
            channel_ = 0;
    } else {
        HuffmanDecoder main, dist, len;
        if (!main.Build({l, MainSymbols}) || !dist.Build({l + MainSymbols, DistSymbols}) ||
            !len.Build({l + MainSymbols + DistSymbols, LengthSymbols})) {
            return Step::Error;
        }
        main_ = std::move(main);
        dist_ = std::move(dist);
        len_ = std::move(len);
    }
    audio_ = audio;
    oldLengths_ = lengths;
    tablesRead_ = true;
    return Step::Continue;
}

bool Unpack20::Copy(uint32_t length, uint32_t distance) {
    recent_[recentNext_++ & 3] = distance;
    lastDistance_ = distance;
    lastLength_ = length;
    if (length == 0)
        return true;
    // A distance before the first byte ever produced is damage (the window holds nothing).
    if (distance == 0 || distance > window_.Pos() || distance > WindowBytes)
        return false;
    window_.Copy(distance, length);
    return true;
}

bool Unpack20::Flush() {
    bool ok = window_.WriteOut(flushed_, window_.Pos(), *out_);
    flushed_ = window_.Pos();
    return ok;
}

Unpack20::Step Unpack20::Decode(BitReader& in) {
    using lz29::Dist;
    using lz29::LengthBase;
    using lz29::LengthBits;
    using lz29::ShortBase;
    using lz29::ShortBits;
    for (;;) {
        if (window_.Pos() - flushed_ >= FlushBytes && !Flush())
            return Step::Error;
        if (window_.Pos() - fileStart_ >= unpSize_ || in.Overrun())
            return Step::Done;
        if (audio_) {
            int sym = audioCodes_[channel_].Decode(in);
            if (sym < 0)
                return Step::Error;
            if (sym == 256) {
                if (Step step = ReadTables(in); step != Step::Continue)
                    return step;
                continue;
            }
            window_.Put(audioState_[channel_].Decode(static_cast<uint8_t>(sym), channelDelta_));
            if (++channel_ == channels_)
                channel_ = 0;
            continue;
        }
        int sym = main_.Decode(in);
        if (sym < 0)
            return Step::Error;
        if (sym < 256) {
            window_.Put(static_cast<uint8_t>(sym));
            continue;
        }
        uint32_t length = 0;
        uint32_t distance = 0;
        if (sym >= static_cast<int>(FirstLong)) {
            unsigned s = static_cast<unsigned>(sym) - FirstLong;
            length = LengthBase[s] + 3 + in.Get(LengthBits[s]);
            int ds = dist_.Decode(in);
            if (ds < 0)
                return Step::Error;
            distance = Dist.base[ds] + 1 + in.Get(Dist.bits[ds]);
            length += LongBonus(distance);
        } else if (sym == static_cast<int>(NewTable)) {
            if (Step step = ReadTables(in); step != Step::Continue)
                return step;
            continue;
        } else if (sym >= static_cast<int>(FirstShort)) {
            unsigned s = static_cast<unsigned>(sym) - FirstShort;
            distance = ShortBase[s] + 1 + in.Get(ShortBits[s]);
            length = 2;
        } else if (sym >= static_cast<int>(FirstRep)) {
            // 257 is the distance used last, 260 the one four matches back.
            distance = recent_[(recentNext_ - (static_cast<unsigned>(sym) - RepeatLast)) & 3];
            int ls = len_.Decode(in);
            if (ls < 0)
                return Step::Error;
            length = LengthBase[ls] + 2 + in.Get(LengthBits[ls]) + RepBonus(distance);
        } else {
            distance = lastDistance_;
            length = lastLength_;
        }
        if (!Copy(length, distance))
            return Step::Error;
    }
}

// RAR 2.x puts the tables of the next file of a solid group at the end of the one before.
// Bits after the file's last byte that do not make a table switch and a complete table are
// padding, and the tables stay as they were.
void Unpack20::ReadTrailingTables(BitReader& in) {
    if (!tablesRead_)
        return;
    int sym = audio_ ? audioCodes_[channel_].Decode(in) : main_.Decode(in);
    if (in.Overrun() || sym != static_cast<int>(audio_ ? 256 : NewTable))
        return;
    // Tables commit only once complete; a damaged switch here leaves the old ones.
    ReadTables(in);
}

}  // namespace kx::rar::codec
