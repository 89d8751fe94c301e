// The unpack-20/26 decoder against data our test encoder wrote: unrar and 7-Zip must extract
// every case to the input bytes, and so must our decoder and our archive reader.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/rarcodec/codec_test_util.h"
#include "tests/rarcodec/lz20_test_encoder.h"
#include "tests/rarcodec/old_coding_archive.h"

namespace kx::rar::codec::test {
namespace {

// Bytes of `channels` interleaved sound channels: slow waves with a little noise.
Bytes SoundSample(std::size_t frames, unsigned channels, uint32_t seed) {
    // The standard fixes the number sequence of mt19937 for a seed, so the noise is the same on
    // every run.
    std::mt19937 rng(seed);
    Bytes out;
    for (std::size_t t = 0; t < frames; ++t) {
        for (unsigned c = 0; c < channels; ++c) {
            // The value stays between 34 and 222 (128 ± 90, with noise from -4 to 4), so the cast
            // to a byte cannot wrap. Each channel has its own pace, 0.013 per frame for the first
            // and 0.034 for the fourth, so the channels differ.
            double v = 128 + 90 * std::sin(static_cast<double>(t) * (0.013 + 0.007 * c)) +
                       static_cast<double>(rng() % 9) - 4;
            out.push_back(static_cast<uint8_t>(std::lround(v)));
        }
    }
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Case {
    const char* name;
    unsigned unpVer;
    bool solid;
    bool tablesAtEnd;  // and an empty file in the group: unar reads neither
    std::vector<Lz20File> files;
};

// The order matters: the damage test picks its case by index, so new cases belong at the end or
// that index must move with them.
std::vector<Case> Cases() {
    // In the plain solid group this text returns 175000 bytes after its first copy (150000 + 20000
    // + 5000) and once more 150000 later, both within the 1 MB dictionary.
    const Bytes text = TextSample(150000);
    // Its 44 bytes form an LZ block of their own, so the sound after it starts on a block
    // boundary. In the case with four channels the next block takes 50001 bytes, which is 12500
    // frames and one byte, so the second sound block begins in the middle of a frame.
    const Bytes header = RandomSample(44, 9);  // a sound file's header before its samples
    return {
        {"text", 20, false, false, {{text, {}}}},
        {"records", 26, false, false, {{RecordSample(20000), {}}}},
        {"mixed far blocks",
         20,
         false,
         false,
         {{MixedSample(700000, 2), {{200000, 0}, {200000, 0}, {0, 0}}}}},
        {"sound 1",
         20,
         false,
         false,
         {{Concat({header, SoundSample(30000, 1, 1)}), {{44, 0}, {0, 1}}}}},
        {"sound 2 then lz",
         26,
         false,
         false,
         {{Concat({header, SoundSample(20000, 2, 2), text}), {{44, 0}, {40000, 2}, {0, 0}}}}},
        {"sound 3", 20, false, false, {{SoundSample(15000, 3, 3), {{0, 3}}}}},
        {"sound 4 in two blocks",
         20,
         false,
         false,
         {{Concat({header, SoundSample(25000, 4, 4)}), {{44, 0}, {50001, 4}, {0, 4}}}}},
        {"random", 20, false, false, {{RandomSample(30000, 5), {}}}},
        {"solid group",
         20,
         true,
         false,
         {{text, {}},
          {SoundSample(10000, 2, 6), {{0, 2}}},
          {Concat({RandomSample(5000, 7), text}), {}},
          {text, {}}}},
        {"solid group tables at end",
         26,
         true,
         true,
         {{RecordSample(5000), {}},
          {{}, {}},
          {SoundSample(8000, 4, 8), {{0, 4}}},
          {SoundSample(8000, 3, 9), {{0, 3}}},
          {RecordSample(6000), {}}}},
    };
}

struct Encoded {
    std::vector<PackedFile> files;
    Lz20Counts counts;
};

Encoded Encode(const Case& c) {
    Encoded e;
    std::vector<Bytes> packed;
    if (c.solid) {
        Lz20TestEncoder encoder;
        // The whole group goes in with one call, because a file's data area may have to end with
        // the tables of the file after it.
        packed = encoder.EncodeGroup(c.files, c.tablesAtEnd);
        e.counts = encoder.Counts();
    } else {
        for (const Lz20File& f : c.files) {
            Lz20TestEncoder encoder;
            // Each file is a group of one here, so the result holds a single data area and there
            // is no later file whose tables could go at its end.
            packed.push_back(encoder.EncodeGroup({f}, false)[0]);
            e.counts += encoder.Counts();
        }
    }
    // Relies on the data areas coming back in the order of the files, one for each, empty files
    // included.
    for (std::size_t i = 0; i < c.files.size(); ++i)
        e.files.push_back({c.files[i].data, packed[i]});
    return e;
}

TEST(Unpack20, EveryCaseDecodesToTheInputHereAndInThePeers) {
    Lz20Counts total;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Encoded e = Encode(c);
        total += e.counts;

        // unar is left out exactly where tables stand at a file's end; the same group holds the
        // empty file it cannot read either.
        ExpectEveryWayExtracts(e.files, c.unpVer, c.solid, c.name, !c.tablesAtEnd);
    }
    // The cases reach every kind of symbol and table the coding has.
    EXPECT_GT(total.literals, 0u);
    EXPECT_GT(total.repeatLast, 0u);
    EXPECT_GT(total.shortMatches, 0u);
    EXPECT_GT(total.farMatches, 0u);
    // Each of the four recent distances must have been used at least once; a sum over them would
    // hide one that was never reached.
    for (unsigned k = 0; k < 4; ++k) EXPECT_GT(total.reps[k], 0u) << "rep " << k;
    EXPECT_GT(total.deltaTables, 0u);
    EXPECT_GT(total.trailingTables, 0u);
    // At least one case must have used four channels, and none may have used more.
    EXPECT_EQ(total.maxChannels, 4u);
}

TEST(Unpack20, DamageEndsInAnErrorOrOtherBytesNeverMore) {
    // Index 4 is "sound 2 then lz": 44 bytes of header, 40000 of sound in two channels, then
    // 150000 of text. One data area thus has table switches in both directions between the two
    // codings.
    const Encoded e = Encode(Cases()[4]);  // sound and LZ in one file
    // The case itself is listed under version 26 and is decoded as 20 here, while the noise below
    // goes in as 26, so both numbers meet damaged input.
    ExpectDamageNoticed(20, e.files[0].packed, e.files[0].data);
    ExpectNoiseStaysInBounds(26);
}

}  // namespace
}  // namespace kx::rar::codec::test
