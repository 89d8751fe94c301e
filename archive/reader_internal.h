// Helpers the format readers share: exact reads, totals and the forward-only walk.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive_reader.h"

namespace kx {

// Bytes read, or -1 on a read error.
inline int32_t ReadSome(ArchiveReader& r, void* buffer, int32_t count) {
    return r.File->Read(buffer, count);
}
inline bool ReadExact(ArchiveReader& r, void* buffer, int32_t count) {
    return ReadSome(r, buffer, count) == count;
}
// Seeks to ReadPosition unless it is 0 (the file already stands at the start).
inline bool SeekToReadPosition(ArchiveReader& r) {
    return r.ReadPosition == 0 || r.File->Seek(r.ReadPosition);
}

inline void AddTotals(ArchiveReader& r, const ArchiveEntry& e) {
    AddToTotals(r, e);
}

// Moves ReadPosition on by a header's length. A hostile header can claim a length that points
// back to itself or before it; following it would list the same entries for ever, so the
// entry just read is kept and the walk ends after it.
inline void AdvanceBy(ArchiveReader& r, int64_t delta) {
    int64_t next = static_cast<int64_t>(r.ReadPosition) + delta;
    if (delta <= 0 || next > 0xFFFFFFFFLL) {
        r.WalkEnded = true;
        return;
    }
    r.ReadPosition = static_cast<uint32_t>(next);
}

// Reads a stored text of length bytes: the first 255 are kept, the rest skipped. "A read error
// or nothing read" fails; a length of 0 reads nothing and succeeds.
bool ReadCutText(ArchiveReader& r, uint32_t length, std::string& out);

bool ReadArcEntry(ArchiveReader& r, ArchiveEntry& e);
bool ReadZipEntry(ArchiveReader& r, ArchiveEntry& e);
bool ReadZooEntry(ArchiveReader& r, ArchiveEntry& e);
bool ReadLzhEntry(ArchiveReader& r, ArchiveEntry& e);
bool ReadDwcEntry(ArchiveReader& r, ArchiveEntry& e);
bool ReadMdEntry(ArchiveReader& r, ArchiveEntry& e);
bool ReadLbrEntry(ArchiveReader& r, ArchiveEntry& e);
bool ReadArjEntry(ArchiveReader& r, ArchiveEntry& e);
bool ReadHypEntry(ArchiveReader& r, ArchiveEntry& e);

}  // namespace kx
