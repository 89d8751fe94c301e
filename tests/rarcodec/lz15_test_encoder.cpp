// The unpack-15 test encoder. Tokens are chosen and coded in stream order with the shared
// model; flag bytes are filled in afterwards, since each one names the kinds of the tokens
// that follow it.
#include "tests/rarcodec/lz15_test_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "outside/rar/codec/huffman.h"

namespace kx::rar::codec::test {
namespace {

using lz15::Code;

}  // namespace

// Turns files into unpack-15 data for the tests and counts the forms used, so that totals from
// several encoders can be added up. EncodeFile appends a file to the match finder, then calls
// StoredStep or NormalStep, whichever the model's state asks for, until the file is used up. Each
// step records bits and flags as events and moves the shared model on. A second pass turns the
// events into bytes. Model and finder live on between calls, so files must be given in the order
// they will be unpacked.
Lz15Counts& Lz15Counts::operator+=(const Lz15Counts& o) {
    literals += o.literals;
    longMatches += o.longMatches;
    shortMatches += o.shortMatches;
    farMatches += o.farMatches;
    repeats += o.repeats;
    repeatsAgain += o.repeatsAgain;
    switches += o.switches;
    storedLiterals += o.storedLiterals;
    storedMatches += o.storedMatches;
    storedExits += o.storedExits;
    for (unsigned k = 0; k < 4; ++k) reps[k] += o.reps[k];
    for (unsigned k = 0; k < codesUsed.size(); ++k) codesUsed[k] += o.codesUsed[k];
    return *this;
}

// Derives the canonical codes from the decoder's own code lengths. Both arrays are indexed by the
// value of Code, as PutCode relies on.
Lz15TestEncoder::Lz15TestEncoder() {
    for (unsigned c = 0; c < codes_.size(); ++c) {
        auto l = lz15::CodeLengths(Code(c));
        lengths_[c].assign(l.begin(), l.end());
        codes_[c] = CanonicalCodes(lengths_[c]);
    }
    model_.Reset();
}

void Lz15TestEncoder::PutCode(Code code, unsigned symbol) {
    const unsigned c = static_cast<unsigned>(code);
    Put(codes_[c][symbol], lengths_[c][symbol]);
}

// flagsLeft_ counts the flags still free in the current byte. After the first refill it is 8, and
// the eighth flag brings it to 0; the ninth makes it -1, so a new refill is recorded and 7 remain,
// since that flag uses one itself.
void Lz15TestEncoder::Flag(bool bit) {
    if (--flagsLeft_ < 0) {
        events_.push_back({Event::Refill});
        flagsLeft_ = 7;
    }
    events_.push_back({Event::Flag, bit, 1});
}

// In the stored form: literals by place + 1, matches of 3 or 4 bytes, or the way out.
std::size_t Lz15TestEncoder::StoredStep(std::size_t pos, std::size_t end) {
    auto [len, dist] = finder_.Longest(pos, end);
    const Code code = model_.LiteralCode();
    // A match of 6 or more is worth leaving the stored form for. Symbol 0 and a one bit say so,
    // and pos stays put, so NormalStep codes the same bytes next.
    if (len >= 6) {
        PutCode(code, 0);
        Put(1, 1);
        model_.LeaveStored();
        ++counts_.storedExits;
        return pos;
    }
    // The limit is 8223, whose upper part, 8223 >> 5 = 256, is the largest symbol sent for a
    // distance. A distance of 100 goes out as symbol 3 and the low bits 4.
    if (len >= 3 && dist <= (256u << 5 | 31)) {
        len = std::min(len, 4u);
        PutCode(code, 0);
        Put(0, 1);
        Put(len == 4, 1);
        PutCode(Code::Place2, dist >> 5);
        Put(dist & 31, 5);
        ++counts_.storedMatches;
        return pos + len;
    }
    unsigned place = model_.LiteralPlace(finder_.At(pos));
    // Symbol 0 is taken by matches and the way out, so places are shifted up by one.
    PutCode(code, place + 1);
    model_.TakeLiteral(place, 0);
    ++counts_.storedLiterals;
    return pos + 1;
}

// Codes one short token: two zero flags, the selector's code, then what that selector needs.
// Selectors 0 to 8 take a place, 10 to 13 a length, 14 a length and 15 distance bits, and 9
// nothing.
void Lz15TestEncoder::Short(unsigned selector, unsigned value, unsigned extra,
                            const Match15& expect) {
    Flag(false);
    Flag(false);
    // While a repeat is pending, the next bit says whether it goes on; the zero declines it, and
    // the model must be told as well.
    if (model_.RepeatPending()) {
        Put(0, 1);
        model_.EndRepeats();
    }
    const lz15::ShortCode c = model_.ShortCodes()[selector];
    // The code sits at the top of a byte: with length 3, 0xA0 is shifted down by 5 and written as
    // 5.
    Put(c.bits >> (8 - c.length), c.length);
    if (selector < 9) {
        PutCode(Code::Place2, value);
    } else if (selector >= 10 && selector < 14) {
        PutCode(Code::Length1, value);
    } else if (selector == 14) {
        PutCode(Code::Length2, value);
        Put(extra, 15);
    }
    // Applies the token to the model as a decoder would and compares the result with the match the
    // caller meant.
    Match15 got = model_.ShortMatch(selector, value, extra);
    EXPECT_TRUE(got.length == expect.length && got.distance == expect.distance)
        << "selector " << selector;
    ++shortTokens_;
}

std::size_t Lz15TestEncoder::NormalStep(std::size_t pos, std::size_t end) {
    // Now and then the short codes switch over, so that both sets are used.
    if (shortTokens_ % 211 == 100) {
        // Selector 10 with the value 255 is the switch and stands for no bytes. Short raises
        // shortTokens_ from 100 to 101, so the next call goes on with the data at the same pos.
        Short(10, 255, 0, {});
        ++counts_.switches;
        return pos;
    }
    auto [len, dist] = finder_.Longest(pos, end);
    const uint32_t boost = model_.BoostLimit();
    const Match15 last = model_.Last();

    // The same match as the one before, whenever the data allows it.
    if (last.length > 0 && finder_.MatchLength(pos, last.distance, end) >= last.length &&
        last.length >= len) {
        // A pending repeat costs two flags and a single bit; otherwise selector 9 starts a repeat.
        if (model_.RepeatPending()) {
            Flag(false);
            Flag(false);
            Put(1, 1);
            model_.RepeatAgain();
            ++counts_.repeatsAgain;
        } else {
            Short(9, 0, 0, last);
            ++counts_.repeats;
        }
        return pos + last.length;
    }
    // One of the last four distances.
    uint32_t repLen = 0;
    unsigned repBack = 0;
    for (unsigned back = 1; back <= 4; ++back) {
        uint32_t d = model_.Recent(back);
        uint32_t bonus = (d > 256) + (d >= boost);
        // Values end at 255, but for the newest distance at 254, because 255 with selector 10
        // means the switch. With back 2 and a distance of 300 below the boost limit, the bonus is
        // 1 and lengths 3 to 258 fit.
        uint32_t l =
            std::min(finder_.MatchLength(pos, d, end), (back == 1 ? 254 : 255) + 2 + bonus);
        if (l >= 2 + bonus && l > repLen) {
            repLen = l;
            repBack = back;
        }
    }
    if (repLen > 0 && repLen >= len) {
        uint32_t d = model_.Recent(repBack);
        Short(9 + repBack, repLen - 2 - (d > 256) - (d >= boost), 0, {repLen, d});
        ++counts_.reps[repBack - 1];
        return pos + repLen;
    }
    // Near distances by their place in the short list, up to 10 bytes.
    if (len == 0 && (dist = finder_.NearPair(pos, end)) != 0)
        len = 2;
    if (len >= 2 && dist <= 256 && len <= 10) {
        // Lengths 2 to 10 become selectors 0 to 8, so the length needs no bits of its own.
        Short(len - 2, model_.ShortPlace(dist), 0, {len, dist});
        ++counts_.shortMatches;
        return pos + len;
    }
    const bool matchesFirst = model_.MatchesFirst();
    if (len >= 3 && dist <= 0x7fff) {
        const uint32_t bonus = (dist >= boost) + (dist <= 256 ? 8 : 0);
        len = std::min(len, 258 + bonus);
        // Near matches of up to 10 bytes were taken above, so one that gets here has at least 11,
        // which with a bonus of 8 gives raw 0. A match too short for its bonus falls through to
        // the forms below.
        if (len >= 3 + bonus) {
            // The model says which kind gets the single one flag; the other kind pays for a zero
            // and a one. Literals below use the opposite pattern.
            if (matchesFirst) {
                Flag(true);
            } else {
                Flag(false);
                Flag(true);
            }
            const unsigned raw = len - 3 - bonus;
            const Code lengthCode = model_.LongLengthCode();
            if (lengthCode == Code::Unary) {
                // Small values are raw zeros and a one, so 3 becomes 0001. From 8 on, 16 bits are
                // written; raw is at most 255, so these begin with eight zeros and cannot be
                // mistaken for the short form.
                if (raw < 8)
                    Put(1, raw + 1);
                else
                    Put(raw, 16);
            } else {
                PutCode(lengthCode, raw);
            }
            ++counts_.codesUsed[static_cast<unsigned>(lengthCode)];
            // A distance of 1000 splits into 7, sent by its place, and 104 in seven plain bits.
            // Codes and places are looked up before LongMatch, which moves the model.
            const unsigned place = model_.LongPlace(dist >> 7);
            PutCode(model_.LongPlaceCode(), place);
            ++counts_.codesUsed[static_cast<unsigned>(model_.LongPlaceCode())];
            Put(dist & 127, 7);
            Match15 got = model_.LongMatch(raw, place, dist & 127);
            EXPECT_TRUE(got.length == len && got.distance == dist);
            ++counts_.longMatches;
            return pos + len;
        }
    }
    // The second half of the window, once the switched codes are in use.
    if (len >= 5 && dist >= 0x8000 && model_.ShortCodes().size() == lz15::ShortSelectors) {
        // Caps the length value at 255; the distance less 0x8000 goes into the 15 bits Short
        // writes.
        len = std::min(len, 260u);
        Short(14, len - 5, dist - 0x8000, {len, dist});
        ++counts_.farMatches;
        return pos + len;
    }
    if (matchesFirst) {
        Flag(false);
        Flag(true);
    } else {
        Flag(true);
    }
    const Code code = model_.LiteralCode();
    const unsigned place = model_.LiteralPlace(finder_.At(pos));
    PutCode(code, place);
    ++counts_.codesUsed[static_cast<unsigned>(code)];
    model_.TakeLiteral(place, static_cast<unsigned>(flagsLeft_));
    ++counts_.literals;
    return pos + 1;
}

Bytes Lz15TestEncoder::EncodeFile(const Bytes& data) {
    // The constructor has already reset the model for the first file; later files go on from the
    // state before.
    if (started_)
        model_.StartFile();
    started_ = true;
    std::size_t pos = finder_.Append(data);
    const std::size_t end = finder_.Size();

    events_.clear();
    flagsLeft_ = 0;
    if (!data.empty()) {
        // A file with data opens with a flag byte. An empty one gets none and consists of the
        // padding alone.
        events_.push_back({Event::Refill});
        flagsLeft_ = 8;
    }
    while (pos < end) pos = model_.Stored() ? StoredStep(pos, end) : NormalStep(pos, end);

    // Each flag byte holds the bits read from it, in order; the ones never read are zero.
    BitWriter w;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const Event& e = events_[i];
        if (e.kind == Event::Bits) {
            w.Put(e.value, e.count);
        } else if (e.kind == Event::Refill) {
            unsigned byte = 0, n = 0;
            // Gathers the flags up to the next refill, the first in the top bit: 1, 0, 1 gives
            // 0xA0.
            for (std::size_t j = i + 1; j < events_.size() && events_[j].kind != Event::Refill;
                 ++j) {
                if (events_[j].kind == Event::Flag)
                    byte |= events_[j].value << (7 - n++);
            }
            const unsigned place = model_.FlagsPlace(static_cast<uint8_t>(byte));
            w.Put(codes_[static_cast<unsigned>(Code::Place2)][place],
                  lengths_[static_cast<unsigned>(Code::Place2)][place]);
            // The flag byte list moves only in this pass, refill by refill. That works as long as
            // no choice made by the steps depends on it.
            model_.TakeFlags(place);
        }
    }
    w.AlignToByte();
    // Two more bytes for readers that peek ahead.
    w.Put(0, 16);
    return w.bytes;
}

}  // namespace kx::rar::codec::test
