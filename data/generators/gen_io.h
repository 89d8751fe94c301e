// File reading and atomic writing for the build-time data generators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Reads a whole file; false and a message naming the file when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);

// Writes through a temporary file and a rename, so a failed build never leaves a half-written
// data file behind for the programs to pick up.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

// Splits at LF, dropping a CR before it, so sources edited on DOS or Linux read the same.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace kx
