// Texts of the method codes of every directory format.
#include "archive/archive_reader.h"

namespace kx {
namespace {

// Turns the method codes that the directory readers and list parsers put into entries into display
// text. Each format has its own range of codes, so one flat table serves them all, and several
// codes may share a text.
struct MethodText {
    uint8_t code;
    std::string_view text;
};

// Rows are grouped by text, not sorted by code, so the position means nothing and a new row can go
// anywhere, provided its code is not listed yet. An ARJ list line with method 3 arrives as 160 + 3
// = 163 and shows as ARJ-3.
constexpr MethodText MethodTexts[] = {
    {1, "Stored"},
    {2, "Stored"},
    {50, "Stored"},
    {80, "Stored"},
    {100, "Stored"},
    {160, "Stored"},
    {170, "Stored"},
    {181, "Stored"},
    {190, "Stored"},
    {200, "Stored"},
    {210, "Stored"},
    {250, "Stored"},
    {3, "Packed"},
    {4, "Squeezed"},
    {5, "Crunched"},
    {6, "Crunched"},
    {7, "Crunched"},
    {8, "Crunched"},
    {9, "Squashed"},
    {10, "Crushed"},
    {11, "Distilled"},
    {45, "PAK comment"},
    {46, "PAK file comment"},
    {47, "PAK file path"},
    {48, "Sec. envelope"},
    {49, "Error correct."},
    {51, "Shrunk"},
    {81, "Shrunk"},
    {52, "Reduced-1"},
    {82, "Reduced-1"},
    {53, "Reduced-2"},
    {83, "Reduced-2"},
    {54, "Reduced-3"},
    {84, "Reduced-3"},
    {55, "Reduced-4"},
    {85, "Reduced-4"},
    {56, "Imploded"},
    {86, "Imploded"},
    {58, "Deflated"},
    {88, "Deflated"},
    {98, "ZIP Volume Label"},
    {99, ""},
    {101, "ZOO-LZW"},
    {151, "ZOO-Deleted"},
    {161, "ARJ-1"},
    {162, "ARJ-2"},
    {163, "ARJ-3"},
    {164, "ARJ-4"},
    {168, "ARJ Volume Label"},
    {169, "ARJ Kommentar"},
    {171, "MD LZW13"},
    {179, "MD unbekannt"},
    {180, "LBR header"},
    {191, "Hypered"},
    {201, "LZHuffman"},
    {202, "LZS -lz4-"},
    {203, "LZS -lz5-"},
    {204, "LZH -lh2-"},
    {205, "LZH -lh3-"},
    {206, "LZH -lh4-"},
    {207, "LZH -lh5-"},
    {211, "RAR fastest"},
    {212, "RAR fast"},
    {213, "RAR good"},
    {214, "RAR better"},
    {215, "RAR maximal"},
    {230, "LZS -lz0-"},
    {231, "LZS -lz1-"},
    {232, "LZS -lz2-"},
    {233, "LZS -lz3-"},
    {249, "LZS -lz?-"},
    {251, "DWC crunched"},
    {253, "EXE-Datei"},
    {254, "COM-Datei"},
};

}  // namespace

std::string_view MethodName(uint8_t method) {
    for (const auto& row : MethodTexts) {
        // The first match wins, so a second row with the same code would never be reached. Code 99
        // matches with an empty text.
        if (row.code == method)
            return row.text;
    }
    // Reached by codes without a row, such as 0 from a list line whose method did not read, or 44
    // from an undefined PAK record.
    return "-- ??? --";
}

}  // namespace kx
