// The PPMd variant H model (order-n contexts with SEE, 12-byte memory units) and the
// carry-less range decoder of unpack-29 PPM blocks. References are offsets into one heap,
// so no pointer ever leaves it; the allocator follows the original's rules exactly, because
// when memory runs out the model restarts and encoder and decoder must do so at one symbol.
#include "outside/rar/codec/ppmd_h.h"

#include <array>
#include <cstring>
#include <vector>

namespace kx::rar::codec {
namespace {

// Decodes one byte at a time by locating a range coder value among the symbol frequencies of the
// current context, and escapes to shorter suffix contexts when the symbol is not there. StartBlock
// must succeed first: it reads the block header, primes the coder and may rebuild the model.
// DecodeChar then runs DecodeSymbol, which sets foundState and passes it to one of the update
// routines; these adjust frequencies, grow the context tree and choose the next minContext. An
// allocation that fails inside an update makes the model restart, while inconsistent data yields
// -1 and clears ready.
constexpr unsigned MaxOrder = 64;
constexpr unsigned UnitSize = 12;
constexpr unsigned NumIndexes = 38;
constexpr unsigned IntBits = 7;
constexpr unsigned PeriodBits = 7;
constexpr unsigned TotBits = IntBits + PeriodBits;
constexpr unsigned BinScale = 1u << TotBits;
constexpr unsigned MaxFreq = 124;
constexpr uint32_t Top = 1u << 24;
constexpr uint32_t Bot = 1u << 15;

constexpr uint8_t ExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr uint16_t InitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

// Adaptive estimate of an escape frequency. summ holds the mean scaled by 1 << shift; Mean takes
// one share out, and DecodeSymbol adds the frequency total back when another escape follows.
struct See {
    uint16_t summ = 0;
    uint8_t shift = 0;
    uint8_t count = 0;
    unsigned Mean() {
        unsigned r = summ >> shift;
        summ = static_cast<uint16_t>(summ - r);
        // The result is at least 1, so the escape keeps a nonempty part of the range.
        return r + (r == 0);
    }
    void Update() {
        // Adaptation slows down in stages: from shift 3 and count 4, the fourth update doubles
        // summ, sets count to 24 and shift to 4. Doubling summ along with the shift keeps the mean
        // unchanged. At PeriodBits the shift stays put.
        if (shift < PeriodBits && --count == 0) {
            summ = static_cast<uint16_t>(summ << 1);
            count = static_cast<uint8_t>(3 << shift++);
        }
    }
};

}  // namespace

struct PpmdH::Model {
    // --- heap -----------------------------------------------------------------------
    std::vector<uint8_t> heap;
    uint32_t size = 0;  // bytes the model may use
    // Layout from low to high offsets: raw symbols up to text, a free gap up to unitsStart, then
    // the units. Inside the units [loUnit, hiUnit) is untouched space; state arrays are cut from
    // its low end and contexts from its high end.
    uint32_t text = 0, unitsStart = 0, loUnit = 0, hiUnit = 0, heapEnd = 0;
    uint32_t glueCount = 0;
    // Heads of the free lists, one per size class, with 0 for an empty list. The link to the next
    // block sits in the first four bytes of the free block itself.
    std::array<uint32_t, NumIndexes> freeList{};
    std::array<uint8_t, NumIndexes> indx2Units{};
    std::array<uint8_t, 128> units2Indx{};

    uint8_t* P(uint32_t off) { return heap.data() + off; }
    uint16_t U16(uint32_t off) {
        // Copied bytewise because states are 6 bytes long, so the successor inside one need not be
        // aligned.
        uint16_t v;
        std::memcpy(&v, P(off), 2);
        return v;
    }
    void SetU16(uint32_t off, uint16_t v) { std::memcpy(P(off), &v, 2); }
    uint32_t U32(uint32_t off) {
        uint32_t v;
        std::memcpy(&v, P(off), 4);
        return v;
    }
    void SetU32(uint32_t off, uint32_t v) { std::memcpy(P(off), &v, 4); }

    // A state: symbol, freq, successor (6 bytes).
    uint8_t& Sym(uint32_t s) { return heap[s]; }
    uint8_t& Freq(uint32_t s) { return heap[s + 1]; }
    uint32_t Succ(uint32_t s) { return U32(s + 2); }
    void SetSucc(uint32_t s, uint32_t v) { SetU32(s + 2, v); }
    // A context: numStats, summFreq, stats, suffix (12 bytes); one state in place of the
    // last three when numStats is 1.
    uint16_t NumStats(uint32_t c) { return U16(c); }
    void SetNumStats(uint32_t c, unsigned v) { SetU16(c, static_cast<uint16_t>(v)); }
    uint16_t SummFreq(uint32_t c) { return U16(c + 2); }
    void SetSummFreq(uint32_t c, unsigned v) { SetU16(c + 2, static_cast<uint16_t>(v)); }
    uint32_t Stats(uint32_t c) { return U32(c + 4); }
    void SetStats(uint32_t c, uint32_t v) { SetU32(c + 4, v); }
    uint32_t Suffix(uint32_t c) { return U32(c + 8); }
    void SetSuffix(uint32_t c, uint32_t v) { SetU32(c + 8, v); }
    static uint32_t OneState(uint32_t c) { return c + 2; }
    void CopyState(uint32_t to, uint32_t from) { std::memmove(P(to), P(from), 6); }
    void SwapStates(uint32_t a, uint32_t b) {
        uint8_t t[6];
        std::memcpy(t, P(a), 6);
        std::memcpy(P(a), P(b), 6);
        std::memcpy(P(b), t, 6);
    }

    unsigned I2U(unsigned i) const { return indx2Units[i]; }
    // Rounds up to the smallest class that holds nu units; 13 units give class 8, which has 15.
    unsigned U2I(unsigned nu) const { return units2Indx[nu - 1]; }

    void InsertNode(uint32_t node, unsigned indx) {
        SetU32(node, freeList[indx]);
        freeList[indx] = node;
    }
    // The list must not be empty; callers test the head first.
    uint32_t RemoveNode(unsigned indx) {
        uint32_t node = freeList[indx];
        freeList[indx] = U32(node);
        return node;
    }
    // Keeps the first I2U(newIndx) units of the block for the caller and puts the tail on the free
    // lists.
    void SplitBlock(uint32_t ptr, unsigned oldIndx, unsigned newIndx) {
        unsigned nu = I2U(oldIndx) - I2U(newIndx);
        ptr += I2U(newIndx) * UnitSize;
        unsigned i = U2I(nu);
        // A tail that fits no class exactly is cut in two. With 23 units the class found is 24, so
        // 21 go to the class below and 2 to index 1. The remainder is at most 3 units, and for
        // such small sizes the index is the unit count minus one.
        if (I2U(i) != nu) {
            unsigned k = I2U(--i);
            InsertNode(ptr + k * UnitSize, nu - k - 1);
        }
        InsertNode(ptr, i);
    }

    // Free blocks as a ring: stamp (0xFFFF when free), units, next, prev.
    uint16_t Stamp(uint32_t n) { return U16(n); }
    uint16_t NodeUnits(uint32_t n) { return U16(n + 2); }
    uint32_t Next(uint32_t n) { return U32(n + 4); }
    uint32_t Prev(uint32_t n) { return U32(n + 8); }
    void Link(uint32_t n, uint32_t next, uint32_t prev) {
        SetU32(n + 4, next);
        SetU32(n + 8, prev);
    }
    void Unlink(uint32_t n) {
        SetU32(Prev(n) + 4, Next(n));
        SetU32(Next(n) + 8, Prev(n));
    }

    // Fights fragmentation: empties the free lists into a ring, joins blocks that lie next to each
    // other, and deals the results back out to the lists.
    void GlueFreeBlocks() {
        const uint32_t ring = heapEnd;  // the spare unit past the model's memory
        // A zero stamp on the ring head stops the merge at the end of the model's memory.
        SetU16(ring, 0);
        Link(ring, ring, ring);
        // Clears a stale stamp at the start of the untouched gap, so that a free block ending
        // there does not swallow the gap. When the gap is empty this offset is not free to be
        // written.
        if (loUnit != hiUnit)
            heap[loUnit] = 0;
        for (unsigned i = 0; i < NumIndexes; ++i) {
            while (freeList[i] != 0) {
                uint32_t n = RemoveNode(i);
                // Into the ring right after its head.
                uint32_t first = Next(ring);
                Link(n, first, ring);
                SetU32(first + 8, n);
                SetU32(ring + 4, n);
                SetU16(n, 0xFFFF);
                SetU16(n + 2, static_cast<uint16_t>(I2U(i)));
            }
        }
        for (uint32_t n = Next(ring); n != ring; n = Next(n)) {
            for (;;) {
                uint32_t n1 = n + NodeUnits(n) * UnitSize;
                // The unit count is a 16-bit field, so blocks stop growing before the sum would
                // reach 0x10000.
                if (n1 + UnitSize > heap.size() || Stamp(n1) != 0xFFFF ||
                    static_cast<unsigned>(NodeUnits(n)) + NodeUnits(n1) >= 0x10000) {
                    break;
                }
                Unlink(n1);
                SetU16(n + 2, static_cast<uint16_t>(NodeUnits(n) + NodeUnits(n1)));
            }
        }
        while (Next(ring) != ring) {
            uint32_t n = Next(ring);
            Unlink(n);
            // The size must be read before InsertNode, whose link overwrites the stamp and the
            // unit count.
            unsigned sz = NodeUnits(n);
            // Pieces of 128 units, the largest class, come off first. A block of 301 units gives
            // two of them and leaves 45, which is then split into 44 and 1.
            for (; sz > 128; sz -= 128, n += 128 * UnitSize) InsertNode(n, NumIndexes - 1);
            unsigned i = U2I(sz);
            if (I2U(i) != sz) {
                unsigned k = sz - I2U(--i);
                InsertNode(n + (sz - k) * UnitSize, k - 1);
            }
            InsertNode(n, i);
        }
    }

    // Slow path once the exact list and the gap have failed. It glues free blocks when glueCount
    // is 0, then splits a block of a larger class, and last takes space from below unitsStart. A
    // result of 0 means that memory has run out.
    uint32_t AllocUnitsRare(unsigned indx) {
        if (glueCount == 0) {
            glueCount = 255;
            GlueFreeBlocks();
            if (freeList[indx] != 0)
                return RemoveNode(indx);
        }
        unsigned i = indx;
        do {
            if (++i == NumIndexes) {
                // Glueing is costly, so it is repeated after 255 searches that found no larger
                // block.
                glueCount--;
                uint32_t bytes = I2U(indx) * UnitSize;
                // The strict comparison leaves at least one free byte between the text and the
                // units.
                if (unitsStart - text > bytes) {
                    unitsStart -= bytes;
                    return unitsStart;
                }
                return 0;
            }
        } while (freeList[i] == 0);
        uint32_t r = RemoveNode(i);
        SplitBlock(r, i, indx);
        return r;
    }
    uint32_t AllocUnits(unsigned nu) {
        unsigned indx = U2I(nu);
        if (freeList[indx] != 0)
            return RemoveNode(indx);
        uint32_t bytes = I2U(indx) * UnitSize;
        if (bytes <= hiUnit - loUnit) {
            uint32_t r = loUnit;
            loUnit += bytes;
            return r;
        }
        return AllocUnitsRare(indx);
    }
    uint32_t AllocContext() {
        // The gap is a whole number of units, since Restart sizes it so and both ends move by
        // whole units; unequal ends therefore mean room for a context.
        if (hiUnit != loUnit)
            return hiUnit -= UnitSize;
        if (freeList[0] != 0)
            return RemoveNode(0);
        return AllocUnitsRare(0);
    }
    // Makes room for one more unit. If both sizes share a class, as 13 and 14 do, the block
    // already has the space. On failure the result is 0 and the old block stays valid.
    uint32_t ExpandUnits(uint32_t old, unsigned oldNu) {
        unsigned i0 = U2I(oldNu), i1 = U2I(oldNu + 1);
        if (i0 == i1)
            return old;
        uint32_t ptr = AllocUnits(oldNu + 1);
        if (ptr) {
            std::memmove(P(ptr), P(old), oldNu * UnitSize);
            InsertNode(old, i0);
        }
        return ptr;
    }
    uint32_t ShrinkUnits(uint32_t old, unsigned oldNu, unsigned newNu) {
        unsigned i0 = U2I(oldNu), i1 = U2I(newNu);
        if (i0 == i1)
            return old;
        // Moving into a ready block of the smaller class frees the old one whole; without such a
        // block the old one is split in place. Callers must store the returned offset either way.
        if (freeList[i1] != 0) {
            uint32_t ptr = RemoveNode(i1);
            std::memmove(P(ptr), P(old), newNu * UnitSize);
            InsertNode(old, i0);
            return ptr;
        }
        SplitBlock(old, i0, i1);
        return old;
    }

    // --- model ----------------------------------------------------------------------
    uint32_t minContext = 0, maxContext = 0, foundState = 0;
    // orderFall counts how far the current context is below the maximum order; 0 means that full
    // order has been reached.
    unsigned orderFall = 0, initEsc = 0, prevSuccess = 0, maxOrder = 0, hiBitsFlag = 0;
    int runLength = 0, initRl = 0;
    std::array<uint8_t, 256> ns2Indx{}, ns2BsIndx{}, hb2Flag{};
    See see[25][16];
    See dummySee;
    uint16_t binSumm[128][64];
    bool ready = false;

    // Builds the tables that do not depend on the data. The size classes grow by 1, 2, 3 and then
    // 4 units: 1 to 4, 6 to 12, 15 to 24, 28 to 128.
    Model() {
        for (unsigned i = 0, k = 0; i < NumIndexes; ++i) {
            unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
            do {
                units2Indx[k++] = static_cast<uint8_t>(i);
            } while (--step);
            indx2Units[i] = static_cast<uint8_t>(k);
        }
        // Indexed by state count minus one: a single state gives 0, two give 2, 3 to 11 give 4,
        // and more give 6.
        ns2BsIndx[0] = 0;
        ns2BsIndx[1] = 2;
        std::memset(&ns2BsIndx[2], 4, 9);
        std::memset(&ns2BsIndx[11], 6, 256 - 11);
        unsigned i = 0;
        for (; i < 3; ++i) ns2Indx[i] = static_cast<uint8_t>(i);
        // Each value from 3 on is held for one entry longer than the one before: 3 once, 4 twice,
        // 5 three times. Entry 255 gets 24, which is why see has 25 rows.
        for (unsigned m = i, k = 1; i < 256; ++i) {
            ns2Indx[i] = static_cast<uint8_t>(m);
            if (--k == 0)
                k = (++m) - 2;
        }
        std::memset(hb2Flag.data(), 0, 0x40);
        std::memset(hb2Flag.data() + 0x40, 8, 0x100 - 0x40);
        // With its shift already at PeriodBits, Update leaves this entry alone.
        dummySee.shift = PeriodBits;
        dummySee.count = 64;
    }

    void Allocate(uint32_t bytes) {
        if (size != bytes) {
            // The old heap is emptied before the new one is requested, so that the two need not
            // exist side by side.
            heap.assign(0, 0);
            heap.shrink_to_fit();
            // Offset 0 stays unused so that 0 means "none"; one spare unit serves the glue.
            heap.assign(static_cast<std::size_t>(bytes) + 2 * UnitSize, 0);
            size = bytes;
        }
    }

    // Returns the model to its initial state: one context holding all 256 symbols. It uses
    // maxOrder and size, so both must be set before.
    void Restart() {
        freeList.fill(0);
        text = UnitSize;  // offset 0 means "none"
        hiUnit = text + size;
        heapEnd = hiUnit;
        // About seven eighths go to units and the rest to text. With 1 MiB, 917448 bytes are for
        // units and 131128 for text.
        loUnit = unitsStart = hiUnit - size / 8 / UnitSize * 7 * UnitSize;
        glueCount = 0;

        orderFall = maxOrder;
        // The run starts below zero by the order, capped at 12, plus one: order 6 gives -7 and
        // order 16 gives -13. DecodeSymbol uses the sign to pick a column of binSumm.
        runLength = initRl = -static_cast<int>(maxOrder < 12 ? maxOrder : 12) - 1;
        prevSuccess = 0;

        minContext = maxContext = (hiUnit -= UnitSize);
        SetSuffix(minContext, 0);
        SetNumStats(minContext, 256);
        // One for each symbol and one for the escape.
        SetSummFreq(minContext, 257);
        foundState = loUnit;
        SetStats(minContext, loUnit);
        // 128 units of 12 bytes hold exactly 256 states of 6 bytes.
        loUnit += (256 / 2) * UnitSize;
        for (unsigned i = 0; i < 256; ++i) {
            uint32_t s = foundState + i * 6;
            Sym(s) = static_cast<uint8_t>(i);
            Freq(s) = 1;
            SetSucc(s, 0);
        }
        for (unsigned i = 0; i < 128; ++i) {
            for (unsigned k = 0; k < 8; ++k) {
                auto v = static_cast<uint16_t>(BinScale - InitBinEsc[k] / (i + 2));
                // The eight starting values are repeated across the 64 columns, so the higher flag
                // bits make no difference until adaptation sets in.
                for (unsigned m = 0; m < 64; m += 8) binSumm[i][k + m] = v;
            }
        }
        for (unsigned i = 0; i < 25; ++i) {
            for (See& s : see[i]) {
                s.shift = PeriodBits - 4;
                // Scaled so that the first Mean of row i returns 5 * i + 10.
                s.summ = static_cast<uint16_t>((5 * i + 10) << s.shift);
                s.count = 4;
            }
        }
    }

    void Start(unsigned order) {
        maxOrder = order;
        Restart();
        ready = true;
    }

    // Turns a successor that still points into the raw text into real contexts. It collects the
    // states along the suffix chain that share this successor, then builds a one-state context for
    // each. With skip set, foundState is left out and the caller links it. Returns the longest
    // context built or found, or 0 on failure.
    uint32_t CreateSuccessors(bool skip) {
        uint32_t c = minContext;
        const uint32_t upBranch = Succ(foundState);
        uint32_t ps[MaxOrder];
        unsigned numPs = 0;
        if (!skip)
            ps[numPs++] = foundState;
        while (Suffix(c)) {
            c = Suffix(c);
            uint32_t s;
            if (NumStats(c) != 1) {
                // The search has no end test: it relies on a suffix context containing the symbols
                // of the longer one.
                s = Stats(c);
                while (Sym(s) != Sym(foundState)) s += 6;
            } else {
                s = OneState(c);
            }
            uint32_t successor = Succ(s);
            // A different successor is an existing context, so the chain can hang from it and
            // shorter contexts need no work.
            if (successor != upBranch) {
                c = successor;
                if (numPs == 0)
                    return c;
                break;
            }
            if (numPs >= MaxOrder)
                return 0;
            ps[numPs++] = s;
        }
        if (upBranch == 0 || upBranch >= heap.size())
            return 0;
        // The text byte at the old successor is the symbol that followed, and becomes the sole
        // state of the new contexts.
        uint8_t upSym = heap[upBranch];
        uint8_t upFreq;
        if (NumStats(c) == 1) {
            upFreq = Freq(OneState(c));
        } else {
            uint32_t s = Stats(c);
            while (Sym(s) != upSym) s += 6;
            // The starting frequency is estimated from the symbol's share in the parent. With cf =
            // 3 and s0 = 10 it is 2; with cf = 10 and s0 = 4 it is 1 + 31 / 8 = 4.
            unsigned cf = Freq(s) - 1u;
            unsigned s0 = SummFreq(c) - NumStats(c) - cf;
            upFreq = static_cast<uint8_t>(
                1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
        }
        // Runs from the shortest context to the longest, because each new one needs the previous
        // as its suffix.
        do {
            uint32_t c1 = AllocContext();
            if (!c1)
                return 0;
            SetNumStats(c1, 1);
            uint32_t one = OneState(c1);
            Sym(one) = upSym;
            Freq(one) = upFreq;
            // The successor moves one byte on in the text, past the symbol just used.
            SetSucc(one, upBranch + 1);
            SetSuffix(c1, c);
            SetSucc(ps[--numPs], c1);
            c = c1;
        } while (numPs != 0);
        return c;
    }

    // Learns from foundState after a symbol: raises its count in the suffix context, adds the
    // symbol to the contexts from maxContext down to, but not including, minContext, and moves on
    // to the next context. Running out of memory restarts the model in place of finishing.
    void UpdateModel() {
        const uint8_t fSym = Sym(foundState);
        const uint8_t fFreq = Freq(foundState);
        uint32_t fSuccessor = Succ(foundState);
        if (fFreq < MaxFreq / 4 && Suffix(minContext) != 0) {
            uint32_t c = Suffix(minContext);
            if (NumStats(c) == 1) {
                uint32_t s = OneState(c);
                if (Freq(s) < 32)
                    Freq(s)++;
            } else {
                uint32_t s = Stats(c);
                if (Sym(s) != fSym) {
                    do {
                        s += 6;
                    } while (Sym(s) != fSym);
                    // One swap with the neighbour keeps frequent symbols near the front.
                    if (Freq(s) >= Freq(s - 6)) {
                        SwapStates(s, s - 6);
                        s -= 6;
                    }
                }
                if (Freq(s) < MaxFreq - 9) {
                    Freq(s) = static_cast<uint8_t>(Freq(s) + 2);
                    SetSummFreq(c, SummFreq(c) + 2u);
                }
            }
        }
        // At full order there is no longer context that lacks the symbol, so just its successor
        // has to be created.
        if (orderFall == 0) {
            minContext = maxContext = CreateSuccessors(true);
            if (minContext == 0) {
                Restart();
                return;
            }
            SetSucc(foundState, minContext);
            return;
        }
        // The byte is recorded so that contexts can be built from it later; until then the offset
        // after it serves as the successor of the new states.
        heap[text++] = fSym;
        uint32_t successor = text;
        if (text >= unitsStart) {
            Restart();
            return;
        }
        if (fSuccessor) {
            // An offset no higher than the text end is raw text and must become a context before
            // it can be entered.
            if (fSuccessor <= successor) {
                uint32_t cs = CreateSuccessors(false);
                if (cs == 0) {
                    Restart();
                    return;
                }
                fSuccessor = cs;
            }
            // The next context is one order longer. On reaching full order the new states link
            // straight to it, and the recorded byte is given back if contexts were escaped.
            if (--orderFall == 0) {
                successor = fSuccessor;
                text -= (maxContext != minContext);
            }
        } else {
            SetSucc(foundState, successor);
            fSuccessor = minContext;
        }
        const unsigned ns = NumStats(minContext);
        const unsigned s0 = SummFreq(minContext) - ns - (fFreq - 1u);
        for (uint32_t c = maxContext; c != minContext; c = Suffix(c)) {
            unsigned ns1 = NumStats(c);
            if (ns1 != 1) {
                // A unit holds two states, so an even count means a full array: the fifth state
                // needs a third unit.
                if ((ns1 & 1) == 0) {
                    uint32_t stats = ExpandUnits(Stats(c), ns1 >> 1);
                    if (!stats) {
                        Restart();
                        return;
                    }
                    SetStats(c, stats);
                }
                unsigned sf = SummFreq(c);
                SetSummFreq(c, sf + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (sf <= 8 * ns1)));
            } else {
                uint32_t s = AllocUnits(1);
                if (!s) {
                    Restart();
                    return;
                }
                // The copy must come before SetStats, because the stats field overlaps the state
                // stored inside the context.
                CopyState(s, OneState(c));
                SetStats(c, s);
                if (Freq(s) < MaxFreq / 4 - 1)
                    Freq(s) = static_cast<uint8_t>(Freq(s) * 2);
                else
                    Freq(s) = MaxFreq - 4;
                SetSummFreq(c, Freq(s) + initEsc + (ns > 3));
            }
            // Compares the symbol's weight in minContext with the totals here. With fFreq = 4,
            // SummFreq = 10 and s0 = 20, cf is 128 and sf is 30, so the new state starts at 1 + 1
            // + 1 = 3.
            uint32_t cf = 2u * fFreq * (SummFreq(c) + 6u);
            uint32_t sf = s0 + SummFreq(c);
            if (cf < 6 * sf) {
                cf = 1 + (cf > sf) + (cf >= 4 * sf);
                SetSummFreq(c, SummFreq(c) + 3u);
            } else {
                cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
                SetSummFreq(c, SummFreq(c) + cf);
            }
            uint32_t s = Stats(c) + ns1 * 6;
            SetSucc(s, successor);
            Sym(s) = fSym;
            Freq(s) = static_cast<uint8_t>(cf);
            SetNumStats(c, ns1 + 1);
        }
        maxContext = minContext = fSuccessor;
    }

    // Halves the frequencies of minContext once one exceeds MaxFreq, moving foundState to the
    // front and keeping the order descending. States that drop to zero are removed.
    void Rescale() {
        const uint32_t stats = Stats(minContext);
        uint32_t s = foundState;
        {
            uint8_t tmp[6];
            std::memcpy(tmp, P(s), 6);
            for (; s != stats; s -= 6) CopyState(s, s - 6);
            std::memcpy(P(s), tmp, 6);
        }
        unsigned escFreq = SummFreq(minContext) - Freq(s);
        Freq(s) = static_cast<uint8_t>(Freq(s) + 4);
        // Below full order halving rounds up, so a nonzero frequency survives; at full order a
        // frequency of 1 becomes 0.
        const unsigned adder = orderFall != 0;
        Freq(s) = static_cast<uint8_t>((Freq(s) + adder) >> 1);
        unsigned sumFreq = Freq(s);
        unsigned i = NumStats(minContext) - 1u;
        do {
            s += 6;
            escFreq -= Freq(s);
            Freq(s) = static_cast<uint8_t>((Freq(s) + adder) >> 1);
            sumFreq += Freq(s);
            if (Freq(s) > Freq(s - 6)) {
                uint32_t s1 = s;
                uint8_t tmp[6];
                std::memcpy(tmp, P(s1), 6);
                do {
                    CopyState(s1, s1 - 6);
                    s1 -= 6;
                } while (s1 != stats && tmp[1] > Freq(s1 - 6));
                std::memcpy(P(s1), tmp, 6);
            }
        } while (--i);
        // The array is sorted, so zeros sit at the tail. Each dropped state adds one to the escape
        // share.
        if (Freq(s) == 0) {
            const unsigned numStats = NumStats(minContext);
            do {
                ++i;
                s -= 6;
            } while (Freq(s) == 0);
            escFreq += i;
            SetNumStats(minContext, numStats - i);
            if (NumStats(minContext) == 1) {
                // The last state is saved first, since InsertNode overwrites the start of its
                // array. Its frequency is then halved, rounding up, in step with the escape share.
                uint8_t tmp[6];
                std::memcpy(tmp, P(stats), 6);
                do {
                    tmp[1] = static_cast<uint8_t>(tmp[1] - (tmp[1] >> 1));
                    escFreq >>= 1;
                } while (escFreq > 1);
                InsertNode(stats, U2I((numStats + 1) >> 1));
                foundState = OneState(minContext);
                std::memcpy(P(foundState), tmp, 6);
                return;
            }
            unsigned n0 = (numStats + 1) >> 1, n1 = (NumStats(minContext) + 1u) >> 1;
            if (n0 != n1)
                SetStats(minContext, ShrinkUnits(stats, n0, n1));
        }
        SetSummFreq(minContext, sumFreq + escFreq - (escFreq >> 1));
        // The state was moved to the front, and the array itself may have been moved by
        // ShrinkUnits.
        foundState = Stats(minContext);
    }

    // Picks the escape estimator from the number of unmasked symbols and four yes/no conditions
    // that form a column from 0 to 15. A context with all 256 symbols gets a fixed escape of 1.
    // Mean changes the estimator, so this must run once per escape step.
    See* MakeEscFreq(unsigned numMasked, uint32_t& escFreq) {
        const unsigned ns = NumStats(minContext);
        if (ns == 256) {
            escFreq = 1;
            return &dummySee;
        }
        const unsigned nonMasked = ns - numMasked;
        See* s =
            &see[ns2Indx[nonMasked - 1]]
                [(nonMasked < static_cast<unsigned>(NumStats(Suffix(minContext))) - ns) +
                 2 * (SummFreq(minContext) < 11 * ns) + 4 * (numMasked > nonMasked) + hiBitsFlag];
        escFreq = s->Mean();
        return s;
    }

    void NextContext() {
        uint32_t c = Succ(foundState);
        // Successors above text are real contexts. At full order the model can step straight to
        // one without growing.
        if (orderFall == 0 && c > text)
            minContext = maxContext = c;
        else
            UpdateModel();
    }
    void Update1() {
        uint32_t s = foundState;
        Freq(s) = static_cast<uint8_t>(Freq(s) + 4);
        SetSummFreq(minContext, SummFreq(minContext) + 4u);
        // Rescaling needs checking only after a swap: a state no greater than its neighbour stays
        // within MaxFreq as the neighbour does.
        if (Freq(s) > Freq(s - 6)) {
            SwapStates(s, s - 6);
            foundState = s -= 6;
            if (Freq(s) > MaxFreq)
                Rescale();
        }
        NextContext();
    }
    void Update1First() {
        // Must be computed before the counts change: a frequency of 5 out of 9 counts as a success
        // because 10 > 9.
        prevSuccess = 2u * Freq(foundState) > SummFreq(minContext);
        runLength += static_cast<int>(prevSuccess);
        SetSummFreq(minContext, SummFreq(minContext) + 4u);
        Freq(foundState) = static_cast<uint8_t>(Freq(foundState) + 4);
        if (Freq(foundState) > MaxFreq)
            Rescale();
        NextContext();
    }
    void Update2() {
        Freq(foundState) = static_cast<uint8_t>(Freq(foundState) + 4);
        SetSummFreq(minContext, SummFreq(minContext) + 4u);
        if (Freq(foundState) > MaxFreq)
            Rescale();
        runLength = initRl;
        // The escape has just raised orderFall, so the shortcut in NextContext cannot apply.
        UpdateModel();
    }

    // --- range decoder ------------------------------------------------------------
    uint32_t low = 0, code = 0, range = 0;
    BitReader* in = nullptr;

    void InitCoder() {
        low = code = 0;
        range = 0xFFFFFFFFu;
        for (int i = 0; i < 4; ++i) code = (code << 8) | in->Get(8);
    }
    // Leaves range divided by total, so it must be called once per decision and be followed by
    // Decode with counts on the same scale.
    uint32_t Threshold(uint32_t total) {
        range /= total;
        return (code - low) / range;
    }
    void Decode(uint32_t start, uint32_t size) {
        low += start * range;
        range *= size;
        for (;;) {
            // Bytes are shifted out once the top byte of the interval is settled. If it is not but
            // range is below Bot, range is cut so the interval cannot cross the next boundary: low
            // 0x12FFFF00 with range 0x400 is cut to 0x100.
            if ((low ^ (low + range)) >= Top) {
                if (range >= Bot)
                    break;
                range = (0u - low) & (Bot - 1);
            }
            code = (code << 8) | in->Get(8);
            range <<= 8;
            low <<= 8;
        }
    }

    // Rejects 0 and raw text offsets as well as blocks that would run past the end.
    bool InHeap(uint32_t off, uint32_t bytes) const { return off > text && off + bytes <= heapEnd; }

    // Returns the next byte, or -1 when the data or the model is inconsistent.
    int DecodeSymbol() {
        if (!InHeap(minContext, UnitSize))
            return -1;
        uint8_t mask[256];
        if (NumStats(minContext) != 1) {
            uint32_t s = Stats(minContext);
            const unsigned ns = NumStats(minContext);
            if (!InHeap(s, ns * 6) || range / SummFreq(minContext) == 0)
                return -1;
            uint32_t count = Threshold(SummFreq(minContext));
            uint32_t hiCnt = Freq(s);
            if (count < hiCnt) {
                Decode(0, Freq(s));
                foundState = s;
                // Read before the update, which may move the state or restart the model.
                uint8_t symbol = Sym(s);
                Update1First();
                return symbol;
            }
            prevSuccess = 0;
            for (unsigned i = ns - 1; i > 0; --i) {
                s += 6;
                // hiCnt is the running upper bound. For frequencies 5, 3, 1 and count 6, the
                // second state raises it to 8 and matches the interval from 5 to 8.
                if ((hiCnt += Freq(s)) > count) {
                    Decode(hiCnt - Freq(s), Freq(s));
                    foundState = s;
                    uint8_t symbol = Sym(s);
                    Update1();
                    return symbol;
                }
            }
            if (count >= SummFreq(minContext))
                return -1;
            // foundState is still the previous symbol here, so the flag describes what came
            // before.
            hiBitsFlag = hb2Flag[Sym(foundState)];
            Decode(hiCnt, SummFreq(minContext) - hiCnt);
            // A zero marks a symbol already ruled out, so shorter contexts leave it out of their
            // totals.
            std::memset(mask, 0xFF, sizeof mask);
            mask[Sym(s)] = 0;
            for (unsigned i = ns - 1; i > 0; --i) {
                s -= 6;
                mask[Sym(s)] = 0;
            }
        } else {
            uint32_t one = OneState(minContext);
            if (!InHeap(Suffix(minContext), UnitSize))
                return -1;
            hiBitsFlag = hb2Flag[Sym(foundState)];
            // Freq picks one of 128 rows; the flags add up to at most 1 + 6 + 8 + 16 + 32 = 63.
            uint16_t& prob =
                binSumm[Freq(one) - 1]
                       [prevSuccess + ns2BsIndx[NumStats(Suffix(minContext)) - 1] + hiBitsFlag +
                        2 * hb2Flag[Sym(one)] + ((runLength >> 26) & 0x20)];
            if (range >> TotBits == 0)
                return -1;
            if (Threshold(BinScale) < prob) {
                Decode(0, prob);
                // Moves the probability by about 1/128 of its distance to the limit: 8192 rises to
                // 8256 here, and falls to 8128 on an escape.
                prob = static_cast<uint16_t>(prob + (1 << IntBits) - ((prob + 32) >> 7));
                foundState = one;
                uint8_t symbol = Sym(one);
                // Capped at 128 to stay within the rows of binSumm.
                Freq(one) = static_cast<uint8_t>(Freq(one) + (Freq(one) < 128));
                prevSuccess = 1;
                runLength++;
                NextContext();
                return symbol;
            }
            Decode(prob, BinScale - prob);
            prob = static_cast<uint16_t>(prob - ((prob + 32) >> 7));
            // Kept for UpdateModel, which adds it to SummFreq when a one-state context gains a
            // second state.
            initEsc = ExpEscape[prob >> 10];
            std::memset(mask, 0xFF, sizeof mask);
            mask[Sym(one)] = 0;
            prevSuccess = 0;
        }
        for (;;) {
            uint32_t ps[256];
            const unsigned numMasked = NumStats(minContext);
            // A suffix with the same number of states holds the same symbols, all of them masked,
            // so it is passed over; orderFall still counts the step.
            do {
                orderFall++;
                if (!Suffix(minContext))
                    return -1;
                minContext = Suffix(minContext);
                if (!InHeap(minContext, UnitSize))
                    return -1;
            } while (NumStats(minContext) == numMasked);
            const unsigned ns = NumStats(minContext);
            uint32_t s = Stats(minContext);
            if (ns < numMasked || !InHeap(s, ns * 6))
                return -1;
            uint32_t hiCnt = 0;
            unsigned i = 0;
            const unsigned num = ns - numMasked;
            for (unsigned k = 0; i != num && k < ns; ++k, s += 6) {
                if (mask[Sym(s)]) {
                    hiCnt += Freq(s);
                    ps[i++] = s;
                }
            }
            if (i != num)
                return -1;
            uint32_t freqSum;
            See* see = MakeEscFreq(numMasked, freqSum);
            // freqSum held just the escape frequency until now; the unmasked symbols complete the
            // total.
            freqSum += hiCnt;
            if (range / freqSum == 0)
                return -1;
            uint32_t count = Threshold(freqSum);
            if (count < hiCnt) {
                unsigned k = 0;
                for (hiCnt = 0; (hiCnt += Freq(ps[k])) <= count; ++k) {
                }
                s = ps[k];
                Decode(hiCnt - Freq(s), Freq(s));
                see->Update();
                foundState = s;
                uint8_t symbol = Sym(s);
                Update2();
                return symbol;
            }
            if (count >= freqSum)
                return -1;
            Decode(hiCnt, freqSum - hiCnt);
            // Another escape raises the estimate; Mean had already taken its share out.
            see->summ = static_cast<uint16_t>(see->summ + freqSum);
            while (i > 0) mask[Sym(ps[--i])] = 0;
        }
    }
};

PpmdH::PpmdH() : model_(std::make_unique<Model>()) {}
PpmdH::~PpmdH() = default;

// Reads the block header in fixed order: flags, memory size if 0x20 is set, escape character if
// 0x40 is set, then the coder's four bytes. Without 0x20 the earlier model goes on, so one must be
// ready. escChar keeps its value when the header has none.
bool PpmdH::StartBlock(BitReader& in, int& escChar) {
    Model& m = *model_;
    m.in = &in;
    const unsigned flags = in.Get(8);
    const bool reset = (flags & 0x20) != 0;
    unsigned maxMb = 0;
    if (reset)
        maxMb = in.Get(8);
    else if (!m.ready)
        return false;
    if (flags & 0x40)
        escChar = static_cast<int>(in.Get(8));
    m.InitCoder();
    if (reset) {
        unsigned order = (flags & 0x1F) + 1;
        // Orders above 16 go in steps of 3: 17 becomes 19, and the largest, 32, becomes 64, equal
        // to MaxOrder.
        if (order > 16)
            order = 16 + (order - 16) * 3;
        if (order == 1) {
            m.ready = false;
            return false;
        }
        // The size byte counts from zero, giving 1 MiB to 256 MiB.
        m.Allocate((maxMb + 1) << 20);
        m.Start(order);
    }
    return m.ready;
}

int PpmdH::DecodeChar(BitReader& in) {
    model_->in = &in;
    int c = model_->DecodeSymbol();
    // A model left in doubt is not continued by a later block.
    if (c < 0)
        model_->ready = false;
    return c;
}

}  // namespace kx::rar::codec
