// Choosing the files of the next archive command: a directory from the directory picker, the
// files marked in its list, written to the selection file RAR reads with "@".
#pragma once

#include <string>
#include <vector>

#include "core/kollix.h"

namespace kx {

// The list holds at most this many files (pointers in one 65532-byte array).
inline constexpr int MaxSelectionLines = 16383;

void SelectFiles(Kollix& kx);

// The selection list's lines of the current directory's ordinary files, in the order DOS
// finds them, while the count and the heap allow (each line 81 bytes, more than 1104 free).
// False when the heap ran short.
bool ReadSelectionLines(Kollix& kx, std::vector<std::string>& lines);

}  // namespace kx
