// Byte streams the codecs read and write, their results, and the MSB-first bit reader and
// writer every RAR coding shares.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kx::rar::codec {

// Sequential input of packed or unpacked bytes.
class CodecInput {
  public:
    virtual ~CodecInput() = default;
    // Bytes read (0 at the end), or -1 on an error.
    virtual long Read(uint8_t* out, std::size_t count) = 0;
};

class CodecOutput {
  public:
    virtual ~CodecOutput() = default;
    virtual bool Write(const uint8_t* data, std::size_t count) = 0;
};

// Bytes in memory as input, handed out in pieces of at most `chunk` bytes.
class MemoryInput : public CodecInput {
  public:
    MemoryInput(const uint8_t* data, std::size_t size, std::size_t chunk = SIZE_MAX)
        : data_(data), size_(size), chunk_(chunk) {}
    long Read(uint8_t* out, std::size_t count) override {
        std::size_t n = std::min({count, chunk_, size_ - pos_});
        if (n > 0)  // an empty input may have no bytes behind it at all
            std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return static_cast<long>(n);
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

enum class CodecStatus {
    Ok,
    Truncated,    // the packed data ends before the file does
    Corrupt,      // the packed data cannot be what any encoder wrote
    Unsupported,  // a coding or filter program this decoder does not know
    InputError,
    OutputError,
};

struct CodecResult {
    CodecStatus status = CodecStatus::Ok;
    std::string message;  // for Unsupported: what it is
    bool ok() const { return status == CodecStatus::Ok; }
};

// Reads bits most significant first. Past the end of the input it delivers zero bits and
// counts them, so a decoder can peek ahead freely and still tell truncated data apart.
class BitReader {
  public:
    explicit BitReader(CodecInput& in) : in_(in), buffer_(BufferBytes) {}

    // Up to 25 bits without consuming them.
    uint32_t Peek(unsigned count) {
        if (bits_ < count)
            Fill();
        return static_cast<uint32_t>(acc_ >> (64 - count));
    }
    void Skip(unsigned count) {
        if (bits_ < count)
            Fill();
        acc_ <<= count;
        bits_ -= count;
        consumed_ += count;
    }
    uint32_t Get(unsigned count) {
        if (count == 0)
            return 0;
        uint32_t v = Peek(count);
        Skip(count);
        return v;
    }
    uint32_t Bit() { return Get(1); }
    void AlignToByte() { Skip(static_cast<unsigned>((8 - consumed_ % 8) % 8)); }
    // True once a consumed bit lay beyond the end of the input.
    bool Overrun() const { return consumed_ > availableBits_ && atEnd_; }
    bool InputFailed() const { return failed_; }

  private:
    static constexpr std::size_t BufferBytes = 64 * 1024;

    void Fill() {
        if (size_ - pos_ >= 8 && bits_ <= 56) {
            // As many whole bytes as fit, in one load.
            uint64_t v;
            std::memcpy(&v, &buffer_[pos_], 8);
            if constexpr (std::endian::native == std::endian::little)
                v = __builtin_bswap64(v);
            const unsigned n = (64 - bits_) / 8;
            acc_ |= (v >> (64 - 8 * n)) << (64 - 8 * n - bits_);
            pos_ += n;
            bits_ += 8 * n;
            return;
        }
        while (bits_ <= 56) {
            if (pos_ == size_) {
                if (!atEnd_) {
                    long n = in_.Read(buffer_.data(), buffer_.size());
                    if (n < 0)
                        failed_ = true;
                    if (n <= 0) {
                        atEnd_ = true;
                    } else {
                        size_ = static_cast<std::size_t>(n);
                        pos_ = 0;
                        availableBits_ += static_cast<uint64_t>(n) * 8;
                    }
                }
                if (atEnd_) {
                    // Zero bits past the end; Overrun() tells whether they were used.
                    bits_ += 8;
                    continue;
                }
            }
            acc_ |= static_cast<uint64_t>(buffer_[pos_++]) << (56 - bits_);
            bits_ += 8;
        }
    }

    CodecInput& in_;
    std::vector<uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
    uint64_t acc_ = 0;
    unsigned bits_ = 0;
    uint64_t consumed_ = 0;
    uint64_t availableBits_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;
};

// Writes bits most significant first into a byte buffer the owner drains.
class BitWriter {
  public:
    void Put(uint32_t value, unsigned count) {
        if (count == 0)
            return;
        acc_ = (acc_ << count) | (value & ((1ull << count) - 1));
        bits_ += count;
        while (bits_ >= 8) {
            bits_ -= 8;
            bytes.push_back(static_cast<uint8_t>(acc_ >> bits_));
        }
    }
    void AlignToByte() {
        if (bits_ % 8)
            Put(0, 8 - bits_ % 8);
    }
    bool Aligned() const { return bits_ == 0; }

    std::vector<uint8_t> bytes;

  private:
    uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

}  // namespace kx::rar::codec
