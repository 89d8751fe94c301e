// The unpack-29 LZ encoder. Symbols are chosen while parsing, because the decoder's recent
// distances and last length change with every match and the choice depends on them.
#include "outside/rar/codec/lz29_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "outside/rar/codec/huffman.h"
#include "outside/rar/codec/lz29_tables.h"

namespace kx::rar::codec {
namespace {

using namespace lz29;

constexpr unsigned MaxMatch = 257;  // longest that every symbol kind can carry
// Small blocks follow the changing statistics inside programs and data files; a table
// costs less than what the adapted codes save.
constexpr std::size_t BlockTokens = 1u << 14;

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

constexpr unsigned Hash3Bits = 16;
constexpr unsigned MaxRowBits = 17;
constexpr unsigned PrefetchAhead = 8;
constexpr uint64_t ReaderRound = 0x400000;
constexpr uint32_t HashMul = 2654435761u;

uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// Bit k set when the k-th newest of the `ways` newest slots of a row carries `tag`. The
// newest slot is `head`, older ones follow it round the row.
uint64_t TagHits(const uint32_t* row, unsigned rowWays, unsigned head, uint32_t tag,
                 unsigned ways) {
    uint64_t hits = 0;
#ifdef __SSE2__
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i want = _mm_set1_epi32(static_cast<int>(tag));
    for (unsigned k = 0; k < rowWays; k += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
        __m128i eq = _mm_cmpeq_epi32(_mm_and_si128(v, low), want);
        hits |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(eq))) << k;
    }
#else
    for (unsigned k = 0; k < rowWays; ++k)
        hits |= static_cast<uint64_t>((row[k] & 0xFF) == tag) << k;
#endif
    // Slot order to age order: a rotation within the row's width.
    if (rowWays == 64) {
        hits = std::rotr(hits, static_cast<int>(head));
    } else {
        const uint64_t all = (uint64_t{1} << rowWays) - 1;
        hits = ((hits >> head) | (hits << (rowWays - head))) & all;
    }
    return ways < 64 ? hits & ((uint64_t{1} << ways) - 1) : hits;
}

// Callers keep the bits they need.
uint32_t Hash3(const uint8_t* p) { return ((Load32(p) << 8) * HashMul) >> (32 - Hash3Bits); }

}  // namespace

EncoderLevel LevelParameters(int level) {
    switch (level) {
        case 1:
            return {4, 24, 0, 0, 4};
        case 2:
            return {8, 48, 16, 8, 32};
        case 3:
            return {16, 64, 32, 16, 64};
        case 4:
            return {32, 192, 96, 32, 128};
        default:
            return {64, MaxMatch, MaxMatch, 64, MaxMatch};
    }
}

Lz29Encoder::Lz29Encoder(int level, uint32_t windowBytes)
    : level_(LevelParameters(level)),
      window_(std::clamp<uint32_t>(std::bit_floor(windowBytes), 0x10000, MaxWindowBytes)),
      bufLimit_(std::max<std::size_t>(2 * static_cast<std::size_t>(window_), 1u << 21)),
      // As many row slots as the window has positions.
      maxRowBits_(std::min(static_cast<unsigned>(std::bit_width(window_ / level_.ways)) - 1,
                           MaxRowBits)) {
    tokens_.reserve(BlockTokens + 1);
}

Lz29Encoder::~Lz29Encoder() = default;

bool Lz29Encoder::Refill(CodecInput& in, bool& failed) {
    if (end_ - bufStart_ == buf_.size()) {
        if (buf_.size() < bufLimit_)
            buf_.resize(std::min(bufLimit_, std::max<std::size_t>(2 * buf_.size(), 1u << 16)));
        else
            Slide();
    }
    std::size_t at = static_cast<std::size_t>(end_ - bufStart_);
    long n = in.Read(buf_.data() + at, buf_.size() - at);
    if (n < 0) {
        failed = true;
        return false;
    }
    end_ += static_cast<uint64_t>(n);
    SizeRows();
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

// Rows for about as many slots as the data read so far has positions; when they grow, the
// window's positions are entered again, oldest first, so each row ends as it would have.
void Lz29Encoder::SizeRows() {
    const uint64_t positions = std::min<uint64_t>(end_, window_);
    const unsigned want = std::clamp<unsigned>(
        static_cast<unsigned>(std::bit_width(positions / level_.ways)), 6, maxRowBits_);
    if (want <= rowBits_)
        return;
    rowBits_ = want;
    const std::size_t rows = std::size_t{1} << rowBits_;
    rows_.assign(rows * level_.ways, 0);
    rowHead_.assign(rows, 0);
    head3_.assign(std::size_t{1} << std::min(rowBits_ + 2, Hash3Bits), 0);
    const uint64_t hashed = hashed_;
    hashed_ = std::max(bufStart_, hashed > window_ ? hashed - window_ : 0);
    HashUpTo(hashed);
}

void Lz29Encoder::Insert(uint64_t pos) {
    const uint8_t* p = buf_.data() + (pos - bufStart_);
    const auto at = static_cast<uint32_t>(pos);
    const uint32_t h = Load32(p) * HashMul;
    const std::size_t row = h >> (32 - rowBits_);
    // The slot before the newest takes the oldest position's place.
    const unsigned head = (rowHead_[row] - 1u) & (level_.ways - 1);
    rowHead_[row] = static_cast<uint8_t>(head);
    rows_[row * level_.ways + head] = (at << 8) | ((h >> (24 - rowBits_)) & 0xFF);
    head3_[Hash3(p) & (head3_.size() - 1)] = at;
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

// The result goes to `best` rather than back as a value: returned in registers, the
// three fields were put together through the stack and read back in a way the processor
// cannot forward, once per position.
void Lz29Encoder::FindMatch(uint64_t pos, unsigned maxLength, unsigned ways, Match& best) {
    best = Match{};
    int bestScore = 0;
    const uint8_t* cur = buf_.data() + (pos - bufStart_);
    const uint64_t reach = std::min<uint64_t>(window_, pos);
    const auto at = static_cast<uint32_t>(pos);
    unsigned longest = 0;
    auto consider = [&](const Match& m) {
        int score = Score(m);
        if (score > bestScore) {
            best = m;
            bestScore = score;
        }
    };
    for (int i = 0; i < 4; ++i) {
        uint32_t d = rep_[i];
        if (d == 0 || d > reach || Load16(cur) != Load16(cur - d))
            continue;
        Match m{MatchLength(cur, cur - d, maxLength), d, i};
        longest = std::max(longest, m.length);
        consider(m);
    }
    if (longest >= level_.niceLength || maxLength < 4)
        return;
    // Three equal bytes pay for a distance only when it is near.
    if (longest < 3) {
        uint32_t d = at - head3_[Hash3(cur) & (head3_.size() - 1)];
        if (d != 0 && d <= reach && d < 0x40000) {
            Match m{MatchLength(cur, cur - d, maxLength), d, -1};
            if (m.length >= 3) {
                longest = m.length;
                consider(m);
            }
        }
    }
    const uint32_t h = Load32(cur) * HashMul;
    const std::size_t rowIndex = h >> (32 - rowBits_);
    const uint32_t* row = &rows_[rowIndex * level_.ways];
    const unsigned head = rowHead_[rowIndex];
    const uint32_t tag = (h >> (24 - rowBits_)) & 0xFF;
    // Distances grow along the row. One older than 2^24 positions comes back shortened; it
    // still points into the window, and the bytes are compared before it is used.
    for (uint64_t hits = TagHits(row, level_.ways, head, tag, ways); hits != 0;
         hits &= hits - 1) {
        const unsigned k = (head + static_cast<unsigned>(std::countr_zero(hits))) & (level_.ways - 1);
        const uint32_t d = ((at << 8) - (row[k] & ~0xFFu)) >> 8;
        if (d > reach)
            break;
        if (d == 0)
            continue;
        const uint8_t* c = cur - d;
        // Only a candidate longer than the longest so far can score better.
        if (longest < 4 ? Load32(c) == Load32(cur)
                        : Load32(c + longest - 3) == Load32(cur + longest - 3) &&
                              Load32(c) == Load32(cur)) {
            Match m{MatchLength(cur, c, maxLength), d, -1};
            if (m.length > longest) {
                longest = m.length;
                consider(m);
                if (m.length >= level_.niceLength || m.length >= maxLength)
                    break;
            }
        }
    }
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
    for (; hashed_ < limit && hashed_ + 4 <= end_; ++hashed_) {
        // The rows of the positions just ahead are fetched while this one goes in: the
        // search and the insertion there would otherwise each wait for memory.
        if (hashed_ + PrefetchAhead + 4 <= end_) {
            const uint8_t* p = buf_.data() + (hashed_ + PrefetchAhead - bufStart_);
            const uint32_t h = Load32(p) * HashMul;
            __builtin_prefetch(&rows_[(h >> (32 - rowBits_)) * level_.ways], 1);
            __builtin_prefetch(&rowHead_[h >> (32 - rowBits_)], 1);
            __builtin_prefetch(&head3_[Hash3(p) & (head3_.size() - 1)], 1);
        }
        Insert(hashed_);
    }
}

CodecStatus Lz29Encoder::EncodeFile(CodecInput& in, CodecOutput& out) {
    bool failed = false;
    bool more = true;
    const uint64_t fileStart = pos_;
    while (more || pos_ < end_) {
        // Keep a full match of lookahead unless the input is done.
        while (more && end_ - pos_ <= MaxMatch + 2) {
            more = Refill(in, failed);
            if (failed)
                return CodecStatus::InputError;
        }
        const uint64_t stop = more ? end_ - (MaxMatch + 2) : end_;
        // The lazy step's search, kept when the byte before it goes out as a literal.
        Match ahead;
        bool haveAhead = false;
        while (pos_ < stop) {
            // bsdtar decodes a window ahead of what it has written out, from the file's
            // start in rounds of 4 MiB that end at the first symbol past the round; a match
            // running over that point overwrites the round's first bytes before they are
            // written. With no match across a multiple of 4 MiB every round ends exactly.
            const uint64_t toRoundEnd = ReaderRound - ((pos_ - fileStart) & (ReaderRound - 1));
            auto avail = static_cast<unsigned>(std::min<uint64_t>({MaxMatch, end_ - pos_, toRoundEnd}));
            Match m;
            if (haveAhead)
                m = ahead;
            else if (avail >= 2)
                FindMatch(pos_, avail, level_.ways, m);
            haveAhead = false;
            HashUpTo(pos_ + 1);
            if (m.length >= 2 && m.length < level_.lazyLength && avail > m.length) {
                unsigned ways = m.length >= level_.goodLength ? level_.ways / 4 : level_.ways;
                FindMatch(pos_ + 1, avail - 1, ways, ahead);
                if (Score(ahead) > Score(m) + 4) {
                    haveAhead = true;
                    EmitLiteral(buf_[pos_ - bufStart_]);
                    ++pos_;
                    continue;
                }
            }
            if (m.length >= 2) {
                EmitMatch(m);
                if (m.length > level_.insertLength) {
                    // Inside a long match, new row entries mostly repeat what the match
                    // already points at.
                    HashUpTo(pos_ + level_.insertLength);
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
