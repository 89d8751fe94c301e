// The unpack-29 decoder. Positions are absolute byte counts, so a filter waiting for its
// block and the part of the window not yet written never get confused by the wrap.
#include "outside/rar/codec/unpack29.h"

#include "outside/rar/codec/ppmd_h.h"

namespace kx::rar::codec {
namespace {

using namespace lz29;

// This sizes the window and also bounds the distances Copy accepts, so both have to come from the
// same constant.
constexpr uint32_t WindowBytes = MaxWindowBytes;

}  // namespace

Unpack29::Unpack29() : window_(WindowBytes) {}
// Defined here because the header merely declares PpmdH, and destroying the unique_ptr needs the
// complete type.
Unpack29::~Unpack29() = default;

// The window position is left counting, since Unpack measures each file from fileStart_, and a
// PpmdH object already made stays allocated.
void Unpack29::ResetState() {
    rep_ = {};
    lastLength_ = 0;
    prevLowDist_ = 0;
    lowDistRepeat_ = 0;
    oldLengths_ = {};
    tablesRead_ = false;
    ppmBlock_ = false;
    escChar_ = 2;
    programs_.clear();
    pending_.clear();
    lastFilter_ = 0;
}

CodecResult Unpack29::Unpack(bool solid, uint64_t unpSize, CodecInput& input, CodecOutput& output) {
    if (!solid)
        ResetState();
    // Filters never reach across files; what one file left waiting is void.
    pending_.clear();
    result_ = {};
    LimitedOutput out(output, unpSize);
    // Points at a local, so it has to be null again before Unpack returns.
    out_ = &out;
    unpSize_ = unpSize;
    // Bytes before this position belong to earlier files: matches may still reach them, but Flush
    // starts writing here.
    fileStart_ = flushed_ = window_.Pos();
    BitReader in(input);

    // A solid file may go straight on with the tables and block kind of the one before. Both
    // decoders return Continue after a table switch, and ppmBlock_ then picks the decoder for the
    // next block.
    Step step = Step::Continue;
    if (!tablesRead_)
        step = ReadTables(in);
    while (step == Step::Continue) step = ppmBlock_ ? DecodePpm(in) : DecodeLz(in);

    const uint64_t produced = window_.Pos() - fileStart_;
    // AddFilter and Flush may already have stored a more exact status, which Corrupt must not
    // replace.
    if (step == Step::Error && result_.ok())
        result_.status = CodecStatus::Corrupt;
    if (result_.ok() && in.InputFailed())
        result_.status = CodecStatus::InputError;
    // Sound data never needs a bit past its end, even when what was decoded from the
    // missing bits happens to complete the file.
    if (result_.ok() && in.Overrun())
        result_.status = CodecStatus::Truncated;
    // An end mark before the promised size is damage. The overrun test comes first, so input that
    // ran out is reported as Truncated instead.
    if (result_.ok() && produced < unpSize && step == Step::EndOfFile)
        result_.status = CodecStatus::Corrupt;
    // A failing filter sets result_ inside Flush; the second ok() test keeps that status from
    // turning into OutputError.
    if (result_.ok() && !Flush(true) && result_.ok())
        result_.status = CodecStatus::OutputError;
    out_ = nullptr;
    return result_;
}

Unpack29::Step Unpack29::ReadTables(BitReader& in) {
    in.AlignToByte();
    // The flag bit is peeked and not consumed, so StartBlock gets the reader still at the start of
    // the byte.
    if (in.Peek(1)) {
        ppmBlock_ = true;
        if (!ppm_)
            ppm_ = std::make_unique<PpmdH>();
        if (!ppm_->StartBlock(in, escChar_))
            return Step::Error;
        tablesRead_ = true;
        return in.Overrun() ? Step::EndOfFile : Step::Continue;
    }
    in.Skip(1);
    ppmBlock_ = false;
    prevLowDist_ = 0;
    lowDistRepeat_ = 0;
    // The lengths read below are added to oldLengths_, so zeroing them makes the new ones
    // absolute.
    if (!in.Bit())
        oldLengths_ = {};

    std::array<uint8_t, PreCodeSymbols> pre{};
    for (unsigned i = 0; i < PreCodeSymbols;) {
        uint8_t l = static_cast<uint8_t>(in.Get(4));
        // Fifteen is an escape: a count of 0 after it means a real length of 15, any other count n
        // means n + 2 zeros. So 15 followed by 3 gives five zero lengths.
        if (l == 15) {
            unsigned zeros = in.Get(4);
            if (zeros != 0) {
                for (zeros += 2; zeros > 0 && i < PreCodeSymbols; --zeros) pre[i++] = 0;
                continue;
            }
        }
        pre[i++] = l;
    }
    HuffmanDecoder preCode;
    if (!preCode.Build(pre))
        return Step::Error;
    std::array<uint8_t, TableSize> lengths{};
    for (unsigned i = 0; i < TableSize;) {
        if (in.Overrun())
            return Step::EndOfFile;
        int sym = preCode.Decode(in);
        if (sym < 0)
            return Step::Error;
        if (sym < 16) {
            // A delta modulo 16: an old length of 5 with symbol 14 gives 19 & 15 = 3.
            lengths[i] = static_cast<uint8_t>((oldLengths_[i] + sym) & 15);
            ++i;
        } else if (sym < 18) {
            if (i == 0)
                return Step::Error;
            // Symbol 16 repeats the length before it 3 to 10 times, symbol 17 does so 11 to 138
            // times; a run is cut off at the end of the table.
            unsigned n = sym == 16 ? in.Get(3) + 3 : in.Get(7) + 11;
            for (; n > 0 && i < TableSize; --n, ++i) lengths[i] = lengths[i - 1];
        } else {
            unsigned n = sym == 18 ? in.Get(3) + 3 : in.Get(7) + 11;
            for (; n > 0 && i < TableSize; --n) lengths[i++] = 0;
        }
    }
    if (in.Overrun())
        return Step::EndOfFile;
    // Saved after the overrun test, so that lengths decoded from missing bits do not become the
    // base of the next table.
    oldLengths_ = lengths;
    const uint8_t* l = lengths.data();
    if (!main_.Build({l, MainSymbols}) || !dist_.Build({l + MainSymbols, DistSymbols}) ||
        !low_.Build({l + MainSymbols + DistSymbols, LowDistSymbols}) ||
        !len_.Build({l + MainSymbols + DistSymbols + LowDistSymbols, LengthSymbols})) {
        return Step::Error;
    }
    tablesRead_ = true;
    return Step::Continue;
}

// Pos() keeps growing beyond the window size, so the WindowBytes limit is needed too: older bytes
// have been overwritten.
bool Unpack29::Copy(uint32_t length, uint32_t distance) {
    // A distance before the first byte ever produced is damage (the window holds nothing).
    if (distance == 0 || distance > window_.Pos() || distance > WindowBytes)
        return false;
    window_.Copy(distance, length);
    return true;
}

Unpack29::Step Unpack29::DecodeLz(BitReader& in) {
    for (;;) {
        if (window_.Pos() - flushed_ >= FlushBytes && !Flush(false))
            return Step::Error;
        if (in.Overrun())
            return Step::EndOfFile;
        // Taken before decoding, because one more symbol is read once the file is full: a 256
        // there tells whether the next solid file brings its own tables. Testing it ahead of sym <
        // 0 lets an undecodable symbol after the last byte end the file without an error.
        const bool complete = window_.Pos() - fileStart_ >= unpSize_;
        int sym = main_.Decode(in);
        if (complete && sym != 256)
            return Step::EndOfFile;  // data past the file's size is not ours to decode
        if (sym < 0)
            return Step::Error;
        if (sym < 256) {
            window_.Put(static_cast<uint8_t>(sym));
            continue;
        }
        if (sym >= 271) {
            unsigned s = static_cast<unsigned>(sym - 271);
            uint32_t length = LengthBase[s] + 3 + in.Get(LengthBits[s]);
            int ds = dist_.Decode(in);
            if (ds < 0)
                return Step::Error;
            uint32_t distance = Dist.base[ds] + 1;
            unsigned bits = Dist.bits[ds];
            // From slot 10 on, the lowest four distance bits have a code of their own and the
            // higher ones are raw. With 6 extra bits, a raw 3 and a low symbol 5 add 48 + 5 = 53.
            if (ds >= 10) {
                if (bits > 4)
                    distance += in.Get(bits - 4) << 4;
                if (lowDistRepeat_ > 0) {
                    --lowDistRepeat_;
                    distance += prevLowDist_;
                } else {
                    int low = low_.Decode(in);
                    if (low < 0)
                        return Step::Error;
                    // Sixteen reuses the previous low value for this match and the next 15 from
                    // these slots, which then read no low symbol.
                    if (low == 16) {
                        lowDistRepeat_ = 15;
                        distance += prevLowDist_;
                    } else {
                        distance += static_cast<uint32_t>(low);
                        prevLowDist_ = static_cast<uint32_t>(low);
                    }
                }
            } else {
                distance += in.Get(bits);
            }
            // Far matches run longer than their symbols say: a coded length of 3 at distance
            // 0x50000 copies 5 bytes.
            if (distance >= 0x2000) {
                ++length;
                if (distance >= 0x40000)
                    ++length;
            }
            // The braces build a whole array from the old values before the assignment, so just
            // the oldest distance is lost.
            rep_ = {distance, rep_[0], rep_[1], rep_[2]};
            lastLength_ = length;
            if (!Copy(length, distance))
                return Step::Error;
            continue;
        }
        if (sym == 256) {
            if (in.Bit())
                return ReadTables(in);
            // End of this file's data; the bit after it says whether the next file of a
            // solid group starts with new tables.
            tablesRead_ = !in.Bit();
            return Step::EndOfFile;
        }
        if (sym == 257) {
            Step step = ReadFilter(in);
            if (step != Step::Continue)
                return step;
            continue;
        }
        if (sym == 258) {
            // A zero length means there has been no match to repeat yet, and the symbol does
            // nothing.
            if (lastLength_ != 0 && !Copy(lastLength_, rep_[0]))
                return Step::Error;
            continue;
        }
        if (sym < 263) {
            // Moves the chosen distance to the front: {10, 20, 30, 40} with symbol 261 becomes
            // {30, 10, 20, 40}.
            unsigned i = static_cast<unsigned>(sym - 259);
            uint32_t distance = rep_[i];
            for (; i > 0; --i) rep_[i] = rep_[i - 1];
            rep_[0] = distance;
            int ls = len_.Decode(in);
            if (ls < 0)
                return Step::Error;
            uint32_t length = LengthBase[ls] + 2 + in.Get(LengthBits[ls]);
            lastLength_ = length;
            if (!Copy(length, distance))
                return Step::Error;
            continue;
        }
        unsigned s = static_cast<unsigned>(sym - 263);
        uint32_t distance = ShortBase[s] + 1 + in.Get(ShortBits[s]);
        rep_ = {distance, rep_[0], rep_[1], rep_[2]};
        lastLength_ = 2;
        if (!Copy(2, distance))
            return Step::Error;
    }
}

Unpack29::Step Unpack29::DecodePpm(BitReader& in) {
    for (;;) {
        if (window_.Pos() - flushed_ >= FlushBytes && !Flush(false))
            return Step::Error;
        if (in.Overrun())
            return Step::EndOfFile;
        const bool complete = window_.Pos() - fileStart_ >= unpSize_;
        int ch = ppm_->DecodeChar(in);
        // Once the file is full, a failed decode counts as its end, and so does a plain character
        // below; an escape is still followed.
        if (ch < 0)
            return complete ? Step::EndOfFile : Step::Error;
        if (complete && ch != escChar_)
            return Step::EndOfFile;
        if (ch != escChar_) {
            window_.Put(static_cast<uint8_t>(ch));
            continue;
        }
        int next = ppm_->DecodeChar(in);
        if (next < 0)
            return Step::Error;
        switch (next) {
            case 0:
                return ReadTables(in);
            case 2:
                return Step::EndOfFile;
            case 3: {
                Step step = ReadFilterPpm(in);
                if (step != Step::Continue)
                    return step;
                break;
            }
            case 4: {
                // Three bytes, high one first, plus 2: 0, 1, 0 gives distance 258. Lengths start
                // at 32. The distances and length kept for LZ blocks are not touched.
                uint32_t distance = 0;
                for (int i = 0; i < 3; ++i) {
                    int c = ppm_->DecodeChar(in);
                    if (c < 0)
                        return Step::Error;
                    distance = (distance << 8) | static_cast<uint32_t>(c);
                }
                int length = ppm_->DecodeChar(in);
                if (length < 0 || !Copy(static_cast<uint32_t>(length) + 32, distance + 2))
                    return Step::Error;
                break;
            }
            case 5: {
                int length = ppm_->DecodeChar(in);
                // Distance 1 repeats the last byte, 4 to 259 times.
                if (length < 0 || !Copy(static_cast<uint32_t>(length) + 4, 1))
                    return Step::Error;
                break;
            }
            default:
                // Writes the escape character itself, not the code after it, which is how that
                // byte appears as a literal.
                window_.Put(static_cast<uint8_t>(ch));
                break;
        }
    }
}

}  // namespace kx::rar::codec
