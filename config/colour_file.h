// KOLLIX.COL (one record of the nineteen colour pairs), its reader and writer, the colour
// editor, and the colours the list and directory windows take from the set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "config/colours.h"

namespace kx {

struct Kollix;

inline constexpr std::size_t ColourRecordBytes = 2 * ColourItemCount;  // 38
using ColourRecordImage = std::array<uint8_t, ColourRecordBytes>;

// Foreground first, in item order.
ColourRecordImage ColourRecordBytesOf(const ColourSet& record);
ColourSet ColourSetOf(const ColourRecordImage& bytes);

// Reads ColourFile into the record and the colours in use (with offerChoice the user first
// picks the file). A missing file, or one shorter than a record, leaves the colours in use
// and fills the record from them and the defaults.
void ReadColours(Kollix& kx, bool offerChoice);
// The editor: every item through the attribute picker, then the question whether to save.
void EditColours(Kollix& kx);
// The record into ColourFile; a failure is not reported.
void WriteColours(Kollix& kx);

// The list window's colours from the items in use (frame, text, bar, title) and the hot-letter
// colour last read.
void ApplyListColours(Kollix& kx);
// Items 16 to 19 as the directory window starts with them: from the record, or their defaults
// while no colour file was read.
void ResetDirectoryColours(Kollix& kx);

}  // namespace kx
