// The unpack-29 decoder: Huffman-coded LZ blocks, PPMd blocks and the standard filters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "outside/rar/codec/codec_io.h"
#include "outside/rar/codec/huffman.h"
#include "outside/rar/codec/lz29_tables.h"
#include "outside/rar/codec/window.h"

namespace kx::rar::codec {

// A declaration is enough for the unique_ptr member as long as the constructor and destructor are
// defined where the class is complete.
class PpmdH;

enum class FilterKind : uint8_t { E8, E8E9, Itanium, Delta, Rgb, Audio };

class Unpack29 {
  public:
    Unpack29();
    ~Unpack29();
    Unpack29(const Unpack29&) = delete;
    Unpack29& operator=(const Unpack29&) = delete;

    // Decodes one file's data area. `solid` continues window, distances, tables, PPMd model
    // and filters of the file before.
    CodecResult Unpack(bool solid, uint64_t unpSize, CodecInput& in, CodecOutput& out);

  private:
    struct FilterProgram {
        FilterKind kind;
        // Counts earlier uses of the program; AddFilter hands it to the filter in r[5].
        uint32_t execCount = 0;
        // Taken as the block length when a later use of the same program gives none.
        uint32_t lastLength = 0;
    };
    struct PendingFilter {
        FilterKind kind;
        uint64_t start;  // absolute window position
        uint32_t length;
        // The machine's starting registers. The native filters read r[0] as channel count or row
        // width and r[1] as the position of red.
        std::array<uint32_t, 7> r;
    };
    // EndOfFile is also returned when the input runs dry; Unpack tells the two apart by the
    // reader's overrun state.
    enum class Step { Continue, EndOfFile, Error };

    void ResetState();
    Step ReadTables(BitReader& in);
    Step DecodeLz(BitReader& in);
    Step DecodePpm(BitReader& in);
    Step ReadFilter(BitReader& in);
    Step ReadFilterPpm(BitReader& in);
    Step AddFilter(const std::vector<uint8_t>& code);
    bool Copy(uint32_t length, uint32_t distance);
    bool Flush(bool final);
    bool RunFilter(const PendingFilter& f, std::vector<uint8_t>& data);

    Window window_;
    uint64_t fileStart_ = 0;
    // Absolute position up to which output is done. It stays at the start of a filter block that
    // is still incomplete.
    uint64_t flushed_ = 0;
    LimitedOutput* out_ = nullptr;
    uint64_t unpSize_ = 0;

    std::array<uint32_t, 4> rep_{};
    uint32_t lastLength_ = 0;
    uint32_t prevLowDist_ = 0;
    unsigned lowDistRepeat_ = 0;
    std::array<uint8_t, lz29::TableSize> oldLengths_{};
    bool tablesRead_ = false;
    bool ppmBlock_ = false;
    HuffmanDecoder main_, dist_, low_, len_;

    std::unique_ptr<PpmdH> ppm_;
    int escChar_ = 2;

    std::vector<FilterProgram> programs_;
    std::vector<PendingFilter> pending_;
    // Index of the program a filter uses when it names none.
    std::size_t lastFilter_ = 0;

    // A member so that AddFilter and Flush can leave a precise status behind a plain Error or
    // false.
    CodecResult result_;

  public:
    static constexpr uint64_t FlushBytes = 1u << 20;
};

}  // namespace kx::rar::codec
