// Finding the marker behind an sfx stub and plausible headers behind damage.
#pragma once

#include <cstdint>

#include "outside/rar/rar_codec.h"
#include "outside/rar/rar_io.h"

namespace kx::rar {

// How far into a file the marker is looked for: sfx stubs are far smaller than this.
inline constexpr uint64_t MarkerSearchLimit = 8u << 20;
inline constexpr uint64_t NotFound = UINT64_MAX;

// Reads one whole header at `offset` and checks it (sizes, CRC). `out.offset` is set.
// Truncated when the header or its data area runs past the end of the source.
RarStatus ReadBlockAt(ByteSource& source, uint64_t offset, Block& out, Bytes& header);

// The first offset in [from, from + limit) holding the marker followed by a main header
// whose CRC is right; NotFound otherwise.
uint64_t FindMarker(ByteSource& source, uint64_t from = 0, uint64_t limit = MarkerSearchLimit);

// The first offset >= from that holds a file or service header with a right CRC, a name
// that fits and a data area inside the source; NotFound otherwise.
uint64_t FindFileHeader(ByteSource& source, uint64_t from);

}  // namespace kx::rar
