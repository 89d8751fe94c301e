// The unpack-29 LZ encoder. Symbols are chosen while parsing, because the decoder's recent
// distances and last length change with every match and the choice depends on them.
#include "outside/rar/codec/lz29_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "outside/rar/codec/huffman.h"
#include "outside/rar/codec/lz29_tables.h"

namespace kx::rar::codec {
namespace {

using namespace lz29;

constexpr unsigned MaxMatch = 257;  // longest that every symbol kind can carry
constexpr std::size_t BlockTokens = 1u << 17;

constexpr uint16_t SymEnd = 256;
constexpr uint16_t SymRepeatLast = 258;
constexpr uint16_t SymRep = 259;
constexpr uint16_t SymShort = 263;
constexpr uint16_t SymLong = 271;

struct LengthSlots {
    std::array<uint8_t, 256> slot{};
    constexpr LengthSlots() {
        for (unsigned s = 0; s < 28; ++s) {
            for (unsigned v = LengthBase[s]; v < LengthBase[s] + (1u << LengthBits[s]); ++v)
                slot[v] = static_cast<uint8_t>(s);
        }
    }
};
constexpr LengthSlots LenSlot{};

unsigned DistSlot(uint32_t distance) {
    uint32_t x = distance - 1;
    if (x < 4)
        return x;
    if (x < 0x20000) {
        unsigned k = 31 - static_cast<unsigned>(std::countl_zero(x));
        return 2 * k + ((x >> (k - 1)) & 1);
    }
    if (x < 0x100000)
        return 34 + (x - 0x20000) / 0x10000;
    return 48 + (x - 0x100000) / 0x40000;
}

unsigned ShortSlot(uint32_t distance) {
    unsigned s = 0;
    while (s < 7 && distance > ShortBase[s + 1]) ++s;
    return s;
}

unsigned LongAdjust(uint32_t distance) {
    return (distance >= 0x2000 ? 1 : 0) + (distance >= 0x40000 ? 1 : 0);
}

}  // namespace

EncoderLevel LevelParameters(int level) {
    switch (level) {
        case 1:
            return {4, 24, false, 16};
        case 2:
            return {12, 48, true, 16};
        case 3:
            return {32, 96, true, 17};
        case 4:
            return {128, 192, true, 17};
        default:
            return {512, MaxMatch, true, 18};
    }
}

Lz29Encoder::Lz29Encoder(int level, uint32_t windowBytes)
    : level_(LevelParameters(level)),
      window_(std::clamp<uint32_t>(std::bit_floor(windowBytes), 0x10000, MaxWindowBytes)),
      buf_(std::max<std::size_t>(2 * static_cast<std::size_t>(window_), 1u << 21)),
      head_(1u << level_.hashBits, 0),
      prev_(window_, 0) {
    tokens_.reserve(BlockTokens + 1);
}

Lz29Encoder::~Lz29Encoder() = default;

bool Lz29Encoder::Refill(CodecInput& in, bool& failed) {
    if (end_ - bufStart_ == buf_.size())
        Slide();
    std::size_t at = static_cast<std::size_t>(end_ - bufStart_);
    long n = in.Read(buf_.data() + at, buf_.size() - at);
    if (n < 0) {
        failed = true;
        return false;
    }
    end_ += static_cast<uint64_t>(n);
    return n > 0;
}

// Keeps the window behind the coding position and makes room for new input.
void Lz29Encoder::Slide() {
    uint64_t keepFrom = pos_ > window_ ? pos_ - window_ : 0;
    if (keepFrom <= bufStart_)
        return;
    std::size_t shift = static_cast<std::size_t>(keepFrom - bufStart_);
    std::memmove(buf_.data(), buf_.data() + shift, buf_.size() - shift);
    bufStart_ = keepFrom;
}

void Lz29Encoder::Insert(uint64_t pos) {
    const uint8_t* p = buf_.data() + (pos - bufStart_);
    uint32_t v = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    uint32_t h = (v * 2654435761u) >> (32 - level_.hashBits);
    prev_[pos & (window_ - 1)] = head_[h];
    head_[h] = static_cast<uint32_t>(pos);
}

unsigned Lz29Encoder::MatchLength(const uint8_t* a, const uint8_t* b, unsigned maxLength) const {
    unsigned n = 0;
    while (n + 8 <= maxLength) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y)
            return n + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8;
        n += 8;
    }
    while (n < maxLength && a[n] == b[n]) ++n;
    return n;
}

// Roughly the bits a match saves over coding its bytes as literals; matches at far
// distances need more length to pay for their distance bits.
int Lz29Encoder::Score(const Match& m) const {
    if (m.length < 2)
        return 0;
    int cost;
    if (m.rep == 0 && m.length == lastLength_)
        cost = 3;
    else if (m.rep >= 0)
        cost = 6 + m.rep + LengthBits[LenSlot.slot[m.length - 2]];
    else if (m.length == 2)
        cost = m.distance <= 256 ? 9 + ShortBits[ShortSlot(m.distance)] : 1000;
    else if (m.length < 3 + LongAdjust(m.distance))
        cost = 1000;
    else
        cost = 10 + Dist.bits[DistSlot(m.distance)] +
               LengthBits[LenSlot.slot[m.length - LongAdjust(m.distance) - 3]];
    return static_cast<int>(m.length) * 8 - cost;
}

Lz29Encoder::Match Lz29Encoder::FindMatch(uint64_t pos, unsigned maxLength) {
    Match best;
    int bestScore = 0;
    const uint8_t* cur = buf_.data() + (pos - bufStart_);
    const uint64_t reach = std::min<uint64_t>(window_, pos);
    unsigned longest = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t d = rep_[i];
        if (d == 0 || d > reach)
            continue;
        Match m{MatchLength(cur, cur - d, maxLength), d, i};
        longest = std::max(longest, m.length);
        int score = Score(m);
        if (score > bestScore) {
            best = m;
            bestScore = score;
        }
    }
    if (longest >= level_.niceLength || maxLength < 3)
        return best;
    uint32_t v =
        (static_cast<uint32_t>(cur[0]) << 16) | (static_cast<uint32_t>(cur[1]) << 8) | cur[2];
    uint32_t cand = head_[(v * 2654435761u) >> (32 - level_.hashBits)];
    uint32_t lastDist = 0;
    for (unsigned chain = level_.chainLength; chain > 0; --chain) {
        uint32_t d = static_cast<uint32_t>(pos) - cand;
        if (d == 0 || d > reach || d <= lastDist || longest >= maxLength)
            break;
        lastDist = d;
        const uint8_t* c = cur - d;
        // Only a candidate longer than the longest so far can score better: distances grow.
        if (longest < 2 || (c[longest] == cur[longest] && c[0] == cur[0])) {
            Match m{MatchLength(cur, c, maxLength), d, -1};
            if (m.length > longest) {
                longest = m.length;
                int score = Score(m);
                if (score > bestScore) {
                    best = m;
                    bestScore = score;
                }
                if (m.length >= level_.niceLength)
                    break;
            }
        }
        cand = prev_[cand & (window_ - 1)];
    }
    return best;
}

void Lz29Encoder::EmitLiteral(uint8_t byte) {
    tokens_.push_back({byte, 0, 0});
    mainCount_[byte]++;
}

void Lz29Encoder::PushDistance(uint32_t distance) {
    rep_[3] = rep_[2];
    rep_[2] = rep_[1];
    rep_[1] = rep_[0];
    rep_[0] = distance;
}

void Lz29Encoder::EmitMatch(const Match& m) {
    if (m.rep == 0 && m.length == lastLength_ && lastLength_ > 0) {
        tokens_.push_back({SymRepeatLast, 0, 0});
        mainCount_[SymRepeatLast]++;
        return;
    }
    if (m.rep >= 0) {
        auto i = static_cast<unsigned>(m.rep);
        uint32_t d = rep_[i];
        for (; i > 0; --i) rep_[i] = rep_[i - 1];
        rep_[0] = d;
        auto v = static_cast<uint16_t>(m.length - 2);
        tokens_.push_back({static_cast<uint16_t>(SymRep + m.rep), v, 0});
        mainCount_[SymRep + m.rep]++;
        lengthCount_[LenSlot.slot[v]]++;
        lastLength_ = m.length;
        return;
    }
    if (m.length == 2) {
        auto sym = static_cast<uint16_t>(SymShort + ShortSlot(m.distance));
        tokens_.push_back({sym, 0, m.distance});
        mainCount_[sym]++;
        PushDistance(m.distance);
        lastLength_ = 2;
        return;
    }
    auto coded = static_cast<uint16_t>(m.length - LongAdjust(m.distance));
    auto v = static_cast<uint16_t>(coded - 3);
    auto sym = static_cast<uint16_t>(SymLong + LenSlot.slot[v]);
    tokens_.push_back({sym, v, m.distance});
    mainCount_[sym]++;
    unsigned slot = DistSlot(m.distance);
    distCount_[slot]++;
    if (slot >= 10)
        lowCount_[(m.distance - 1 - Dist.base[slot]) & 15]++;
    PushDistance(m.distance);
    lastLength_ = m.length;
}

void Lz29Encoder::HashUpTo(uint64_t limit) {
    hashed_ = std::max(hashed_, bufStart_);
    for (; hashed_ < limit && hashed_ + 3 <= end_; ++hashed_) Insert(hashed_);
}

CodecStatus Lz29Encoder::EncodeFile(CodecInput& in, CodecOutput& out) {
    bool failed = false;
    bool more = true;
    while (more || pos_ < end_) {
        // Keep a full match of lookahead unless the input is done.
        while (more && end_ - pos_ <= MaxMatch + 2) {
            more = Refill(in, failed);
            if (failed)
                return CodecStatus::InputError;
        }
        const uint64_t stop = more ? end_ - (MaxMatch + 2) : end_;
        while (pos_ < stop) {
            auto avail = static_cast<unsigned>(std::min<uint64_t>(MaxMatch, end_ - pos_));
            Match m = avail >= 2 ? FindMatch(pos_, avail) : Match{};
            HashUpTo(pos_ + 1);
            if (level_.lazy && m.length >= 2 && m.length < level_.niceLength && avail > m.length) {
                Match next = FindMatch(pos_ + 1, avail - 1);
                if (Score(next) > Score(m) + 4) {
                    EmitLiteral(buf_[pos_ - bufStart_]);
                    ++pos_;
                    continue;
                }
            }
            if (m.length >= 2) {
                EmitMatch(m);
                if (level_.chainLength <= 4) {
                    // The fastest level hashes only the head of a match.
                    HashUpTo(pos_ + std::min(m.length, 4u));
                    hashed_ = std::max<uint64_t>(hashed_, pos_ + m.length);
                } else {
                    HashUpTo(pos_ + m.length);
                }
                pos_ += m.length;
            } else {
                EmitLiteral(buf_[pos_ - bufStart_]);
                ++pos_;
            }
            if (tokens_.size() >= BlockTokens && !FlushBlock(false, out))
                return CodecStatus::OutputError;
        }
    }
    return FlushBlock(true, out) ? CodecStatus::Ok : CodecStatus::OutputError;
}

bool Lz29Encoder::FlushBlock(bool last, CodecOutput& out) {
    mainCount_[SymEnd]++;
    std::vector<uint8_t> lengths;
    auto append = [&](std::span<const uint32_t> c) {
        std::vector<uint8_t> l = BuildCodeLengths(c, MaxCodeBits);
        lengths.insert(lengths.end(), l.begin(), l.end());
    };
    append(mainCount_);
    append(distCount_);
    append(lowCount_);
    append(lengthCount_);
    WriteTables(lengths);

    // Each of the four tables is a code of its own.
    std::vector<uint32_t> codes;
    for (auto [from, count] : {std::pair<unsigned, unsigned>{0, MainSymbols},
                               {MainSymbols, DistSymbols},
                               {MainSymbols + DistSymbols, LowDistSymbols},
                               {MainSymbols + DistSymbols + LowDistSymbols, LengthSymbols}}) {
        std::vector<uint32_t> c = CanonicalCodes({lengths.data() + from, count});
        codes.insert(codes.end(), c.begin(), c.end());
    }
    const uint8_t* mainLen = lengths.data();
    const uint32_t* mainCode = codes.data();
    const uint8_t* distLen = mainLen + MainSymbols;
    const uint32_t* distCode = mainCode + MainSymbols;
    const uint8_t* lowLen = distLen + DistSymbols;
    const uint32_t* lowCode = distCode + DistSymbols;
    const uint8_t* lenLen = lowLen + LowDistSymbols;
    const uint32_t* lenCode = lowCode + LowDistSymbols;

    for (const Token& t : tokens_) {
        bits_.Put(mainCode[t.symbol], mainLen[t.symbol]);
        if (t.symbol < SymEnd || t.symbol == SymRepeatLast)
            continue;
        if (t.symbol < SymShort) {
            unsigned s = LenSlot.slot[t.length];
            bits_.Put(lenCode[s], lenLen[s]);
            bits_.Put(t.length - LengthBase[s], LengthBits[s]);
        } else if (t.symbol < SymLong) {
            unsigned s = t.symbol - SymShort;
            bits_.Put(t.distance - 1 - ShortBase[s], ShortBits[s]);
        } else {
            unsigned s = t.symbol - SymLong;
            bits_.Put(t.length - LengthBase[s], LengthBits[s]);
            unsigned slot = DistSlot(t.distance);
            bits_.Put(distCode[slot], distLen[slot]);
            uint32_t extra = t.distance - 1 - Dist.base[slot];
            unsigned e = Dist.bits[slot];
            if (slot >= 10) {
                bits_.Put(extra >> 4, e - 4);
                bits_.Put(lowCode[extra & 15], lowLen[extra & 15]);
            } else {
                bits_.Put(extra, e);
            }
        }
        if (bits_.bytes.size() >= (1u << 16)) {
            if (!out.Write(bits_.bytes.data(), bits_.bytes.size()))
                return false;
            bits_.bytes.clear();
        }
    }
    bits_.Put(mainCode[SymEnd], mainLen[SymEnd]);
    if (last) {
        // End of this file's data; the next file of a solid group starts with its tables.
        bits_.Put(0b01, 2);
        bits_.AlignToByte();
        bits_.Put(0, 16);  // readers that peek ahead of the end symbol find bytes there
    } else {
        bits_.Put(1, 1);
    }
    tokens_.clear();
    mainCount_.fill(0);
    distCount_.fill(0);
    lowCount_.fill(0);
    lengthCount_.fill(0);
    if (!out.Write(bits_.bytes.data(), bits_.bytes.size()))
        return false;
    bits_.bytes.clear();
    return true;
}

// Table header: block kind LZ, lengths not kept, the pre-code, then the 404 lengths
// run-length coded.
void Lz29Encoder::WriteTables(const std::vector<uint8_t>& lengths) {
    struct Item {
        uint8_t symbol;
        uint8_t extra;
    };
    std::vector<Item> items;
    for (std::size_t i = 0; i < lengths.size();) {
        uint8_t l = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == l && run < 138) ++run;
        if (l == 0 && run >= 3) {
            if (run <= 10)
                items.push_back({18, static_cast<uint8_t>(run - 3)});
            else
                items.push_back({19, static_cast<uint8_t>(run - 11)});
            i += run;
        } else if (l != 0 && run >= 4) {
            items.push_back({l, 0});
            std::size_t rep = std::min<std::size_t>(run - 1, 138);
            if (rep <= 10)
                items.push_back({16, static_cast<uint8_t>(rep - 3)});
            else
                items.push_back({17, static_cast<uint8_t>(rep - 11)});
            i += 1 + rep;
        } else {
            items.push_back({l, 0});
            i += 1;
        }
    }
    std::array<uint32_t, PreCodeSymbols> preCount{};
    for (const Item& it : items) preCount[it.symbol]++;
    std::vector<uint8_t> preLen = BuildCodeLengths(preCount, 15);
    std::vector<uint32_t> preCode = CanonicalCodes(preLen);

    bits_.AlignToByte();
    bits_.Put(0, 1);  // LZ block
    bits_.Put(0, 1);  // lengths are absolute
    for (unsigned i = 0; i < PreCodeSymbols;) {
        if (preLen[i] == 0) {
            unsigned run = 1;
            while (i + run < PreCodeSymbols && preLen[i + run] == 0 && run < 17) ++run;
            if (run >= 3) {
                bits_.Put(15, 4);
                bits_.Put(run - 2, 4);
                i += run;
                continue;
            }
        }
        bits_.Put(preLen[i], 4);
        if (preLen[i] == 15)
            bits_.Put(0, 4);
        ++i;
    }
    for (const Item& it : items) {
        bits_.Put(preCode[it.symbol], preLen[it.symbol]);
        if (it.symbol == 16 || it.symbol == 18)
            bits_.Put(it.extra, 3);
        else if (it.symbol == 17 || it.symbol == 19)
            bits_.Put(it.extra, 7);
    }
}

}  // namespace kx::rar::codec
