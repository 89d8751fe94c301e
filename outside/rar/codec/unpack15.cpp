// The unpack-15 decoder and the adaptive model it shares with the test encoder.
#include "outside/rar/codec/unpack15.h"

#include <utility>

namespace kx::rar::codec {
namespace lz15 {
namespace {

// How many symbols each fixed code has of each length 2..12; symbols take the lengths in
// increasing order.
struct CodeShape {
    // The counts in perLength add up to this. A mismatch would leave symbols with length 0 or run
    // past the shape's own symbols.
    unsigned symbols;
    std::array<uint16_t, 13> perLength;
};
// The rows stand in the order of the Code enum, which indexes them. Unary has no row, so it must
// not be passed to CodeLengths.
constexpr std::array<CodeShape, 7> Shapes = {{
    {256, {0, 0, 2, 1, 2, 2, 4, 5, 4, 4, 8, 0, 224}},      // Length1
    {256, {0, 0, 0, 5, 2, 2, 4, 5, 4, 4, 8, 2, 220}},      // Length2
    {257, {0, 0, 0, 0, 8, 8, 8, 9, 0, 0, 0, 0, 224}},      // Place0
    {257, {0, 0, 0, 0, 0, 4, 40, 16, 16, 4, 0, 47, 130}},  // Place1
    {257, {0, 0, 0, 0, 0, 2, 5, 46, 64, 116, 24, 0, 0}},   // Place2
    {257, {0, 0, 0, 0, 0, 0, 2, 14, 202, 33, 6, 0, 0}},    // Place3
    {257, {0, 0, 0, 0, 0, 0, 0, 0, 255, 2, 0, 0, 0}},      // Place4
}};

// Expands the counts into one length per symbol at compile time. For Length1, symbols 0 and 1 get
// length 2, symbol 2 gets length 3, and symbols 3 and 4 get length 4. The 256-symbol codes leave
// the last slot 0, which CodeLengths cuts off.
struct AllLengths {
    std::array<std::array<uint8_t, 257>, 7> lengths{};
    constexpr AllLengths() {
        for (unsigned c = 0; c < Shapes.size(); ++c) {
            unsigned s = 0;
            for (unsigned len = 2; len <= 12; ++len) {
                for (unsigned n = 0; n < Shapes[c].perLength[len]; ++n)
                    lengths[c][s++] = static_cast<uint8_t>(len);
            }
        }
    }
};
constexpr AllLengths Lengths{};

// Selector codes, left-aligned in 8 bits, for short average lengths and for long ones; the
// switched sets split one code of the plain set to make selector 14.
constexpr std::array<uint8_t, ShortSelectors> NearBits = {
    0x00, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe, 0xff, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0};
// In the far set 0xa0 has length 3, code 101, for selector 3. The switched set lengthens it to
// 1010 and gives 1011, which is 0xb0, to selector 14. The near set splits selector 1 in the same
// way.
constexpr std::array<uint8_t, ShortSelectors> FarBits = {
    0x00, 0x40, 0x60, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0};
constexpr std::array<uint8_t, ShortSelectors> NearLengths = {1, 3, 4, 4, 5, 6, 7, 8,
                                                             8, 4, 4, 5, 6, 6, 0};
constexpr std::array<uint8_t, ShortSelectors> NearLengthsAlt = {1, 4, 4, 4, 5, 6, 7, 8,
                                                                8, 4, 4, 5, 6, 6, 4};
constexpr std::array<uint8_t, ShortSelectors> FarLengths = {2, 3, 3, 3, 4, 4, 5, 6,
                                                            6, 4, 4, 5, 6, 6, 0};
constexpr std::array<uint8_t, ShortSelectors> FarLengthsAlt = {2, 3, 3, 4, 4, 4, 5, 6,
                                                               6, 4, 4, 5, 6, 6, 4};

struct ShortSets {
    std::array<std::array<ShortCode, ShortSelectors>, 4> sets{};  // by far * 2 + alternative
    constexpr ShortSets() {
        // This order must match the index longAverage * 2 + alternative used in ShortCodes.
        const std::array<const std::array<uint8_t, ShortSelectors>*, 4> lengths = {
            &NearLengths, &NearLengthsAlt, &FarLengths, &FarLengthsAlt};
        for (unsigned s = 0; s < 4; ++s) {
            for (unsigned i = 0; i < ShortSelectors; ++i)
                sets[s][i] = {(s < 2 ? NearBits : FarBits)[i], (*lengths[s])[i]};
        }
    }
};
constexpr ShortSets Short{};

}  // namespace

std::span<const uint8_t> CodeLengths(Code code) {
    const unsigned c = static_cast<unsigned>(code);
    return {Lengths.lengths[c].data(), Shapes[c].symbols};
}

std::span<const ShortCode> ShortCodes(bool longAverage, bool alternative) {
    // Without the switch, selector 14 has no code.
    const auto& set = Short.sets[longAverage * 2 + alternative];
    // The span has to end before selector 14 in a plain set: its length there is 0, and a code of
    // length 0 would match whatever bits come next.
    return {set.data(), alternative ? ShortSelectors : ShortSelectors - 1};
}

}  // namespace lz15

using lz15::Code;

// The literal and flag lists start with all counts 0, so zeroed firstOfCount arrays are right for
// them, while longs_ starts with the rescaled counts. The flag list begins 0, 0xff, 0xfe and so
// on. Equal weights make a first flag bit of 1 mean a literal.
void Model15::Reset() {
    for (unsigned i = 0; i < 256; ++i) {
        literals_[i] = longs_[i] = i << 8;
        shorts_[i] = static_cast<uint8_t>(i);
        flags_[i] = ((0x100 - i) & 0xff) << 8;
    }
    literalFirst_ = longFirst_ = flagsFirst_ = {};
    Rescale(longs_, longFirst_);
    literalAverage_ = 0x3500;
    longPlaceAverage_ = shortAverage_ = longAverage_ = nearAverage_ = 0;
    literalWeight_ = matchWeight_ = 0x80;
    boostLimit_ = 0x2001;
    literalRun_ = 0;
    alternativeShort_ = false;
    recent_ = {};
    recentNext_ = 0;
    lastDistance_ = lastLength_ = 0;
    StartFile();
}

void Model15::StartFile() {
    stored_ = false;
    repeatCount_ = 0;
}

// The average gains the place and loses 1/256 of itself per literal, so it settles near 256 times
// the usual place. The limit 0x35ff therefore stands for places of about 54. Bigger averages pick
// codes that spend fewer bits on high places.
Code Model15::LiteralCode() const {
    if (literalAverage_ > 0x75ff)
        return Code::Place4;
    if (literalAverage_ > 0x5dff)
        return Code::Place3;
    if (literalAverage_ > 0x35ff)
        return Code::Place2;
    return literalAverage_ > 0x0dff ? Code::Place1 : Code::Place0;
}

// This average loses 1/32 per match, so 64 corresponds to a usual raw length of about 2.
Code Model15::LongLengthCode() const {
    if (longAverage_ >= 122)
        return Code::Length2;
    return longAverage_ >= 64 ? Code::Length1 : Code::Unary;
}

Code Model15::LongPlaceCode() const {
    if (longPlaceAverage_ > 0x28ff)
        return Code::Place2;
    return longPlaceAverage_ > 0x6ff ? Code::Place1 : Code::Place0;
}

// Use counts restart at 7 for the first 32 entries down to 0 for the last 32; the entries
// stay sorted by count, and firstOfCount[c] is where those of count c begin.
void Model15::Rescale(List& list, List& firstOfCount) {
    // Only the count byte changes; values keep their places. Entries 128 to 159 get count 3, and
    // firstOfCount[3] is (7 - 3) * 32 = 128. Count 7 begins at 0, which the clearing below already
    // gives.
    for (unsigned i = 0; i < 256; ++i) list[i] = (list[i] & ~0xffu) | (7 - i / 32);
    firstOfCount = {};
    for (unsigned c = 0; c < 7; ++c) firstOfCount[c] = (7 - c) * 32;
}

// The entry at `place` counts one more use and moves to the front of the entries with its
// old count. Counts past `limit` rescale the list first.
uint32_t Model15::Promote(List& list, List& firstOfCount, unsigned place, uint32_t limit) {
    for (;;) {
        const uint32_t entry = list[place];
        const uint32_t count = (entry & 0xff) + 1;
        // The group of the old count loses its front entry to the next higher count, so its start
        // moves on by one. In a fresh literal list, place 5 swaps with entry 0, gets count 1, and
        // count 0 now begins at entry 1.
        const unsigned to = firstOfCount[entry & 0xff]++ & 0xff;
        if (count > limit) {
            // The rescale rebuilds firstOfCount, which also drops the increment just made. The
            // entry is then read again with a count of at most 7, so the second pass succeeds.
            // Limits of at most 0xff keep the count from carrying into the value.
            Rescale(list, firstOfCount);
            continue;
        }
        // This move comes first so that the result is still right when place and to are the same.
        list[place] = list[to];
        list[to] = (entry & ~0xffu) | count;
        return entry >> 8;
    }
}

void Model15::Remember(uint32_t distance, uint32_t length) {
    // A ring of the last four distances: Recent(1) is the newest and Recent(4) the oldest.
    recent_[recentNext_++ & 3] = distance;
    lastDistance_ = distance;
    lastLength_ = length;
}

uint8_t Model15::TakeLiteral(unsigned place, unsigned flagsLeft) {
    // A long run of literals that ends a flag byte switches to the stored form.
    if (!stored_ && literalRun_++ >= 16 && flagsLeft == 0)
        stored_ = true;
    literalAverage_ += place;
    literalAverage_ -= literalAverage_ >> 8;
    // The weights decide what the first flag bit means. After a reset the eighth literal brings
    // 0x80 to 0x100, which becomes 0x90 while the match weight is halved to 0x40, so recent use
    // counts more than old use.
    literalWeight_ += 16;
    if (literalWeight_ > 0xff) {
        literalWeight_ = 0x90;
        matchWeight_ >>= 1;
    }
    return static_cast<uint8_t>(Promote(literals_, literalFirst_, place, 0xa1));
}

uint8_t Model15::TakeFlags(unsigned place) {
    return static_cast<uint8_t>(Promote(flags_, flagsFirst_, place, 0xff));
}

Match15 Model15::LongMatch(unsigned raw, unsigned place, unsigned low7) {
    literalRun_ = 0;
    matchWeight_ += 16;
    if (matchWeight_ > 0xff) {
        matchWeight_ = 0x90;
        literalWeight_ >>= 1;
    }
    // The old averages are kept because the next boost limit depends on their values before this
    // match.
    const uint32_t oldLong = longAverage_;
    longAverage_ += raw;
    longAverage_ -= longAverage_ >> 5;
    longPlaceAverage_ += place;
    longPlaceAverage_ -= longPlaceAverage_ >> 8;
    const uint32_t distance = Promote(longs_, longFirst_, place, 0xff) << 7 | low7;

    const uint32_t oldNear = nearAverage_;
    // Raw lengths 1 and 4 leave nearAverage_ alone. It rises for raw length 0 at a distance within
    // the limit and falls, not below 0, for the rest.
    if (raw != 1 && raw != 4) {
        if (raw == 0 && distance <= boostLimit_) {
            ++nearAverage_;
            nearAverage_ -= nearAverage_ >> 8;
        } else if (nearAverage_ > 0) {
            --nearAverage_;
        }
    }
    // The length still uses the limit set by the match before. Raw 0 at distance 200 gives 3 + 8 =
    // 11; raw 2 at distance 0x2001 with that limit gives 5 + 1 = 6.
    uint32_t length = raw + 3;
    if (distance >= boostLimit_)
        ++length;
    if (distance <= 256)
        length += 8;
    // The whole || expression is the condition, and the new limit applies from the next match on.
    boostLimit_ = oldNear > 0xb0 || (literalAverage_ >= 0x2a00 && oldLong < 0x40) ? 0x7f00 : 0x2001;
    Remember(distance, length);
    return {length, distance};
}

Match15 Model15::ShortMatch(unsigned selector, unsigned value, unsigned extra) {
    literalRun_ = 0;
    // A repeat adds nothing to the recent distances. The second one in a row makes RepeatPending
    // true, and literals or long matches in between do not clear the count.
    if (selector == 9) {
        ++repeatCount_;
        return {lastLength_, lastDistance_};
    }
    repeatCount_ = 0;
    if (selector == 14) {
        // Far distances of the second half of the window; they join no history.
        lastLength_ = value + 5;
        lastDistance_ = 0x8000 + extra;
        return {lastLength_, lastDistance_};
    }
    uint32_t length, distance;
    if (selector >= 10) {
        distance = Recent(selector - 9);
        length = value + 2;
        // The switch is tested before the length is raised, so value 255 triggers it, while value
        // 254 at distance 300 is an ordinary match of 257 bytes. Returning here leaves the
        // distance history as it was.
        if (length == 0x101 && selector == 10) {
            alternativeShort_ = !alternativeShort_;
            return {};
        }
        if (distance > 256)
            ++length;
        if (distance >= boostLimit_)
            ++length;
    } else {
        shortAverage_ += selector;
        shortAverage_ -= shortAverage_ >> 4;
        // The place code has 257 symbols, and the mask turns 256 into place 0. Distances from this
        // list are 1 to 256, and a used one moves just one place forward.
        const unsigned place = value & 0xff;
        distance = shorts_[place] + 1u;
        if (place > 0)
            std::swap(shorts_[place], shorts_[place - 1]);
        length = selector + 2;
    }
    Remember(distance, length);
    return {length, distance};
}

// The search needs no bound because Promote swaps entries, so each byte value stays in the list
// exactly once.
unsigned Model15::LiteralPlace(uint8_t byte) const {
    unsigned p = 0;
    while ((literals_[p] >> 8) != byte) ++p;
    return p;
}

unsigned Model15::LongPlace(unsigned high) const {
    unsigned p = 0;
    while ((longs_[p] >> 8) != high) ++p;
    return p;
}

// The distance must be 1 to 256; another value is not in the list and the search would run past
// its end.
unsigned Model15::ShortPlace(uint32_t distance) const {
    unsigned p = 0;
    while (shorts_[p] + 1u != distance) ++p;
    return p;
}

unsigned Model15::FlagsPlace(uint8_t flags) const {
    unsigned p = 0;
    while ((flags_[p] >> 8) != flags) ++p;
    return p;
}

// The tables are built once, in enum order, because Decode indexes them by the code's value.
Unpack15::Unpack15() : window_(lz15::WindowBytes) {
    for (unsigned c = 0; c < codes_.size(); ++c) codes_[c].Build(lz15::CodeLengths(Code(c)));
    model_.Reset();
}

int Unpack15::Decode(BitReader& in, Code code) const {
    return codes_[static_cast<unsigned>(code)].Decode(in);
}

bool Unpack15::Copy(const Match15& m) {
    // Length is tested before distance because a selector that flips the short codes returns 0 for
    // both, and that is not damage.
    if (m.length == 0)
        return true;
    // A distance before the first byte ever produced is damage (the window holds nothing).
    if (m.distance == 0 || m.distance > window_.Pos() || m.distance > lz15::WindowBytes)
        return false;
    window_.Copy(m.distance, m.length);
    return true;
}

bool Unpack15::Flush() {
    bool ok = window_.WriteOut(flushed_, window_.Pos(), *out_);
    flushed_ = window_.Pos();
    return ok;
}

// Flag bytes come from the stream whenever the eight bits of the last one are used up.
void Unpack15::ReadFlags(BitReader& in) {
    int place = Decode(in, Code::Place2);
    // NextFlag returns a plain bit and cannot report an error, so damage is recorded here and ends
    // the main loop. Place 0 keeps the list index in range until then.
    if (place < 0 || place > 255) {
        damaged_ = true;
        place = 0;
    }
    flagBits_ = model_.TakeFlags(static_cast<unsigned>(place));
}

bool Unpack15::NextFlag(BitReader& in) {
    // The bit taken by this call belongs to the new byte, hence 7 left. The two bits of a pair can
    // lie in different flag bytes, with the next byte read from the stream between them.
    if (--flagsLeft_ < 0) {
        ReadFlags(in);
        flagsLeft_ = 7;
    }
    const bool bit = (flagBits_ & 0x80) != 0;
    flagBits_ <<= 1;
    return bit;
}

Unpack15::Step Unpack15::Literal(BitReader& in) {
    int place = Decode(in, model_.LiteralCode());
    if (place < 0)
        return Step::Error;
    if (model_.Stored()) {
        // Place 0 is the escape of the stored form: leave it, or a short match.
        if (place == 0) {
            if (in.Bit()) {
                model_.LeaveStored();
                return Step::Continue;
            }
            // This match bypasses the model, so the last and recent distances stay unchanged. A
            // place of 3 and low bits of 10 give distance 3 * 32 + 10 = 106.
            const uint32_t length = in.Bit() ? 4 : 3;
            const int high = Decode(in, Code::Place2);
            if (high < 0)
                return Step::Error;
            const uint32_t distance = static_cast<uint32_t>(high) << 5 | in.Get(5);
            return Copy({length, distance}) ? Step::Continue : Step::Error;
        }
        // The escape takes symbol 0, so symbols 1 to 256 name places 0 to 255.
        --place;
    }
    window_.Put(
        model_.TakeLiteral(static_cast<unsigned>(place) & 0xff, static_cast<unsigned>(flagsLeft_)));
    return Step::Continue;
}

Unpack15::Step Unpack15::LongMatch(BitReader& in) {
    int raw;
    const Code lengthCode = model_.LongLengthCode();
    if (lengthCode == Code::Unary) {
        // The bits are only peeked, since the form decides how many to consume. A value below
        // 0x100 has eight leading zeros, so the low eight bits are the raw length. Otherwise
        // 0x1000 has three zeros before its one: raw length 3, and 4 bits skipped.
        const uint32_t bits = in.Peek(16);
        if (bits < 0x100) {
            raw = static_cast<int>(bits);
            in.Skip(16);
        } else {
            raw = 0;
            while (!(bits & (0x8000u >> raw))) ++raw;
            in.Skip(static_cast<unsigned>(raw) + 1);
        }
    } else {
        raw = Decode(in, lengthCode);
    }
    const int place = Decode(in, model_.LongPlaceCode());
    // Both symbols are checked before the model is touched, because place indexes a list of 256.
    if (raw < 0 || place < 0 || place > 255)
        return Step::Error;
    const unsigned low = in.Get(7);
    const Match15 m =
        model_.LongMatch(static_cast<unsigned>(raw), static_cast<unsigned>(place), low);
    return Copy(m) ? Step::Continue : Step::Error;
}

Unpack15::Step Unpack15::ShortMatch(BitReader& in) {
    // After two repeats in a row, one bit comes before the selector: 1 repeats the match again and
    // leaves the state pending, 0 ends it and a normal selector follows.
    if (model_.RepeatPending()) {
        if (in.Bit())
            return Copy(model_.RepeatAgain()) ? Step::Continue : Step::Error;
        model_.EndRepeats();
    }
    const uint32_t bits = in.Peek(8);
    const auto codes = model_.ShortCodes();
    unsigned selector = 0;
    // The XOR is zero in the top bits where the code agrees. With the far codes, 0xb5 matches
    // selector 3 by its first three bits; in the switched set it differs in the fourth and matches
    // selector 14.
    while (selector < codes.size() &&
           ((bits ^ codes[selector].bits) >> (8 - codes[selector].length)) != 0) {
        ++selector;
    }
    if (selector == codes.size())
        return Step::Error;
    in.Skip(codes[selector].length);
    // Selector 9 reads nothing more and keeps this 0.
    int value = 0;
    unsigned extra = 0;
    if (selector < 9) {
        value = Decode(in, Code::Place2);
    } else if (selector >= 10 && selector < 14) {
        value = Decode(in, Code::Length1);
    } else if (selector == 14) {
        value = Decode(in, Code::Length2);
        extra = in.Get(15);
    }
    if (value < 0)
        return Step::Error;
    const Match15 m = model_.ShortMatch(selector, static_cast<unsigned>(value), extra);
    return Copy(m) ? Step::Continue : Step::Error;
}

CodecResult Unpack15::Unpack(bool solid, uint64_t unpSize, CodecInput& input, CodecOutput& output) {
    if (solid)
        model_.StartFile();
    else
        model_.Reset();
    LimitedOutput out(output, unpSize);
    out_ = &out;
    // The position runs on across files, so the size is measured from here. Resetting flushed_
    // keeps bytes of the file before out of this output.
    const uint64_t start = flushed_ = window_.Pos();
    BitReader in(input);
    damaged_ = false;
    flagsLeft_ = 0;
    flagBits_ = 0;
    // An empty file reads no flag byte. Otherwise the first byte is read ahead, with all eight
    // bits still unused.
    if (unpSize > 0) {
        ReadFlags(in);
        flagsLeft_ = 8;
    }

    Step step = Step::Continue;
    while (step == Step::Continue && window_.Pos() - start < unpSize && !in.Overrun() &&
           !damaged_) {
        // Writing at a quarter of the window gets bytes out long before newer ones could overwrite
        // them.
        if (window_.Pos() - flushed_ >= lz15::WindowBytes / 4 && !Flush()) {
            step = Step::Error;
            break;
        }
        // The stored form uses no flag bits. It begins with none left, so the first flag after it
        // reads a new byte.
        if (model_.Stored()) {
            step = Literal(in);
            continue;
        }
        // Bit 1 means the kind used more of late, 01 the other kind, and 00 a short match.
        const bool matchesFirst = model_.MatchesFirst();
        if (NextFlag(in))
            step = matchesFirst ? LongMatch(in) : Literal(in);
        else if (NextFlag(in))
            step = matchesFirst ? Literal(in) : LongMatch(in);
        else
            step = ShortMatch(in);
    }

    CodecResult result;
    if (step == Step::Error || damaged_)
        result.status = CodecStatus::Corrupt;
    else if (in.InputFailed())
        result.status = CodecStatus::InputError;
    else if (in.Overrun())
        result.status = CodecStatus::Truncated;
    // The remaining bytes are written only if decoding succeeded.
    if (result.ok() && !Flush())
        result.status = CodecStatus::OutputError;
    // out is local to this call, so the pointer must not outlive it.
    out_ = nullptr;
    return result;
}

}  // namespace kx::rar::codec
