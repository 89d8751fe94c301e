// Recognition by content: the header sample, the Crush container, the signature chain, the
// LZH family, the small extra reads and the ARC header walk.
#include "archive/archive_kind.h"

#include <algorithm>
#include <array>
#include <string>

#include "archive/archive_names.h"

namespace kx {
namespace {

using namespace std::literals;

constexpr size_t MaxNameLength = 79;
constexpr int32_t SampleBytes = 255;

// "At n": the FIRST occurrence of the pattern starts at byte n (counted from 1), so a pattern
// that also occurs earlier never matches "at n".
bool At(std::string_view sample, std::string_view pattern, size_t n) {
    size_t pos = sample.find(pattern);
    return pos != std::string_view::npos && pos + 1 == n;
}

// First occurrence in a range of positions (from 1).
bool FirstWithin(std::string_view sample, std::string_view pattern, size_t from, size_t to) {
    size_t pos = sample.find(pattern);
    return pos != std::string_view::npos && pos + 1 >= from && pos + 1 <= to;
}

// Byte k of the sample, counted from 1; past the sample it is 0, which no test asks for.
char ByteAt(std::string_view sample, size_t k) {
    return k >= 1 && k <= sample.size() ? sample[k - 1] : '\0';
}

// The text from the last "." of the last path component, dot included, at most 4 characters.
// DOS names reach us upper-cased, so the comparisons below are exact.
std::string_view NameExtension(std::string_view name) {
    size_t sep = name.find_last_of(":\\/");
    std::string_view last = sep == std::string_view::npos ? name : name.substr(sep + 1);
    size_t dot = last.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    return last.substr(dot, 4);
}

// The file's first bytes, read once: the MZ header and every extra read start at offset 0, and
// the longest of them (ARX) asks for 41 bytes.
constexpr int32_t HeadBytes = 41;

struct FileHead {
    std::string bytes;  // up to HeadBytes, fewer for a shorter file
    bool isMz = false;
    int32_t imageSize = -1;
};

// Word at 2 = bytes in the last page, word at 4 = pages. The page count wraps at 512 and a
// last page of 0 adds nothing, exactly as the stored programs were measured.
int32_t ImageSizeFrom(const uint8_t* header) {
    int32_t lastPage = Le16(header + 2);
    int32_t pages = Le16(header + 4);
    return ((pages - 1) % 512) * 512 + lastPage;
}

FileHead ReadFileHead(ArchiveFile& file) {
    FileHead head;
    head.bytes.assign(HeadBytes, '\0');
    int32_t n = file.Seek(0) ? file.Read(head.bytes.data(), HeadBytes) : -1;
    head.bytes.resize(static_cast<size_t>(std::max(n, 0)));
    // A header shorter than six bytes reads as zeros beyond its end.
    std::array<uint8_t, 6> header{};
    std::copy_n(head.bytes.begin(), std::min<size_t>(head.bytes.size(), header.size()),
                header.begin());
    head.isMz = head.bytes.size() >= 2 && header[0] == 'M' && header[1] == 'Z';
    head.imageSize = ImageSizeFrom(header.data());
    return head;
}

// Where the archive data of a file begins: behind the image of an EXE, else at 0.
int32_t DataStart(const FileHead& head) {
    return head.isMz && head.imageSize > 0 ? head.imageSize : 0;
}

// One of the small reads from offset 0: the first count bytes, or nothing when fewer exist.
std::string_view HeadOf(const FileHead& head, size_t count) {
    return head.bytes.size() >= count ? std::string_view(head.bytes).substr(0, count)
                                      : std::string_view();
}

bool UcExeTest(const FileHead& head) {
    return At(HeadOf(head, 32), "UC2X", 29);
}
bool AinExeTest(const FileHead& head) {
    return At(HeadOf(head, 35), "AIN", 33);
}
bool WwPackTest(const FileHead& head) {
    return At(HeadOf(head, 31), "WWP", 29);
}
bool ArxTest(const FileHead& head) {
    std::string_view first = HeadOf(head, 41);
    return At(first, "$ARX", 6) || At(first, "$ARX", 38);
}
bool DwcTest(ArchiveFile& file) {
    if (file.Size() < 3 || !file.Seek(file.Size() - 3))
        return false;
    std::array<char, 3> tail{};
    return file.Read(tail.data(), 3) == 3 && std::string_view(tail.data(), 3) == "DWC";
}

// Consecutive 29-byte blocks from the data start, without skipping packed data: the kind is
// decided by the first block whose method byte is 10 or more.
ArchiveKind ArcHeaderScan(ArchiveFile& file, const FileHead& head) {
    if (!file.Seek(DataStart(head)))
        return ArchiveKind::None;
    ArchiveKind kind = ArchiveKind::None;
    std::array<uint8_t, 29> block{};
    while (file.Read(block.data(), 29) == 29 && block[0] == 0x1A) {
        kind = ArchiveKind::Arc;
        uint8_t method = block[1];
        if (method < 10)
            continue;
        if (method >= 72)
            return ArchiveKind::Hyp;  // "HP" / "ST"
        if (method == 20)
            return ArchiveKind::ArcPlus;
        return ArchiveKind::Pak;
    }
    return kind;
}

ArchiveKind CrushKind(std::string_view s) {
    if (At(s, "CRUSH", 1))
        return ArchiveKind::CrushUnpacked;
    if (At(s, "PK\x03\x04"sv, 1))
        return ArchiveKind::CrushZip;
    if (At(s, "\x60\xEA"sv, 1) || At(s, "\x60\xEA"sv, 3) || At(s, ".ARJ", 41)) {
        return ArchiveKind::CrushArj;
    }
    if (At(s, "-lh", 3))
        return ArchiveKind::CrushLzh;
    if (At(s, "ZOO", 1))
        return ArchiveKind::CrushZoo;
    if (At(s, "HA", 1))
        return ArchiveKind::CrushHa;
    return ArchiveKind::None;
}

bool IsCrushContainer(std::string_view s) {
    return At(s, "CRUSH$", 35) || FirstWithin(s, ".CRU", 24, 39) ||
           FirstWithin(s, ".cru", 24, 31) || FirstWithin(s, ".cru", 82, 89) || At(s, "CRUSH", 1);
}

// Not only a stored file name (flag 08): gzip fed from a pipe (tar czf, gzip < file) stores
// none and is gzip all the same. Reserved flag bits set mean it is not a gzip header.
bool GzipFlagsValid(std::string_view s) {
    return s.size() >= 4 && (static_cast<uint8_t>(s[3]) & 0xE0) == 0;
}

ArchiveKind SignatureKind(std::string_view s, std::string_view name) {
    struct Signature {
        std::string_view pattern;
        size_t at;
        ArchiveKind kind;
    };
    static constexpr std::array<Signature, 15> First = {{
        {"PK\x03\x04"sv, 1, ArchiveKind::Zip},
        {"\x1F\x8B\x08"sv, 1, ArchiveKind::Gzip},
        {"\x60\xEA"sv, 1, ArchiveKind::Arj},
        {"\x60\xEA"sv, 3, ArchiveKind::Arj},
        {"RE~^"sv, 1, ArchiveKind::Rar},
        {"Rar"sv, 1, ArchiveKind::Rar},
        {"HLSQZ"sv, 1, ArchiveKind::Sqz},
        {"SQWEZ"sv, 1, ArchiveKind::Sqwez},
        {"HPAK"sv, 1, ArchiveKind::Hpk},
        {"\x91\x33HF"sv, 1, ArchiveKind::Hap},
        {"\xDC\xA7\xC4\xFD"sv, 21, ArchiveKind::Zoo},
        {"HA"sv, 1, ArchiveKind::Ha},
        {"\x21\x12"sv, 1, ArchiveKind::Ain},
        {"\x21\x11"sv, 1, ArchiveKind::Ain},
        {"MDmd"sv, 1, ArchiveKind::Md},
    }};
    for (const auto& sig : First) {
        if (At(s, sig.pattern, sig.at) && (sig.kind != ArchiveKind::Gzip || GzipFlagsValid(s)))
            return sig.kind;
    }
    if (At(s, "LM\x1A\x08\x00"sv, 1))
        return ArchiveKind::Lim;
    if (At(s, "LH5", 4))
        return ArchiveKind::Sar;
    if (At(s, "\xD4\x03SB \x00"sv, 1))
        return ArchiveKind::Bs2;
    if (At(s, "-ah", 3) && ByteAt(s, 7) == '-')
        return ArchiveKind::Mar;

    for (std::string_view acb : {"\x80\x18\x00"sv, "\x81\x18\x00"sv, "\x80\x08\x00"sv,
                                 "\x80\x10\x00"sv, "\x81\x10\x00"sv}) {
        if (At(s, acb, 2))
            return ArchiveKind::Acb;
    }

    if (At(s, "\x00\x00\x00"sv, 2) && NameExtension(name) == ".CPZ")
        return ArchiveKind::CpShrink;
    if (At(s, "JRchive", 1))
        return ArchiveKind::Jrc;
    if (At(s, "JARCS", 1))
        return ArchiveKind::Jarcs;
    if (At(s, "DS\x00"sv, 1))
        return ArchiveKind::Quantum;
    if (At(s, "PK\x03\x06"sv, 1))
        return ArchiveKind::ReSof;
    if (At(s, "GIF", 1))
        return ArchiveKind::Gif;
    if (At(s, "JFIF", 7))
        return ArchiveKind::JpgJfif;
    if (At(s, "hsi", 1))
        return ArchiveKind::JpgHsi;
    std::string_view bsn =
        "\xFF"
        "BSG"sv;
    if (At(s, bsn, 1) || At(s, bsn, 2) || At(s, bsn, 4))
        return ArchiveKind::Bsn;

    // The one test on the name as given: case matters here.
    if (name.find(".LBR") != std::string_view::npos)
        return ArchiveKind::Lbr;
    return ArchiveKind::None;
}

}  // namespace

int32_t ExeImageSize(ArchiveFileSystem& fs, std::string_view name) {
    auto file = fs.Open(name.substr(0, MaxNameLength));
    return file ? ReadFileHead(*file).imageSize : -1;
}

ArchiveKind RecogniseArchiveKind(ArchiveFileSystem& fs, std::string_view name,
                                 RecognitionVariant variant) {
    name = name.substr(0, MaxNameLength);
    // A file that opens exists; only a failed open needs the attribute query, which tells a
    // missing file from one that cannot be read.
    auto file = fs.Open(name);
    if (!file)
        return fs.Exists(name) ? ArchiveKind::None : ArchiveKind::Missing;
    return RecogniseArchiveKind(*file, name, variant);
}

ArchiveKind RecogniseArchiveKind(ArchiveFile& file, std::string_view name,
                                 RecognitionVariant variant) {
    name = name.substr(0, MaxNameLength);
    FileHead head = ReadFileHead(file);
    int32_t count = static_cast<int32_t>(std::min<uint32_t>(file.Size(), SampleBytes));
    std::string sampleBytes(static_cast<size_t>(count), '\0');
    int32_t got = file.Seek(DataStart(head)) ? file.Read(sampleBytes.data(), count) : -1;
    if (got < 0)
        return ArchiveKind::None;
    sampleBytes.resize(static_cast<size_t>(got));
    std::string_view s = sampleBytes;

    if (IsCrushContainer(s))
        return CrushKind(s);
    if (ArchiveKind kind = SignatureKind(s, name); kind != ArchiveKind::None)
        return kind;

    bool lzhLike =
        (At(s, "-l", 3) && ByteAt(s, 7) == '-') || (At(s, "-l", 4) && ByteAt(s, 8) == '-');
    if (lzhLike) {
        if (At(s, "-lZ", 3) && ByteAt(s, 7) == '-')
            return ArchiveKind::Put;
        if (At(s, "-lh1-", 3) && NameExtension(name) == ".ARX")
            return ArchiveKind::Arx;
        return ArchiveKind::Lzh;
    }

    if (variant == RecognitionVariant::Viewer) {
        if (At(s, "UC2", 1) || UcExeTest(head))
            return ArchiveKind::Uc2;
        if (AinExeTest(head))
            return ArchiveKind::AinExe;
    } else {
        if (At(s, "UC2", 1) || At(s, "UC2SFX Header", 1))
            return ArchiveKind::Uc2;
        if (UcExeTest(head))
            return ArchiveKind::UcExe;
        if (AinExeTest(head))
            return ArchiveKind::AinExe;
        if (WwPackTest(head))
            return ArchiveKind::WwPack;
    }
    if (DwcTest(file))
        return ArchiveKind::Dwc;
    if (ArxTest(head))
        return ArchiveKind::Arx;
    return ArcHeaderScan(file, head);
}

}  // namespace kx
