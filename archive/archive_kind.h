// Recognition of archive, self-extractor, EXE-packer and picture kinds by file content.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/archive_file.h"

namespace kx {

// The byte recognition returns. 1..9 and 15 are also the directory formats' numbers.
enum class ArchiveKind : uint8_t {
    None = 0,
    Arc = 1,
    Zip = 2,
    Zoo = 3,
    Lzh = 4,
    Dwc = 5,
    Md = 6,
    Lbr = 7,
    Arj = 8,
    Hyp = 9,
    Uc2 = 10,
    Hap = 11,
    Ha = 12,
    Hpk = 13,
    Sqz = 14,
    Rar = 15,
    Pak = 16,
    ArcPlus = 17,
    Lim = 18,
    Bsn = 19,
    Put = 20,
    Sqwez = 21,
    CrushZip = 22,
    CrushArj = 23,
    CrushLzh = 24,
    CrushZoo = 25,
    CrushHa = 26,
    Gif = 31,
    JpgJfif = 32,
    JpgHsi = 33,
    Ain = 34,
    AinExe = 35,
    Sar = 36,
    Bs2 = 37,
    Gzip = 38,
    Acb = 39,
    Mar = 40,
    CpShrink = 41,
    Jrc = 42,
    Jarcs = 43,
    Quantum = 44,
    ReSof = 45,
    CrushUnpacked = 46,
    Arx = 47,
    UcExe = 48,
    WwPack = 49,
    Missing = 255,
};

// KOLLIX and SUCHPAK carry every test; ALV's older copy folds UCEXE into UC2 and has no WWPack.
enum class RecognitionVariant { Full, Viewer };

// Looks at the file's bytes (and, in three narrow cases, its name). Opens the file once, reads
// only, leaves no file open. Names longer than 79 characters are cut, as the callers' name
// fields are.
ArchiveKind RecogniseArchiveKind(ArchiveFileSystem& fs, std::string_view name,
                                 RecognitionVariant variant = RecognitionVariant::Full);

// The same on a file the caller has open (a walker that also reads the file's first bytes for
// tests of its own); the file pointer is left anywhere.
ArchiveKind RecogniseArchiveKind(ArchiveFile& file, std::string_view name,
                                 RecognitionVariant variant = RecognitionVariant::Full);

// Size of the program image an MZ header describes; -1 when the file cannot be opened.
int32_t ExeImageSize(ArchiveFileSystem& fs, std::string_view name);

// SUCHPAK's output: codes 0..26 as they are, the others on their own display codes.
uint8_t DisplayKind(ArchiveKind kind);
std::string_view KindName(ArchiveKind kind);
// The name of a display code: the kinds' codes, then 251 TinyProg, 253 LZExe, 254 PKLite and
// 255 Diet for the EXE packers; "???" for a code that names nothing.
std::string_view DisplayName(uint8_t displayCode);

}  // namespace kx
