// Filters of the unpack-29 coding. The stream carries each filter as a program for a small
// virtual machine; the programs RAR's own encoder writes are recognised by length and CRC and
// run as native code, as the other independent readers do. Any other program is refused.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outside/rar/codec/ppmd_h.h"
#include "outside/rar/codec/unpack29.h"

namespace kx::rar::codec {
namespace {

// The kinds that build their result in a second buffer are held to half of this in RunFilter.
constexpr uint32_t MaxFilterBlock = 0x3C000;
constexpr std::size_t MaxPendingFilters = 8192;
constexpr std::size_t MaxFilterPrograms = 1024;

// The filter machine's variable-length number.
uint32_t ReadNumber(BitReader& in) {
    // The top two bits choose the form: 4, 8, 16 or 32 bits of value. The bits 00 0101 give 5 and
    // use up six bits.
    uint32_t v = in.Peek(16);
    switch (v & 0xC000) {
        case 0:
            in.Skip(6);
            return (v >> 10) & 0xF;
        case 0x4000:
            // An 8-bit value with its upper four bits clear would fit the shortest form, so this
            // pattern stands for small negative numbers instead: the next eight bits 0xFE give
            // 0xFFFFFFFE, which is -2.
            if ((v & 0x3C00) == 0) {
                in.Skip(14);
                return 0xFFFFFF00u | ((v >> 2) & 0xFF);
            }
            in.Skip(10);
            return (v >> 6) & 0xFF;
        case 0x8000:
            in.Skip(2);
            return in.Get(16);
        default:
            in.Skip(2);
            // Read in a statement of its own, because the order in which two Get calls within one
            // expression run is not fixed.
            uint32_t high = in.Get(16);
            return (high << 16) | in.Get(16);
    }
}

struct KnownProgram {
    uint32_t length;
    uint32_t crc;
    FilterKind kind;
};
// A program has to match in both length and CRC. The kind found here decides which native routine
// RunFilter calls.
constexpr KnownProgram KnownPrograms[] = {
    {53, 0xAD576887, FilterKind::E8},       {57, 0x3CD7E57E, FilterKind::E8E9},
    {120, 0x3769893F, FilterKind::Itanium}, {29, 0x0E06077D, FilterKind::Delta},
    {149, 0x1C2C5DC8, FilterKind::Rgb},     {216, 0xBC85E701, FilterKind::Audio},
};

uint32_t Get32(const uint8_t* p) {
    // The top byte is widened to unsigned first, since shifting it as an int could run into the
    // sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Relative call and jump targets back to what the program had.
void FilterE8(std::vector<uint8_t>& data, uint32_t fileOffset, bool e9) {
    constexpr int32_t FileSize = 0x1000000;
    const std::size_t size = data.size();
    // An opcode needs four address bytes after it, so the scan stops when fewer remain. Adding to
    // pos rather than subtracting from size keeps blocks under four bytes from wrapping around.
    for (std::size_t pos = 0; pos + 4 < size;) {
        uint8_t b = data[pos++];
        if (b != 0xE8 && !(e9 && b == 0xE9))
            continue;
        // Position of the address field, one past the opcode, counted from the start of the file.
        auto offset = static_cast<int32_t>(pos + fileOffset);
        auto addr = static_cast<int32_t>(Get32(&data[pos]));
        // Stored targets are absolute within a 16 MiB range. With offset 0x100, a stored 0x500
        // becomes the relative 0x400, while a stored -0x50 becomes 0xFFFFB0 because -0x50 + 0x100
        // is not negative. Values outside both cases are left as they are. The sum is formed
        // unsigned to avoid signed overflow.
        if (addr < 0) {
            if (static_cast<int32_t>(static_cast<uint32_t>(addr) + static_cast<uint32_t>(offset)) >=
                0)
                Put32(&data[pos], static_cast<uint32_t>(addr) + FileSize);
        } else if (addr < FileSize) {
            Put32(&data[pos], static_cast<uint32_t>(addr) - static_cast<uint32_t>(offset));
        }
        // The address bytes are skipped even when unchanged, so that an 0xE8 among them is not
        // taken for an opcode.
        pos += 4;
    }
}

// Loads four bytes whatever the count, so the bit offset within the first byte plus count must not
// exceed 32, and count must be at least 1. The callers ask for 4 or 20 bits.
uint32_t BundleBits(const uint8_t* data, unsigned bitPos, unsigned count) {
    const uint8_t* p = data + bitPos / 8;
    uint32_t v = Get32(p) >> (bitPos & 7);
    return v & (0xFFFFFFFFu >> (32 - count));
}
// Clears the field and ORs in the value across four bytes. The value must already fit in count
// bits, or it would spill into neighbouring ones; ones are shifted into the mask from the top so
// that bits beyond the field survive.
void SetBundleBits(uint8_t* data, uint32_t value, unsigned bitPos, unsigned count) {
    uint8_t* p = data + bitPos / 8;
    unsigned shift = bitPos & 7;
    uint32_t andMask = ~((0xFFFFFFFFu >> (32 - count)) << shift);
    value <<= shift;
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>((p[i] & andMask) | value);
        andMask = (andMask >> 8) | 0xFF000000u;
        value >>= 8;
    }
}

void FilterItanium(std::vector<uint8_t>& data, uint32_t fileOffset) {
    // Indexed by the bundle's template minus 16; bit n set means slot n may hold a branch. A mask
    // of 6 selects slots 1 and 2.
    static constexpr uint8_t Masks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    // Branch offsets count 16-byte bundles, so the file position does too. It advances in the loop
    // header, which also covers the bundles skipped by continue.
    fileOffset >>= 4;
    // The opcode field of slot 2 starts at bit 124, so BundleBits reads up to byte 18, past the 16
    // bytes of the bundle. The margin in the condition covers that.
    for (std::size_t pos = 0; pos + 21 < data.size(); pos += 16, ++fileOffset) {
        uint8_t* bundle = &data[pos];
        int t = (bundle[0] & 0x1F) - 0x10;
        if (t < 0)
            continue;
        uint8_t mask = Masks[t];
        for (unsigned slot = 0; slot < 3; ++slot) {
            if (!(mask & (1u << slot)))
                continue;
            // Slots are 41 bits wide and follow the 5 template bits, so they start at bits 5, 46
            // and 87.
            unsigned start = slot * 41 + 5;
            if (BundleBits(bundle, start + 37, 4) == 5) {
                uint32_t off = BundleBits(bundle, start + 13, 20);
                // Turns an absolute target back into a relative one modulo 2^20: a field of 5 in
                // bundle 0x10 becomes 0xFFFF5.
                SetBundleBits(bundle, (off - fileOffset) & 0xFFFFF, start + 13, 20);
            }
        }
    }
}

// The source holds the channels one after another as differences; the result interleaves them
// again. With two channels, {1, 2, 3, 4} becomes {255, 253, 253, 249}, each byte being the
// channel's previous one minus the difference.
std::vector<uint8_t> FilterDelta(const std::vector<uint8_t>& src, uint32_t channels) {
    std::vector<uint8_t> dst(src.size());
    std::size_t s = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        uint8_t prev = 0;
        for (std::size_t d = c; d < src.size() && s < src.size(); d += channels)
            dst[d] = prev -= src[s++];
    }
    return dst;
}

std::vector<uint8_t> FilterRgb(const std::vector<uint8_t>& src, uint32_t width, uint32_t posR) {
    const std::size_t size = src.size();
    std::vector<uint8_t> dst(size);
    std::size_t s = 0;
    // The distance to the row above is width - 3. RunFilter refuses widths under 3, which would
    // make this negative and put the upper pixel after the current one.
    const auto w = static_cast<long>(width) - 3;
    for (unsigned c = 0; c < 3; ++c) {
        unsigned prev = 0;
        for (std::size_t i = c; i < size; i += 3) {
            unsigned predicted = prev;
            long upper = static_cast<long>(i) - w;
            // Without a pixel above and one to its left, the previous byte of the same colour is
            // the prediction.
            if (upper >= 3) {
                unsigned up = dst[static_cast<std::size_t>(upper)];
                unsigned upLeft = dst[static_cast<std::size_t>(upper) - 3];
                predicted = prev + up - upLeft;
                // Picks whichever neighbour is nearest to left + up - upper left, preferring left
                // and then up on a tie. Left 10, up 30 and upper left 12 give 28, so up is chosen.
                int pa = std::abs(static_cast<int>(predicted - prev));
                int pb = std::abs(static_cast<int>(predicted - up));
                int pc = std::abs(static_cast<int>(predicted - upLeft));
                if (pa <= pb && pa <= pc)
                    predicted = prev;
                else if (pb <= pc)
                    predicted = up;
                else
                    predicted = upLeft;
            }
            // The three colour passes together visit each index once, so s ends exactly at size.
            prev = static_cast<uint8_t>(predicted - src[s++]);
            dst[i] = static_cast<uint8_t>(prev);
        }
    }
    // Red and blue were stored as differences from green. They are restored after all three
    // passes, because the predictions above work on the values without green added.
    for (std::size_t i = posR; i + 2 < size; i += 3) {
        uint8_t g = dst[i + 1];
        dst[i] = static_cast<uint8_t>(dst[i] + g);
        dst[i + 2] = static_cast<uint8_t>(dst[i + 2] + g);
    }
    return dst;
}

std::vector<uint8_t> FilterAudio(const std::vector<uint8_t>& src, uint32_t channels) {
    const std::size_t size = src.size();
    std::vector<uint8_t> dst(size);
    std::size_t s = 0;
    // Each channel starts with fresh weights and history, and its bytes lie together in the
    // source.
    for (uint32_t c = 0; c < channels; ++c) {
        unsigned prevByte = 0;
        int prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
        unsigned dif[7] = {};
        unsigned count = 0;
        for (std::size_t i = c; i < size; i += channels, ++count) {
            d3 = d2;
            d2 = prevDelta - d1;
            d1 = prevDelta;
            // The sum is in eighths of a byte step: previous byte 100, k1 = 4 and d1 = 6 give 824,
            // which predicts 103. Unsigned wrap is harmless for a negative sum, since just bits 3
            // to 10 are used.
            unsigned predicted = 8 * prevByte + static_cast<unsigned>(k1 * d1 + k2 * d2 + k3 * d3);
            predicted = (predicted >> 3) & 0xFF;
            unsigned cur = src[s++];
            predicted -= cur;
            dst[i] = static_cast<uint8_t>(predicted);
            prevDelta = static_cast<signed char>(static_cast<uint8_t>(predicted - prevByte));
            prevByte = static_cast<uint8_t>(predicted);
            // Scaled by 8 to match the sum above. dif[0] gathers the error with the weights as
            // they are, and each following pair the error had k1, k2 or k3 been one lower or one
            // higher.
            int d = static_cast<signed char>(cur) * 8;
            dif[0] += static_cast<unsigned>(std::abs(d));
            dif[1] += static_cast<unsigned>(std::abs(d - d1));
            dif[2] += static_cast<unsigned>(std::abs(d + d1));
            dif[3] += static_cast<unsigned>(std::abs(d - d2));
            dif[4] += static_cast<unsigned>(std::abs(d + d2));
            dif[5] += static_cast<unsigned>(std::abs(d - d3));
            dif[6] += static_cast<unsigned>(std::abs(d + d3));
            // Runs on the first byte and then every 32 bytes. On the first byte the history is
            // zero, so all errors are equal and no weight moves.
            if ((count & 0x1F) == 0) {
                unsigned minDif = dif[0], which = 0;
                dif[0] = 0;
                for (unsigned j = 1; j < 7; ++j) {
                    // The strict comparison settles ties for the lower index, so keeping the
                    // weights wins over an equally good change.
                    if (dif[j] < minDif) {
                        minDif = dif[j];
                        which = j;
                    }
                    dif[j] = 0;
                }
                // The tests before each step keep the weights between -17 and 16.
                switch (which) {
                    case 1:
                        if (k1 >= -16)
                            --k1;
                        break;
                    case 2:
                        if (k1 < 16)
                            ++k1;
                        break;
                    case 3:
                        if (k2 >= -16)
                            --k2;
                        break;
                    case 4:
                        if (k2 < 16)
                            ++k2;
                        break;
                    case 5:
                        if (k3 >= -16)
                            --k3;
                        break;
                    case 6:
                        if (k3 < 16)
                            ++k3;
                        break;
                    default:
                        break;
                }
            }
        }
    }
    return dst;
}

}  // namespace

Unpack29::Step Unpack29::ReadFilter(BitReader& in) {
    uint32_t first = in.Get(8);
    // The low three flag bits give a length of 1 to 6, or call for a longer field: a first byte of
    // 0x86 followed by 10 means 10 + 7 = 17 bytes. The flags byte itself is not counted.
    uint32_t length = (first & 7) + 1;
    if (length == 7)
        length = in.Get(8) + 7;
    else if (length == 8)
        length = in.Get(16);
    std::vector<uint8_t> code(length + 1);
    code[0] = static_cast<uint8_t>(first);
    for (uint32_t i = 0; i < length; ++i) code[i + 1] = static_cast<uint8_t>(in.Get(8));
    if (in.Overrun())
        return Step::EndOfFile;
    return AddFilter(code);
}

// The same layout as in ReadFilter, but each byte is a PPMd symbol, so each one can fail on its
// own.
Unpack29::Step Unpack29::ReadFilterPpm(BitReader& in) {
    int first = ppm_->DecodeChar(in);
    if (first < 0)
        return Step::Error;
    uint32_t length = (static_cast<uint32_t>(first) & 7) + 1;
    if (length == 7) {
        int b = ppm_->DecodeChar(in);
        if (b < 0)
            return Step::Error;
        length = static_cast<uint32_t>(b) + 7;
    } else if (length == 8) {
        // Two statements, because the high byte has to be decoded first.
        int hi = ppm_->DecodeChar(in);
        int lo = ppm_->DecodeChar(in);
        if (hi < 0 || lo < 0)
            return Step::Error;
        length = static_cast<uint32_t>(hi << 8 | lo);
    }
    std::vector<uint8_t> code(length + 1);
    code[0] = static_cast<uint8_t>(first);
    for (uint32_t i = 0; i < length; ++i) {
        int b = ppm_->DecodeChar(in);
        if (b < 0)
            return Step::Error;
        code[i + 1] = static_cast<uint8_t>(b);
    }
    return AddFilter(code);
}

// code[0] is the flags byte, then the filter's fields as one bit stream.
Unpack29::Step Unpack29::AddFilter(const std::vector<uint8_t>& code) {
    const uint8_t flags = code[0];
    std::vector<uint8_t> body(code.begin() + 1, code.end());
    MemoryInput mem(body.data(), body.size());
    // This reader covers just the filter's own bytes, so an overrun here means a malformed filter
    // and not the end of the archive data.
    BitReader in(mem);
    std::size_t index = lastFilter_;
    if (flags & 0x80) {
        uint32_t n = ReadNumber(in);
        // Zero drops all programs and waiting filters and starts over at the first; any other
        // number n names program n - 1.
        if (n == 0) {
            programs_.clear();
            pending_.clear();
            index = 0;
        } else {
            index = n - 1;
        }
    }
    // An index equal to the number of programs announces a new one; a larger index would leave a
    // gap.
    if (index > programs_.size() || pending_.size() >= MaxPendingFilters)
        return Step::Error;
    lastFilter_ = index;
    const bool isNew = index == programs_.size();

    uint32_t blockStart = ReadNumber(in);
    // The start counts from the current window position. With this flag a coded 10 means 268 bytes
    // ahead.
    if (flags & 0x40)
        blockStart += 258;
    uint32_t blockLength = 0;
    if (flags & 0x20)
        blockLength = ReadNumber(in);
    else if (!isNew)
        blockLength = programs_[index].lastLength;
    PendingFilter f{};
    f.start = window_.Pos() + blockStart;
    f.length = blockLength;
    // Defaults go in before the mask is read, so that the stream can replace them.
    f.r[4] = blockLength;
    f.r[3] = 0x3C000;
    if (flags & 0x10) {
        uint32_t mask = in.Get(7);
        for (unsigned i = 0; i < 7; ++i) {
            if (mask & (1u << i))
                f.r[i] = ReadNumber(in);
        }
    }
    if (isNew) {
        uint32_t size = ReadNumber(in);
        if (size == 0 || size >= 0x10000 || programs_.size() >= MaxFilterPrograms)
            return Step::Error;
        std::vector<uint8_t> program(size);
        for (uint8_t& b : program) b = static_cast<uint8_t>(in.Get(8));
        if (in.Overrun())
            return Step::Error;
        const auto crc =
            static_cast<uint32_t>(crc32(0, program.data(), static_cast<uInt>(program.size())));
        const KnownProgram* known = nullptr;
        for (const KnownProgram& k : KnownPrograms) {
            if (k.length == size && k.crc == crc)
                known = &k;
        }
        if (!known) {
            char text[96];
            std::snprintf(text, sizeof text, "unknown filter program (%u bytes, CRC %08X)",
                          static_cast<unsigned>(size), static_cast<unsigned>(crc));
            // Stored here so that Unpack reports Unsupported and not the general Corrupt.
            result_ = {CodecStatus::Unsupported, text};
            return Step::Error;
        }
        programs_.push_back({known->kind, 0, 0});
    }
    // The reference is taken after push_back, which may move the elements.
    FilterProgram& program = programs_[index];
    program.lastLength = blockLength;
    f.r[5] = program.execCount++;
    f.kind = program.kind;
    // Global data for the program follows; the native filters take all from registers.
    if (in.Overrun())
        return Step::Error;
    pending_.push_back(f);
    return Step::Continue;
}

bool Unpack29::RunFilter(const PendingFilter& f, std::vector<uint8_t>& data) {
    // The size comes straight from the stream, so it is checked before any filter runs.
    if (data.size() > MaxFilterBlock)
        return false;
    // Code filters need the block's position in its own file, while f.start counts from the start
    // of the window's life.
    const uint32_t fileOffset = static_cast<uint32_t>(f.start - fileStart_);
    switch (f.kind) {
        case FilterKind::E8:
        case FilterKind::E8E9:
            FilterE8(data, fileOffset, f.kind == FilterKind::E8E9);
            return true;
        case FilterKind::Itanium:
            FilterItanium(data, fileOffset);
            return true;
        case FilterKind::Delta:
            // With zero channels no pass would run and the block would come back as zeros.
            if (data.size() > MaxFilterBlock / 2 || f.r[0] == 0)
                return false;
            data = FilterDelta(data, f.r[0]);
            return true;
        case FilterKind::Rgb:
            if (data.size() > MaxFilterBlock / 2 || f.r[0] < 3 || f.r[1] > 2)
                return false;
            data = FilterRgb(data, f.r[0], f.r[1]);
            return true;
        case FilterKind::Audio:
            if (data.size() > MaxFilterBlock / 2 || f.r[0] == 0)
                return false;
            data = FilterAudio(data, f.r[0]);
            return true;
    }
    return false;
}

// Writes out what the window holds, running every filter whose block is complete. The
// window itself keeps the unfiltered bytes: later matches refer to those.
bool Unpack29::Flush(bool final) {
    const uint64_t end = window_.Pos();
    uint64_t written = flushed_;
    std::size_t i = 0;
    while (i < pending_.size()) {
        const PendingFilter& f = pending_[i];
        if (f.start < written) {
            // Its block was written out before it arrived: damaged data.
            pending_.erase(pending_.begin() + static_cast<long>(i));
            continue;
        }
        // The block has not begun yet, so everything up to end can go out as plain bytes below.
        if (f.start >= end)
            break;
        if (!window_.WriteOut(written, f.start, *out_))
            return false;
        written = f.start;
        if (f.start + f.length > end) {
            if (!final) {
                // Holding flushed_ at the block start keeps its bytes back for a later call. Once
                // the amount held reaches FlushBytes, the decoders call Flush before each symbol
                // until the block is complete.
                flushed_ = written;
                // A block that cannot complete before the window wraps is damage.
                return end - written < window_.Size() - (FlushBytes + 0x1000);
            }
            break;
        }
        // The filter works on a copy, so the window stays as it was decoded.
        std::vector<uint8_t> data(f.length);
        window_.CopyOut(f.start, f.length, data.data());
        if (!RunFilter(f, data)) {
            result_ = {CodecStatus::Corrupt, {}};
            return false;
        }
        // Copied out because f refers into pending_, and the erase below would leave it pointing
        // at another filter or none.
        const uint64_t start = f.start;
        const uint32_t length = f.length;
        std::size_t j = i + 1;
        // Filters on the same block chain on the output of the one before.
        while (j < pending_.size() && pending_[j].start == start &&
               pending_[j].length == data.size()) {
            if (!RunFilter(pending_[j], data)) {
                result_ = {CodecStatus::Corrupt, {}};
                return false;
            }
            ++j;
        }
        // The erase moves the next waiting filter down to position i, which is why i is not
        // advanced.
        pending_.erase(pending_.begin() + static_cast<long>(i),
                       pending_.begin() + static_cast<long>(j));
        if (!out_->Write(data.data(), data.size()))
            return false;
        written = start + length;
    }
    // Also writes the bytes of a block still incomplete at the end of the file, unfiltered.
    if (!window_.WriteOut(written, end, *out_))
        return false;
    flushed_ = end;
    return true;
}

}  // namespace kx::rar::codec
