// The LZ encoder against our own decoder: every level, window sizes, solid groups.
#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "outside/rar/codec/lz29_encoder.h"
#include "outside/rar/codec/unpack.h"

namespace kx::rar::codec::test {
namespace {

// Packs one file and hands back its data area. The encoder comes in by reference, so a caller that
// passes the same one again carries on a solid group, while a new one starts from nothing.
Bytes Encode(Lz29Encoder& encoder, const Bytes& data) {
    BytesInput in(data, 70000);
    BytesOutput out;
    EXPECT_EQ(encoder.EncodeFile(in, out), CodecStatus::Ok);
    return out.bytes;
}

// `out` is replaced by whatever was decoded before the call ended, also when it failed, so the
// damage tests can bound its size. For a solid file the same unpacker must have decoded the files
// before it.
CodecResult Decode(Unpacker& unpacker, const Bytes& packed, bool solid, uint64_t size, Bytes& out) {
    BytesInput in(packed);
    BytesOutput sink;
    CodecResult r = unpacker.Unpack(29, solid, size, in, sink);
    out = sink.bytes;
    return r;
}

struct Sample {
    const char* name;
    Bytes data;
};

std::vector<Sample> Samples() {
    return {{"empty", {}},
            {"one byte", {'x'}},
            {"short repeat", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'}},
            {"text", TextSample(200000)},
            {"random", RandomSample(100000, 1)},
            {"mixed", MixedSample(3000000, 2)},
            {"run", Bytes(100000, 0)}};
}

// A new encoder and a new unpacker for each pair of level and sample keep one round trip from
// leaning on the state of another.
TEST(Lz29RoundTrip, EveryLevelDecodesToTheInput) {
    for (int level = 1; level <= 5; ++level) {
        for (const Sample& s : Samples()) {
            Lz29Encoder encoder(level, 0x400000);
            Bytes packed = Encode(encoder, s.data);
            Unpacker unpacker;
            Bytes out;
            CodecResult r = Decode(unpacker, packed, false, s.data.size(), out);
            ASSERT_TRUE(r.ok()) << s.name << " -m" << level << ": " << r.message;
            ASSERT_EQ(out, s.data) << s.name << " -m" << level;
        }
    }
}

// The sample is 600000 bytes, more than nine times the window of 0x10000 (65536), so the window
// has to slide over most of the input.
TEST(Lz29RoundTrip, SmallWindowKeepsDistancesInside) {
    Bytes data = MixedSample(600000, 3);
    Lz29Encoder encoder(5, 0x10000);
    Bytes packed = Encode(encoder, data);
    Unpacker unpacker;
    Bytes out;
    ASSERT_TRUE(Decode(unpacker, packed, false, data.size(), out).ok());
    EXPECT_EQ(out, data);
}

TEST(Lz29RoundTrip, SolidGroupReachesIntoEarlierFiles) {
    std::vector<Bytes> files = {
        RandomSample(30000, 5), {}, MixedSample(200000, 4), RandomSample(30000, 5)};
    // The last file starts 230000 bytes after the first (30000 + 0 + 200000), well inside this
    // window of 4194304 bytes. Random bytes hardly shrink by themselves, so the small size below
    // can only come from matches into the first file.
    Lz29Encoder encoder(3, 0x400000);
    std::vector<Bytes> packed;
    for (const Bytes& f : files) packed.push_back(Encode(encoder, f));
    // The last file repeats the first: in a solid group it costs almost nothing.
    EXPECT_LT(packed[3].size(), 1000u);
    Unpacker unpacker;
    // The files must be decoded in the order they were packed, by one unpacker; only the first
    // starts without solid state.
    for (std::size_t i = 0; i < files.size(); ++i) {
        Bytes out;
        CodecResult r = Decode(unpacker, packed[i], i > 0, files[i].size(), out);
        ASSERT_TRUE(r.ok()) << "file " << i << ": " << r.message;
        EXPECT_EQ(out, files[i]) << "file " << i;
    }
}

}  // namespace
}  // namespace kx::rar::codec::test

namespace kx::rar::codec::test {
namespace {

TEST(Lz29Damage, CutDataIsReportedAsTruncated) {
    const Bytes data = MixedSample(200000, 6);
    Lz29Encoder encoder(3, 0x400000);
    const Bytes packed = Encode(encoder, data);
    // The last bytes are the end marker and padding: every cut before them loses data.
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, packed.size() / 3, packed.size() - 6}) {
        // Only the packed input is shortened; the decoder is still asked for the full size, so it
        // runs out of data before it is done.
        Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        Unpacker unpacker;
        Bytes out;
        CodecResult r = Decode(unpacker, part, false, data.size(), out);
        EXPECT_FALSE(r.ok()) << "cut at " << cut;
        EXPECT_LE(out.size(), data.size());
    }
}

TEST(Lz29Damage, FlippedBytesEndInAnErrorOrOtherBytesNeverMore) {
    const Bytes data = TextSample(100000);
    Lz29Encoder encoder(5, 0x400000);
    const Bytes packed = Encode(encoder, data);
    unsigned noticed = 0;
    // The step gives at most 50 flips: 20000 packed bytes make a step of 401 and exactly 50
    // positions. Adding 1 keeps the step from being zero when there are fewer than 50 bytes.
    for (std::size_t at = 0; at < packed.size(); at += packed.size() / 50 + 1) {
        Bytes bad = packed;
        bad[at] ^= 0x5A;
        Unpacker unpacker;
        Bytes out;
        CodecResult r = Decode(unpacker, bad, false, data.size(), out);
        EXPECT_LE(out.size(), data.size()) << at;
        // Damage counts as noticed by the status or by the bytes, since a changed symbol can still
        // decode without an error.
        if (!r.ok() || out != data)
            ++noticed;
    }
    // A flip can hit padding or an unused code; nearly all must show.
    EXPECT_GE(noticed, 45u);
}

}  // namespace
}  // namespace kx::rar::codec::test
