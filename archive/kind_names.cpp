// Display codes and names of the recognised kinds.
#include <array>

#include "archive/archive_kind.h"

namespace kx {
namespace {

// Maps recognised archive kinds to one-byte display codes and names, and display codes back to
// names. One table serves both directions: the first two functions index it by kind, while the
// reverse lookup uses the index only where code and index agree and otherwise searches the code
// column. Rows must therefore keep the order of ArchiveKind.
struct KindRow {
    uint8_t display;
    std::string_view name;
};

// Indexed by ArchiveKind; 27..30 are never returned and stay empty.
constexpr std::array<KindRow, 50> KindRows = {{
    {0, ""},           {1, "ARC"},          {2, "ZIP"},        {3, "ZOO"},        {4, "LZH/LZS"},
    {5, "DWC"},        {6, "MD"},           {7, "LBR"},        {8, "ARJ"},        {9, "HYP"},
    {10, "UC2"},       {11, "HAP"},         {12, "HA"},        {13, "HPK"},       {14, "SQZ"},
    {15, "RAR"},       {16, "PAK"},         {17, "ARC+"},      {18, "LIM"},       {19, "BSN"},
    {20, "PUT"},       {21, "SQWEZ"},       {22, "Crush/ZIP"}, {23, "Crush/ARJ"}, {24, "Crush/LZH"},
    {25, "Crush/ZOO"}, {26, "Crush/HA"},    {27, ""},          {28, ""},          {29, ""},
    {30, ""},          {248, "GIF"},        {249, "JPG/JFIF"}, {250, "JPG/HSI"},  {246, "AIN"},
    {247, "AINEXE"},   {245, "SAR"},        {244, "BS2"},      {243, "GZIP"},     {241, "ACB"},
    {242, "MAR"},      {240, "CPShrink"},   {239, "JRC"},      {238, "JARCS"},    {237, "Quantum"},
    {236, "ReSOF"},    {234, "Crush/unp."}, {235, "ARX"},      {233, "UCEXE"},    {232, "WWPack"},
}};

}  // namespace

// Kinds past the table pass through as their own number; GIF, at index 31, gives 248.
uint8_t DisplayKind(ArchiveKind kind) {
    auto k = static_cast<uint8_t>(kind);
    return k < KindRows.size() ? KindRows[k].display : k;
}

std::string_view KindName(ArchiveKind kind) {
    auto k = static_cast<uint8_t>(kind);
    return k < KindRows.size() ? KindRows[k].name : std::string_view();
}

// Codes 251 and 253 to 255 have no table row, so they are answered first. Code 0 yields an empty
// name, not the question marks.
std::string_view DisplayName(uint8_t displayCode) {
    switch (displayCode) {
        case 251: return "TinyProg";
        case 253: return "LZExe";
        case 254: return "PKLite";
        case 255: return "Diet";
        default: break;
    }
    // Codes 27..30 stand for no kind.
    if (displayCode <= 26)
        return KindRows[displayCode].name;
    // From index 31 on, codes no longer follow the index: 246 is found at index 34.
    for (const KindRow& row : KindRows) {
        if (row.display == displayCode && displayCode > 30)
            return row.name;
    }
    return "???";
}

}  // namespace kx
