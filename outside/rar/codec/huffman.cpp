// Canonical Huffman tables shared by every RAR coding.
#include "outside/rar/codec/huffman.h"

#include <algorithm>

namespace kx::rar::codec {

// Turns code lengths into decoding tables, and symbol counts into length-limited codes. Build and
// CanonicalCodes number the codes alike, shorter lengths first and rising symbols within a length,
// so the lengths alone keep encoder and decoder in step. Build's tables serve two paths: a lookup
// on the first 10 bits for short codes, and DecodeSlow's search by length for longer ones.
// BuildCodeLengths repeats HuffmanLengths on flattened counts until the longest code fits.
bool HuffmanDecoder::Build(std::span<const uint8_t> lengths) {
    unsigned count[MaxCodeBits + 1] = {};
    for (uint8_t l : lengths) {
        if (l > MaxCodeBits)
            return false;
        count[l]++;
    }
    count[0] = 0;
    // Left-aligned on MaxCodeBits bits.
    uint32_t code = 0;
    uint16_t index = 0;
    // Lengths {1, 2, 2} give length 1 the range from 0 up to 16384 and length 2 the range from
    // there up to 32768, the whole 15-bit space. A sum beyond that fails with the tables partly
    // rewritten, so decoding needs a successful Build first.
    for (unsigned len = 1; len <= MaxCodeBits; ++len) {
        first_[len] = code;
        offset_[len] = index;
        code += count[len] << (MaxCodeBits - len);
        if (code > (1u << MaxCodeBits))
            return false;
        limit_[len] = code;
        index = static_cast<uint16_t>(index + count[len]);
    }
    sorted_.assign(index, 0);
    uint16_t next[MaxCodeBits + 1];
    std::copy(std::begin(offset_), std::end(offset_), next);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s])
            sorted_[next[lengths[s]]++] = static_cast<uint16_t>(s);
    }
    for (Quick& q : quick_) q = Quick{};
    for (unsigned len = 1; len <= QuickBits; ++len) {
        for (unsigned i = 0; i < count[len]; ++i) {
            uint32_t c = first_[len] + (i << (MaxCodeBits - len));
            uint32_t from = c >> (MaxCodeBits - QuickBits);
            // A 3-bit code fills the 128 entries that begin with it. Entries left at length 0 send
            // Decode to DecodeSlow.
            uint32_t span = 1u << (QuickBits - len);
            for (uint32_t k = 0; k < span; ++k) {
                quick_[from + k].symbol = sorted_[offset_[len] + i];
                quick_[from + k].length = static_cast<uint8_t>(len);
            }
        }
    }
    return true;
}

int HuffmanDecoder::DecodeSlow(BitReader& in, uint32_t bits) const {
    for (unsigned len = QuickBits + 1; len <= MaxCodeBits; ++len) {
        if (bits < limit_[len]) {
            if (bits < first_[len])
                return -1;
            // Codes of length 12 lie 8 apart when left-aligned, so an offset of 24 gives index 3.
            uint32_t i = (bits - first_[len]) >> (MaxCodeBits - len);
            in.Skip(len);
            return sorted_[offset_[len] + i];
        }
    }
    return -1;
}

namespace {

// Plain Huffman lengths (unlimited) from non-zero counts. The leaves are sorted once; the
// merged nodes come out in order of weight by themselves, so two queues replace a heap.
void HuffmanLengths(std::vector<std::pair<uint32_t, uint16_t>>& leaves,
                    std::vector<uint8_t>& lengths) {
    const std::size_t n = leaves.size();
    std::sort(leaves.begin(), leaves.end());
    // Nodes: leaves 0..n-1, then internal nodes in the order they are made.
    std::vector<uint64_t> weight(2 * n);
    std::vector<int32_t> parent(2 * n, -1);
    for (std::size_t i = 0; i < n; ++i) weight[i] = leaves[i].first;
    std::size_t leaf = 0, inner = n, next = n;
    // Ties go to the leaf, which keeps the tree flatter.
    auto take = [&]() {
        if (leaf < n && (inner == next || weight[leaf] <= weight[inner]))
            return leaf++;
        return inner++;
    };
    while (next < 2 * n - 1) {
        std::size_t a = take();
        std::size_t b = take();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = static_cast<int32_t>(next);
        ++next;
    }
    std::vector<uint8_t> depth(2 * n, 0);
    // A parent has a higher index than its children, so its depth is ready first. The cap keeps a
    // byte from wrapping to a small length that would pass the limit.
    for (std::size_t i = next - 1; i-- > 0;)
        depth[i] = static_cast<uint8_t>(std::min<int>(depth[parent[i]] + 1, 255));
    for (std::size_t i = 0; i < n; ++i) lengths[leaves[i].second] = depth[i];
}

}  // namespace

std::vector<uint8_t> BuildCodeLengths(std::span<const uint32_t> counts, unsigned maxBits) {
    std::vector<uint32_t> c(counts.begin(), counts.end());
    std::size_t used = std::count_if(c.begin(), c.end(), [](uint32_t v) { return v != 0; });
    // A single leaf would get depth 0, which means no code, so unused symbols are raised to a
    // count of 1.
    for (std::size_t i = 0; used < 2 && i < c.size(); ++i) {
        if (c[i] == 0) {
            c[i] = 1;
            ++used;
        }
    }
    std::vector<uint8_t> lengths(c.size(), 0);
    for (;;) {
        std::vector<std::pair<uint32_t, uint16_t>> leaves;
        for (std::size_t i = 0; i < c.size(); ++i) {
            if (c[i])
                leaves.push_back({c[i], static_cast<uint16_t>(i)});
        }
        std::fill(lengths.begin(), lengths.end(), 0);
        HuffmanLengths(leaves, lengths);
        if (*std::max_element(lengths.begin(), lengths.end()) <= maxBits)
            return lengths;
        // Flatten the counts until the tree fits; rare counts lose a little.
        for (uint32_t& v : c) {
            // Counts 100, 3, 1 become 51, 1, 1. None drops to 0, and counts that end up equal give
            // a balanced tree, which fits up to 1 << maxBits used symbols.
            if (v)
                v = (v >> 1) | 1;
        }
    }
}

std::vector<uint32_t> CanonicalCodes(std::span<const uint8_t> lengths) {
    unsigned count[MaxCodeBits + 1] = {};
    for (uint8_t l : lengths) count[l]++;
    // Unused symbols must not shift the first code. Lengths {1, 2, 2} then give the codes 0, 2 and
    // 3.
    count[0] = 0;
    uint32_t next[MaxCodeBits + 2] = {};
    uint32_t code = 0;
    for (unsigned len = 1; len <= MaxCodeBits; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s])
            codes[s] = next[lengths[s]]++;
    }
    return codes;
}

}  // namespace kx::rar::codec
