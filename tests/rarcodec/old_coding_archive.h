// Archives around data areas the test encoders made, the check that the peers and our reader
// all extract them to the files' bytes, and the damage every decoder must notice.
#pragma once

#include <string>
#include <vector>

#include "tests/rarcodec/codec_test_util.h"

namespace kx::rar::codec::test {

struct PackedFile {
    Bytes data;    // what the file holds
    Bytes packed;  // its data area
};

// A RAR archive (method -m3) of the files in order, named F0.BIN, F1.BIN ... `solid` sets the
// archive's solid flag and, from unpack version 20 on, the flag of every file after the first.
Bytes OldCodingArchive(const std::vector<PackedFile>& files, unsigned unpVer, bool solid);

// Every file through our archive reader, in order and (solid groups) the last one alone.
void ExpectOurReaderExtracts(const Bytes& archive, const std::vector<PackedFile>& files);
// The same through our RAR.EXE and through unrar, 7-Zip and (`unarToo`) unar where they are
// installed; `name` marks the case.
void ExpectPeersExtract(const Bytes& archive, const std::vector<PackedFile>& files,
                        const std::string& name, bool unarToo);

// Our decoder on each data area (in pieces, solid state carried on), then the archive of them
// through our reader, our RAR.EXE and the peers. unar reads neither an empty file inside a
// solid group nor tables after a file's end: `unarToo` leaves it out there.
void ExpectEveryWayExtracts(const std::vector<PackedFile>& files, unsigned unpVer, bool solid,
                            const std::string& name, bool unarToo);

// A data area cut short ends as Truncated; flipped bytes end in an error or other bytes;
// never more bytes than the file has.
void ExpectDamageNoticed(unsigned unpVer, const Bytes& packed, const Bytes& data);
// Noise, alone and as the second file of a solid pair, never gives more than the size asked.
void ExpectNoiseStaysInBounds(unsigned unpVer);

}  // namespace kx::rar::codec::test
