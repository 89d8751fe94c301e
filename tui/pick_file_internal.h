// What the parts of the file selection window share: a listed place and its listing.
#pragma once

#include <optional>
#include <string>

#include "tui/pick_file.h"

namespace kx {

// A directory (with its final '\') and the file mask listed in it.
struct PickPlace {
    std::string Dir;
    std::string Mask;
};

struct PickListing {
    PickPlace Place;
    std::vector<PickEntry> Entries;  // in the sort order, always ascending
    int DirCount = 0;
    uint32_t Total = 0;
};

enum class ListingOutcome { Read, NoMemory };

std::string WithBackslash(std::string dir);

// The directory and mask a typed text names, relative to baseDir; nothing when the drive does
// not exist or the directory cannot be found.
std::optional<PickPlace> AnalyseMask(Dos& dos, std::string_view baseDir, std::string_view text);

// Subdirectories first (attribute exactly 10h, never "."), then the files of the mask, each
// entry taking its 32 bytes of the heap.
ListingOutcome ReadListing(FilePicker& picker, const PickPlace& place, PickListing& out);

}  // namespace kx
