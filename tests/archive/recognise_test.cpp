// Recognition by content: the signature order, first-occurrence matching, the Crush
// container, the LZH family, the extra reads, the ARC header walk and the two variants.
// Fixtures are byte strings built here after the signatures' layouts.
#include <gtest/gtest.h>

#include "archive/archive_kind.h"
#include "tests/archive/fixture_builder.h"

namespace kx {
namespace {

using namespace std::literals;
using fixtures::Bytes;

// Checks that an archive's kind is found from its bytes and, for some kinds, from its name. Small
// builders assemble fixtures whose signatures sit at positions counted from 1, and a table pairs
// each fixture with the kind expected from the full and from the viewer variant. Each row runs
// against its own in-memory file system holding just that file. The single tests after the table
// cover a missing file and a directory, the image size worked out from an MZ header, which decides
// where the sample behind an EXE begins, and the display codes and names.
Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
// Takes a by value, so the caller's fixture stays as it was and calls can be nested. Whatever
// stands in b moves back by a.size(), which is why the table subtracts the first part's length
// when it places a signature in the second.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// s placed so that it starts at position n (from 1), after filler bytes.
Bytes AtPos(size_t n, std::string_view s, char filler = '.') {
    // n counts from 1 and must be at least 1, since n - 1 is unsigned and would wrap at 0.
    // AtPos(7, "JFIF") gives six dots and then the J as the seventh byte.
    return B(std::string(n - 1, filler) + std::string(s));
}
// A bare ARC header block: 29 bytes, the marker 0x1A, the method, and zeros for the rest. Because
// the remaining fields are zero, a second block can follow at once, which the back-to-back row of
// the table relies on.
Bytes ArcBlock(uint8_t method) {
    Bytes b(29, 0);
    b[0] = 0x1A;
    b[1] = method;
    return b;
}

// One row of the table. The name is part of the input and not just a label, because some kinds
// depend on it: the same bytes are CPShrink as A.CPZ and nothing known as A.ZIP.
struct KindCase {
    const char* what;
    std::string name;
    Bytes bytes;
    ArchiveKind full;
    ArchiveKind viewer;
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter. Without it a failing row would be shown as a raw dump of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.what << " (" << c.name << ")";
}

class RecogniseKinds : public ::testing::TestWithParam<KindCase> {};

// Both variants look at the same stored file, so a differing answer can come only from the variant
// asked for. The label is added to each message to tell rows apart.
TEST_P(RecogniseKinds, BothVariants) {
    const KindCase& c = GetParam();
    MemoryArchiveFileSystem fs;
    fs.Add(c.name, c.bytes);
    EXPECT_EQ(RecogniseArchiveKind(fs, c.name, RecognitionVariant::Full), c.full) << c.what;
    EXPECT_EQ(RecogniseArchiveKind(fs, c.name, RecognitionVariant::Viewer), c.viewer) << c.what;
}

const Bytes Pk = B("PK\x03\x04"sv);
const Bytes Zeros64(64, 0);

// Literals with a zero byte inside need the sv suffix, or the text would end at the zero. In the
// BSN row "\xFF" stands apart from "BSG" because B is a hex digit and would join the escape.
// Positions add up over the parts: "..-lh5-" is 7 bytes long, so AtPos(83 - 7, ".cru") puts the
// dot at byte 83. The two variants disagree in two rows: UC2X at 29 is UcExe or Uc2, and WWP is
// WwPack or None.
INSTANTIATE_TEST_SUITE_P(
    Table, RecogniseKinds,
    ::testing::Values(
        KindCase{"empty file", "E.ZIP", {}, ArchiveKind::None, ArchiveKind::None},
        KindCase{"zip", "A.ZIP", Cat(Pk, Zeros64), ArchiveKind::Zip, ArchiveKind::Zip},
        KindCase{"zip behind an EXE image", "S.EXE",
                 Cat(fixtures::MakeMzStub(600), Cat(Pk, Zeros64)), ArchiveKind::Zip,
                 ArchiveKind::Zip},
        KindCase{"plain EXE: the sample behind the image is empty", "P.EXE",
                 fixtures::MakeMzStub(600), ArchiveKind::None, ArchiveKind::None},
        KindCase{"PK with .CRU at 30 is a Crush container", "C.ZIP", Cat(Pk, AtPos(26, ".CRU")),
                 ArchiveKind::CrushZip, ArchiveKind::CrushZip},
        KindCase{"CRUSH at 1", "C.X", B("CRUSH v1.8"), ArchiveKind::CrushUnpacked,
                 ArchiveKind::CrushUnpacked},
        KindCase{"Crush with ARJ inside", "C.X", Cat(B("\x60\xEA"sv), AtPos(23, ".cru")),
                 ArchiveKind::CrushArj, ArchiveKind::CrushArj},
        KindCase{"Crush with .ARJ at 41", "C.X", Cat(AtPos(30, ".CRU"), AtPos(8, ".ARJ")),
                 ArchiveKind::CrushArj, ArchiveKind::CrushArj},
        KindCase{"Crush with LZH inside", "C.X", Cat(B("..-lh5-"), AtPos(83 - 7, ".cru")),
                 ArchiveKind::CrushLzh, ArchiveKind::CrushLzh},
        KindCase{"Crush with ZOO", "C.X", Cat(B("ZOO"), AtPos(35 - 3, "CRUSH$")),
                 ArchiveKind::CrushZoo, ArchiveKind::CrushZoo},
        KindCase{"Crush with HA", "C.X", Cat(B("HA"), AtPos(24 - 2, ".CRU")), ArchiveKind::CrushHa,
                 ArchiveKind::CrushHa},
        KindCase{"Crush with nothing known", "C.X", AtPos(24, ".CRU"), ArchiveKind::None,
                 ArchiveKind::None},
        KindCase{".cru at 40 is outside both ranges", "C.X", Cat(B("HA"), AtPos(40 - 2, ".cru")),
                 ArchiveKind::Ha, ArchiveKind::Ha},
        KindCase{"gzip", "G.GZ", B("\x1F\x8B\x08\x08rest"sv), ArchiveKind::Gzip, ArchiveKind::Gzip},
        KindCase{"gzip from a pipe, no name stored", "G.GZ", B("\x1F\x8B\x08\x00rest"sv),
                 ArchiveKind::Gzip, ArchiveKind::Gzip},
        KindCase{"gzip header with reserved flag bits", "G.GZ", B("\x1F\x8B\x08\x20rest"sv),
                 ArchiveKind::None, ArchiveKind::None},
        KindCase{"ARJ at 3", "A.X", B("xx\x60\xEArest"sv), ArchiveKind::Arj, ArchiveKind::Arj},
        KindCase{"RAR, old signature", "R.RAR", B("RE~^...."), ArchiveKind::Rar, ArchiveKind::Rar},
        KindCase{"RAR", "R.RAR", B("Rar!\x1A\x07\x00"sv), ArchiveKind::Rar, ArchiveKind::Rar},
        KindCase{"ZOO magic at 21", "Z.ZOO", Cat(AtPos(21, "\xDC\xA7\xC4\xFD"sv), Zeros64),
                 ArchiveKind::Zoo, ArchiveKind::Zoo},
        KindCase{"HAP before HA", "H.X", B("\x91\x33HF"sv), ArchiveKind::Hap, ArchiveKind::Hap},
        KindCase{"AIN", "A.X", B("\x21\x12rest"sv), ArchiveKind::Ain, ArchiveKind::Ain},
        KindCase{"MD", "M.MD", B("MDmd"), ArchiveKind::Md, ArchiveKind::Md},
        KindCase{"LIM", "L.X", B("LM\x1A\x08\x00z"sv), ArchiveKind::Lim, ArchiveKind::Lim},
        KindCase{"SAR", "S.X", B("...LH5"), ArchiveKind::Sar, ArchiveKind::Sar},
        KindCase{"MAR with the closing dash", "M.X", B("..-ah0-"), ArchiveKind::Mar,
                 ArchiveKind::Mar},
        KindCase{"-ah without the dash at 7 falls through", "M.X", B("..-ah0x"), ArchiveKind::None,
                 ArchiveKind::None},
        KindCase{"ACB", "A.X", B("x\x81\x10\x00"sv), ArchiveKind::Acb, ArchiveKind::Acb},
        KindCase{"CPShrink needs its extension", "A.CPZ", B("x\x00\x00\x00y"sv),
                 ArchiveKind::CpShrink, ArchiveKind::CpShrink},
        KindCase{"three zeros without .CPZ", "A.ZIP", B("x\x00\x00\x00y"sv), ArchiveKind::None,
                 ArchiveKind::None},
        KindCase{"Quantum", "Q.X", B("DS\x00\x01"sv), ArchiveKind::Quantum, ArchiveKind::Quantum},
        KindCase{"ReSOF", "R.X", B("PK\x03\x06"sv), ArchiveKind::ReSof, ArchiveKind::ReSof},
        KindCase{"GIF", "P.GIF", B("GIF89a"), ArchiveKind::Gif, ArchiveKind::Gif},
        KindCase{"JFIF at 7", "P.JPG", AtPos(7, "JFIF"), ArchiveKind::JpgJfif,
                 ArchiveKind::JpgJfif},
        KindCase{"JFIF also at 1 is not at 7", "P.JPG", B("JFIF..JFIF"), ArchiveKind::None,
                 ArchiveKind::None},
        KindCase{"BSN at 4", "B.X",
                 AtPos(4,
                       "\xFF"
                       "BSG"sv),
                 ArchiveKind::Bsn, ArchiveKind::Bsn},
        KindCase{"LBR by name", "LIB.LBR", B("nothing"), ArchiveKind::Lbr, ArchiveKind::Lbr},
        KindCase{"LBR name test keeps case", "lib.lbr", B("nothing"), ArchiveKind::None,
                 ArchiveKind::None},
        KindCase{"LZH", "A.LZH", B("..-lh5-"), ArchiveKind::Lzh, ArchiveKind::Lzh},
        KindCase{"LZH method at 4", "A.LZH", B("...-lz5-"), ArchiveKind::Lzh, ArchiveKind::Lzh},
        KindCase{"PUT", "A.PUT", B("..-lZ5-"), ArchiveKind::Put, ArchiveKind::Put},
        KindCase{"ARX by -lh1- and extension", "A.ARX", B("..-lh1-"), ArchiveKind::Arx,
                 ArchiveKind::Arx},
        KindCase{"-lh1- elsewhere is LZH", "A.LZH", B("..-lh1-"), ArchiveKind::Lzh,
                 ArchiveKind::Lzh},
        KindCase{"UC2", "U.UC2", B("UC2\x1A"sv), ArchiveKind::Uc2, ArchiveKind::Uc2},
        KindCase{"UC2X at 29: UCEXE, in ALV UC2", "U.EXE", AtPos(29, "UC2X", 'u'),
                 ArchiveKind::UcExe, ArchiveKind::Uc2},
        KindCase{"AINEXE", "A.EXE", AtPos(33, "AIN", 'a'), ArchiveKind::AinExe,
                 ArchiveKind::AinExe},
        KindCase{"WWPack is not known to ALV", "W.EXE", AtPos(29, "WWP", 'w'), ArchiveKind::WwPack,
                 ArchiveKind::None},
        KindCase{"DWC by its last three bytes", "A.DWC", B("whatever...DWC"), ArchiveKind::Dwc,
                 ArchiveKind::Dwc},
        KindCase{"ARX by $ARX at 38", "A.X", AtPos(38, "$ARX....", 'r'), ArchiveKind::Arx,
                 ArchiveKind::Arx},
        KindCase{"ARC, method 8", "A.ARC", Cat(ArcBlock(8), Zeros64), ArchiveKind::Arc,
                 ArchiveKind::Arc},
        KindCase{"PAK, method 11", "A.PAK", ArcBlock(11), ArchiveKind::Pak, ArchiveKind::Pak},
        KindCase{"ARC+, method 20", "A.ARC", ArcBlock(20), ArchiveKind::ArcPlus,
                 ArchiveKind::ArcPlus},
        KindCase{"HYP through the ARC walk", "A.HYP", B("\x1AHP\x25" + std::string(25, '\0')),
                 ArchiveKind::Hyp, ArchiveKind::Hyp},
        KindCase{"ARC walk reads blocks back to back", "A.ARC", Cat(ArcBlock(2), ArcBlock(11)),
                 ArchiveKind::Pak, ArchiveKind::Pak},
        KindCase{"a 28-byte ARC block is too short", "A.ARC",
                 Bytes{0x1A, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                 ArchiveKind::None, ArchiveKind::None}));

TEST(RecogniseArchiveKind, MissingFileAndDirectory) {
    MemoryArchiveFileSystem fs;
    fs.AddDirectory("C:\\ARC");
    // Missing is kept apart from None: the first says that there is no such file, the second that
    // something exists but no kind was recognised.
    EXPECT_EQ(RecogniseArchiveKind(fs, "NONE.ZIP"), ArchiveKind::Missing);
    // The attribute query succeeds for a directory, the open does not.
    EXPECT_EQ(RecogniseArchiveKind(fs, "C:\\ARC"), ArchiveKind::None);
}

TEST(RecogniseArchiveKind, ImageOfSizeZeroIsNoExe) {
    // Last-page count 0 with one page gives image size 0, so the sample starts at 0 and the
    // file's own "MZ" is all there is to see.
    MemoryArchiveFileSystem fs;
    // The zip signature stands behind the stub and must not be found here, unlike in the table row
    // with the 600-byte image, where the computed size leads to it.
    fs.Add("N.EXE", Cat(fixtures::MakeMzStub(512), Cat(Pk, Zeros64)));
    EXPECT_EQ(ExeImageSize(fs, "N.EXE"), 0);
    EXPECT_EQ(RecogniseArchiveKind(fs, "N.EXE"), ArchiveKind::None);
}

// The size follows from ((pages - 1) mod 512) * 512 + lastPage. For 100 and 2 that is 1 * 512 +
// 100 = 612; for 16 and 513 the page part is 512 mod 512 = 0, which leaves 16. For 10 and 0 the
// remainder keeps its sign, so -512 + 10 = -502.
TEST(ExeImageSize, PageArithmetic) {
    struct Case {
        uint16_t lastPage, pages;
        int32_t size;
    } cases[] = {
        {0, 1, 0},                     // a last page of 0 adds nothing
        {100, 2, 612},                 // one full page and 100 bytes
        {0, 3, 1024},  {10, 0, -502},  // page count 0: (0 - 1) mod 512 stays -1
        {16, 513, 16},                 // the page count wraps at 512
    };
    for (const Case& c : cases) {
        MemoryArchiveFileSystem fs;
        // Six bytes are enough for the size: the letters MZ, then lastPage and pages as 16-bit
        // values with the low byte first. A page count of 513 is 0x0201 and is stored as 01 02.
        fs.Add("A.EXE", Bytes{'M', 'Z', static_cast<uint8_t>(c.lastPage),
                              static_cast<uint8_t>(c.lastPage >> 8), static_cast<uint8_t>(c.pages),
                              static_cast<uint8_t>(c.pages >> 8)});
        EXPECT_EQ(ExeImageSize(fs, "A.EXE"), c.size) << c.lastPage << "/" << c.pages;
    }
    MemoryArchiveFileSystem empty;
    // A file that does not exist answers -1. The -502 above shows that a file which does exist can
    // give a negative size as well.
    EXPECT_EQ(ExeImageSize(empty, "NONE.EXE"), -1);
}

// The codes are written out as numbers and not taken from the enum, so a shift in the mapping
// fails here. None has an empty name.
TEST(KindNames, DisplayCodesAndNames) {
    EXPECT_EQ(DisplayKind(ArchiveKind::Rar), 15);
    EXPECT_EQ(KindName(ArchiveKind::Rar), "RAR");
    EXPECT_EQ(DisplayKind(ArchiveKind::Gif), 248);
    EXPECT_EQ(KindName(ArchiveKind::CrushUnpacked), "Crush/unp.");
    EXPECT_EQ(DisplayKind(ArchiveKind::CrushUnpacked), 234);
    EXPECT_EQ(DisplayKind(ArchiveKind::WwPack), 232);
    EXPECT_EQ(KindName(ArchiveKind::None), "");
}

}  // namespace
}  // namespace kx
