// The unpack-20 test encoder: greedy matches over the whole group, tables per block, and a
// mirror of the decoder's distance history and predictors so that every choice decodes back.
#include "tests/rarcodec/lz20_test_encoder.h"

#include <algorithm>

#include "outside/rar/codec/huffman.h"
#include "outside/rar/codec/lz29_tables.h"

namespace kx::rar::codec::test {
namespace {

using namespace lz20;

// Encodes a group of files as unpack-20 data for the tests. EncodeGroup first cuts every file into
// blocks, which ParseLz or ParseAudio turns into tokens and MakeTables gives codes and a table
// header. Only then are bits written, because the end of one file may carry the tables of the
// next. Distances, audio predictors and the last table lengths carry over between blocks, so
// parsing must follow decoding order. LengthSlot and DistSlot find the last slot that starts at or
// below a value.
unsigned LengthSlot(uint32_t v) {
    unsigned s = 0;
    while (s + 1 < lz29::LengthBase.size() && lz29::LengthBase[s + 1] <= v) ++s;
    return s;
}

// Bases are one less than the smallest distance of their slot, hence the + 1: a base of 0 starts
// at distance 1.
unsigned DistSlot(uint32_t distance) {
    unsigned s = 0;
    while (s + 1 < DistSymbols && lz29::Dist.base[s + 1] + 1 <= distance) ++s;
    return s;
}

}  // namespace

Lz20Counts& Lz20Counts::operator+=(const Lz20Counts& o) {
    literals += o.literals;
    repeatLast += o.repeatLast;
    shortMatches += o.shortMatches;
    longMatches += o.longMatches;
    farMatches += o.farMatches;
    for (unsigned k = 0; k < 4; ++k) reps[k] += o.reps[k];
    tables += o.tables;
    deltaTables += o.deltaTables;
    trailingTables += o.trailingTables;
    audioBytes += o.audioBytes;
    maxChannels = std::max(maxChannels, o.maxChannels);
    return *this;
}

// recent_ is a ring of four: recentNext_ only counts up, and its low two bits choose the entry to
// overwrite. Every kind of match must pass through here, or later repeat symbols would name other
// distances than the decoder's.
void Lz20TestEncoder::Remember(uint32_t distance, uint32_t length) {
    recent_[recentNext_++ & 3] = distance;
    lastDistance_ = distance;
    lastLength_ = length;
}

void Lz20TestEncoder::ParseLz(Block& block, std::size_t pos, std::size_t end) {
    while (pos < end) {
        // The longest plain match, if its distance allows its length.
        auto [longLen, longDist] = finder_.Longest(pos, end);
        // The decoder adds the bonus back, so it shifts the whole range: with a bonus of 2,
        // lengths 5 to 260 become values 0 to 255. A shorter match cannot be expressed and counts
        // as none.
        longLen = std::min(longLen, 258 + LongBonus(longDist));
        if (longLen < 3 + LongBonus(longDist))
            longLen = 0;
        uint32_t repLen = 0;
        unsigned repIndex = 0;
        for (unsigned k = 1; k <= 4; ++k) {
            // k counts back from the newest distance, so k = 1 is the one remembered last.
            uint32_t d = recent_[(recentNext_ - k) & 3];
            uint32_t l = std::min(finder_.MatchLength(pos, d, end), 257 + RepBonus(d));
            // The strict comparison keeps the newest distance when several give the same length.
            if (l > repLen && l >= 2 + RepBonus(d)) {
                repLen = l;
                repIndex = k;
            }
        }
        // The repeat symbol carries no length, so the data must match for the full last length. A
        // lastLength_ of 0 means there is nothing to repeat yet.
        const bool repeat =
            lastLength_ > 0 && finder_.MatchLength(pos, lastDistance_, end) >= lastLength_;

        Token t{};
        // On equal lengths the form with less to write wins: a full repeat names nothing more, a
        // recent distance needs a length, and a long match needs both.
        if (repeat && lastLength_ >= std::max(repLen, longLen)) {
            t.symbol = RepeatLast;
            ++counts_.repeatLast;
            // Repeats enter the history too, so the ring may hold the same distance more than
            // once.
            Remember(lastDistance_, lastLength_);
            pos += lastLength_;
        } else if (repLen > 0 && repLen >= longLen) {
            uint32_t d = recent_[(recentNext_ - repIndex) & 3];
            uint32_t v = repLen - 2 - RepBonus(d);
            t.symbol = static_cast<uint16_t>(RepeatLast + repIndex);
            t.lengthSymbol = static_cast<uint8_t>(LengthSlot(v));
            t.lengthBits = lz29::LengthBits[t.lengthSymbol];
            t.lengthExtra = v - lz29::LengthBase[t.lengthSymbol];
            ++counts_.reps[repIndex - 1];
            Remember(d, repLen);
            pos += repLen;
        } else if (longLen > 0) {
            uint32_t v = longLen - 3 - LongBonus(longDist);
            unsigned s = LengthSlot(v);
            t.symbol = static_cast<uint16_t>(FirstLong + s);
            t.lengthBits = lz29::LengthBits[s];
            t.lengthExtra = v - lz29::LengthBase[s];
            t.distSymbol = static_cast<uint8_t>(DistSlot(longDist));
            t.distBits = lz29::Dist.bits[t.distSymbol];
            t.distExtra = longDist - 1 - lz29::Dist.base[t.distSymbol];
            ++counts_.longMatches;
            if (longDist >= 0x40000)
                ++counts_.farMatches;
            Remember(longDist, longLen);
            pos += longLen;
        } else {
            // Pairs come last, since a two-byte match is too short for the long form.
            const uint32_t shortDist = finder_.NearPair(pos, end);
            if (shortDist != 0) {
                // The same test as in DistSlot, written with a strict comparison: base < distance
                // is base + 1 <= distance.
                unsigned s = 0;
                while (s + 1 < lz29::ShortBase.size() && lz29::ShortBase[s + 1] < shortDist) ++s;
                t.symbol = static_cast<uint16_t>(FirstShort + s);
                t.distBits = lz29::ShortBits[s];
                t.distExtra = shortDist - 1 - lz29::ShortBase[s];
                ++counts_.shortMatches;
                Remember(shortDist, 2);
                pos += 2;
            } else {
                t.symbol = finder_.At(pos);
                ++counts_.literals;
                ++pos;
            }
        }
        block.tokens.push_back(t);
    }
}

void Lz20TestEncoder::ParseAudio(Block& block, std::size_t pos, std::size_t end) {
    for (; pos < end; ++pos) {
        AudioChannel20& a = audio_[channel_];
        // The delta is worked out from the channel's state before this byte; Decode then moves
        // that state, and the delta shared by all channels, as the decoder will.
        uint8_t delta = a.DeltaFor(finder_.At(pos), channelDelta_);
        a.Decode(delta, channelDelta_);
        Token t{};
        t.symbol = delta;
        t.channel = static_cast<uint8_t>(channel_);
        block.tokens.push_back(t);
        // Bytes go round the channels, 0, 1, 2, 0 for three of them. The position outlives the
        // block, so the next one may start in the middle of a round.
        channel_ = (channel_ + 1) % block.channels;
        ++counts_.audioBytes;
    }
}

void Lz20TestEncoder::MakeTables(Block& block) {
    // Every table can switch to the next one: that costs one code and keeps the choice open.
    std::vector<std::vector<uint32_t>> counts;
    // A block without channels is an LZ block with main, distance and length tables; an audio
    // block has one table per channel.
    if (block.channels == 0) {
        counts = {std::vector<uint32_t>(MainSymbols), std::vector<uint32_t>(DistSymbols),
                  std::vector<uint32_t>(LengthSymbols)};
        counts[0][NewTable] = 1;
        for (const Token& t : block.tokens) {
            counts[0][t.symbol]++;
            // 0xFF marks a token without that symbol; counting it would reach for an entry that is
            // not meant.
            if (t.distSymbol != 0xFF)
                counts[1][t.distSymbol]++;
            if (t.lengthSymbol != 0xFF)
                counts[2][t.lengthSymbol]++;
        }
    } else {
        counts.assign(block.channels, std::vector<uint32_t>(AudioSymbols));
        // Symbol 256 follows the 256 byte values and is the switch in an audio table, as NewTable
        // is in the main one.
        for (auto& c : counts) c[256] = 1;
        for (const Token& t : block.tokens) counts[t.channel][t.symbol]++;
    }
    for (const auto& c : counts) {
        std::vector<uint8_t> l = BuildCodeLengths(c, MaxCodeBits);
        std::vector<uint32_t> codes = CanonicalCodes(l);
        // The tables are laid end to end, so a symbol is found by adding the sizes of the tables
        // before it. PutSwitch and PutToken depend on this order.
        block.lengths.insert(block.lengths.end(), l.begin(), l.end());
        block.codes.insert(block.codes.end(), codes.begin(), codes.end());
    }

    // Deltas against the tables before wherever they have the same shape.
    block.delta = oldChannels_ == block.channels;
    const std::size_t count = block.lengths.size();
    std::vector<uint8_t> base = block.delta ? oldLengths_ : std::vector<uint8_t>(MaxTableSize, 0);
    struct Pre {
        unsigned symbol, extra, extraBits;
    };
    std::vector<Pre> pre;
    const std::vector<uint8_t>& n = block.lengths;
    for (std::size_t i = 0; i < count;) {
        std::size_t r = 0;
        if (n[i] == 0) {
            while (i + r < count && r < 138 && n[i + r] == 0) ++r;
            // Seven extra bits reach from 11 to 11 + 127 = 138, which is why the scan stops there.
            // A run of 30 zeros becomes symbol 18 with extra 19; runs of 3 to 10 use symbol 17 and
            // three bits.
            if (r >= 11) {
                pre.push_back({18, static_cast<unsigned>(r - 11), 7});
                i += r;
                continue;
            }
            if (r >= 3) {
                pre.push_back({17, static_cast<unsigned>(r - 3), 3});
                i += r;
                continue;
            }
        }
        // Cleared because a run of one or two zeros leaves a count behind. Symbol 16 repeats the
        // length just before, 3 to 6 times, so it cannot open the list.
        r = 0;
        while (i > 0 && i + r < count && r < 6 && n[i + r] == n[i - 1]) ++r;
        if (r >= 3) {
            pre.push_back({16, static_cast<unsigned>(r - 3), 2});
            i += r;
            continue;
        }
        // Differences wrap at 16: from an old length of 5 to a new one of 3 gives 14, and 5 + 14 =
        // 19 comes back to 3 in four bits. Without delta the base is zero and the length goes out
        // as it is.
        pre.push_back({static_cast<unsigned>((n[i] - base[i]) & 15), 0, 0});
        ++i;
    }
    std::vector<uint32_t> preCounts(PreCodeSymbols);
    for (const Pre& p : pre) preCounts[p.symbol]++;
    std::vector<uint8_t> preLengths = BuildCodeLengths(preCounts, MaxCodeBits);
    std::vector<uint32_t> preCodes = CanonicalCodes(preLengths);

    // The header is kept as value and bit count pairs, since it is written later, at the start of
    // its own file or at the end of the one before.
    auto& h = block.header;
    h.push_back({block.channels > 0, 1});
    h.push_back({block.delta, 1});
    if (block.channels > 0)
        h.push_back({block.channels - 1, 2});
    // Each length has four bits, so MaxCodeBits must not exceed 15.
    for (uint8_t l : preLengths) h.push_back({l, 4});
    for (const Pre& p : pre) {
        h.push_back({preCodes[p.symbol], preLengths[p.symbol]});
        h.push_back({p.extra, p.extraBits});
    }

    // Lays the new lengths over the base, so the old table keeps its full size; after a block
    // without delta, whatever lies beyond the new tables is zero.
    std::copy(n.begin(), n.end(), base.begin());
    oldLengths_ = base;
    oldChannels_ = block.channels;
    ++counts_.tables;
    if (block.delta)
        ++counts_.deltaTables;
    counts_.maxChannels = std::max(counts_.maxChannels, block.channels);
}

void Lz20TestEncoder::PutTables(BitWriter& w, const Block& block) const {
    for (const auto& [value, bits] : block.header) w.Put(value, bits);
}

// In an audio block the switch has to come in the table of the channel whose turn it is, because
// that is the one the decoder reads with.
void Lz20TestEncoder::PutSwitch(BitWriter& w, const Block& from, unsigned channel) const {
    std::size_t at = from.channels == 0 ? NewTable : channel * AudioSymbols + 256;
    w.Put(from.codes[at], from.lengths[at]);
}

void Lz20TestEncoder::PutToken(BitWriter& w, const Block& block, const Token& t) const {
    if (block.channels > 0) {
        std::size_t at = t.channel * AudioSymbols + t.symbol;
        w.Put(block.codes[at], block.lengths[at]);
        return;
    }
    w.Put(block.codes[t.symbol], block.lengths[t.symbol]);
    // Symbols are tested from the top range down. Long matches hold their length slot in the main
    // symbol and add a distance symbol; short ones need distance bits only; recent distances add a
    // length symbol. Literals and RepeatLast are complete after the first code.
    if (t.symbol >= FirstLong) {
        w.Put(t.lengthExtra, t.lengthBits);
        std::size_t at = MainSymbols + t.distSymbol;
        w.Put(block.codes[at], block.lengths[at]);
        w.Put(t.distExtra, t.distBits);
    } else if (t.symbol >= FirstShort) {
        w.Put(t.distExtra, t.distBits);
    } else if (t.symbol > RepeatLast) {
        // The length table lies behind the main and distance tables.
        std::size_t at = MainSymbols + DistSymbols + t.lengthSymbol;
        w.Put(block.codes[at], block.lengths[at]);
        w.Put(t.lengthExtra, t.lengthBits);
    }
}

std::vector<Bytes> Lz20TestEncoder::EncodeGroup(const std::vector<Lz20File>& files,
                                                bool tablesAtEnd) {
    // First every block is parsed, in the order the decoder meets them.
    std::vector<Block> blocks;
    std::vector<std::pair<std::size_t, std::size_t>> fileBlocks;  // [first, last) per file
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::size_t pos = finder_.Append(files[f].data);
        std::vector<Lz20Block> plan = files[f].blocks;
        // A file without a plan becomes a single block with the default settings.
        if (plan.empty())
            plan.push_back({});
        std::size_t first = blocks.size();
        // Stops when the data is used up, so an empty file gets no block and surplus planned
        // blocks are dropped.
        for (std::size_t b = 0; b < plan.size() && pos < finder_.Size(); ++b) {
            // The last planned block takes all that remains, whatever its size says.
            std::size_t end = b + 1 == plan.size() ? finder_.Size()
                                                   : std::min(finder_.Size(), pos + plan[b].size);
            // Notes channel_ before it may be set back below: the switch is still read with the
            // previous tables, on the channel that was next there.
            Block block{f, plan[b].channels, channel_, {}, {}, {}, {}, false};
            if (block.channels > 0) {
                if (channel_ >= block.channels)
                    channel_ = 0;
                ParseAudio(block, pos, end);
            } else {
                ParseLz(block, pos, end);
            }
            MakeTables(block);
            blocks.push_back(std::move(block));
            pos = end;
        }
        fileBlocks.push_back({first, blocks.size()});
    }

    std::vector<Bytes> out;
    // Pointing into blocks is sound here because the vector no longer grows.
    const Block* live = nullptr;  // the tables the decoder holds
    bool headerSent = false;      // the next file's first tables went out already
    for (std::size_t f = 0; f < files.size(); ++f) {
        BitWriter w;
        auto [first, last] = fileBlocks[f];
        for (std::size_t b = first; b < last; ++b) {
            if (b == first && headerSent) {
                headerSent = false;
            } else {
                // The very first tables of the group have none before them, so nothing announces
                // them.
                if (live)
                    PutSwitch(w, *live, blocks[b].switchChannel);
                PutTables(w, blocks[b]);
            }
            live = &blocks[b];
            for (const Token& t : blocks[b].tokens) PutToken(w, blocks[b], t);
        }
        // Both this file and the next need blocks: a file without any has no tables to send ahead
        // or to switch from. The later file then writes its own tables at its start.
        const bool trailing = tablesAtEnd && first < last && f + 1 < files.size() &&
                              fileBlocks[f + 1].first < fileBlocks[f + 1].second;
        if (trailing) {
            const Block& next = blocks[fileBlocks[f + 1].first];
            PutSwitch(w, *live, next.switchChannel);
            PutTables(w, next);
            // The decoder already holds the next file's tables after this, and headerSent keeps
            // them from being written twice.
            live = &next;
            headerSent = true;
            ++counts_.trailingTables;
        }
        w.AlignToByte();
        // Readers look for tables after a file only when a few bytes are left; two bytes stay
        // below that and feed readers that peek ahead.
        w.Put(0, 16);
        // With tables behind the data the reader is meant to look for them, so the padding grows
        // from two bytes to six.
        if (trailing)
            w.Put(0, 32);
        out.push_back(std::move(w.bytes));
    }
    return out;
}

}  // namespace kx::rar::codec::test
