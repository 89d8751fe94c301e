// The unpack-15 decoder against data our test encoder wrote: unrar and 7-Zip must extract
// every case to the input bytes, and so must our decoder and our archive reader.
#include <gtest/gtest.h>

#include "tests/rarcodec/codec_test_util.h"
#include "tests/rarcodec/lz15_test_encoder.h"
#include "tests/rarcodec/old_coding_archive.h"

namespace kx::rar::codec::test {
namespace {

struct Case {
    const char* name;
    bool solid;
    std::vector<Bytes> files;
    bool unar = true;  // unar reads no empty file inside a solid group
};

// In the first solid group the text comes back 93000 bytes after its first copy (40000 + 3000 +
// 50000), beyond the 64 KB dictionary. In the group with the empty file it comes back after 43000,
// within reach.
std::vector<Case> Cases() {
    const Bytes text = TextSample(40000);
    return {
        {"text", false, {text}},
        {"records", false, {RecordSample(6000)}},
        {"random", false, {RandomSample(20000, 1)}},
        {"mixed past the window", false, {MixedSample(400000, 2)}},
        {"solid group", true, {text, RandomSample(3000, 4), MixedSample(50000, 5), text}},
        {"solid group with an empty file", true, {text, {}, RandomSample(3000, 4), text}, false},
    };
}

struct Encoded {
    std::vector<PackedFile> files;
    Lz15Counts counts;
};

Encoded Encode(const Case& c) {
    Encoded e;
    Lz15TestEncoder group;
    for (const Bytes& f : c.files) {
        Lz15TestEncoder alone;
        // Files of a solid group share one encoder and so its history; otherwise each file gets a
        // new one.
        Lz15TestEncoder& encoder = c.solid ? group : alone;
        e.files.push_back({f, encoder.EncodeFile(f)});
        if (!c.solid)
            e.counts += alone.Counts();
    }
    // The group's encoder counts on from file to file, so its counts are taken once at the end;
    // adding them after each file would count the early files repeatedly.
    if (c.solid)
        e.counts = group.Counts();
    return e;
}

TEST(Unpack15, EveryCaseDecodesToTheInputHereAndInThePeers) {
    Lz15Counts total;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Encoded e = Encode(c);
        total += e.counts;

        ExpectEveryWayExtracts(e.files, 15, c.solid, c.name, c.unar);
    }
    // The counts are checked on the sum, because no single case has to reach every kind of symbol.
    // A zero here means that the round trips said nothing about that kind.
    EXPECT_GT(total.literals, 0u);
    EXPECT_GT(total.longMatches, 0u);
    EXPECT_GT(total.shortMatches, 0u);
    EXPECT_GT(total.farMatches, 0u);
    EXPECT_GT(total.repeats, 0u);
    EXPECT_GT(total.repeatsAgain, 0u);
    EXPECT_GT(total.switches, 0u);
    EXPECT_GT(total.storedLiterals, 0u);
    EXPECT_GT(total.storedMatches, 0u);
    EXPECT_GT(total.storedExits, 0u);
    for (unsigned k = 0; k < 4; ++k) EXPECT_GT(total.reps[k], 0u) << "rep " << k;
    for (unsigned k = 0; k < total.codesUsed.size(); ++k)
        EXPECT_GT(total.codesUsed[k], 0u) << "code " << k;
}

TEST(Unpack15, DamageEndsInAnErrorOrOtherBytesNeverMore) {
    const Bytes data = MixedSample(100000, 8);
    Lz15TestEncoder encoder;
    ExpectDamageNoticed(15, encoder.EncodeFile(data), data);
    // The cases above run as version 15; the noise goes in as 13, where only the bound on the
    // output is checked.
    ExpectNoiseStaysInBounds(13);
}

}  // namespace
}  // namespace kx::rar::codec::test
