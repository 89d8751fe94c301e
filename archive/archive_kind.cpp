// Recognition by content: the header sample, the Crush container, the signature chain, the
// LZH family, the small extra reads and the ARC header walk.
#include "archive/archive_kind.h"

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

struct ExeInfo {
    bool opened = false;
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

ExeInfo ReadExeInfo(ArchiveFileSystem& fs, std::string_view name) {
    ExeInfo info;
    auto file = fs.Open(name);
    if (!file)
        return info;
    info.opened = true;
    std::array<uint8_t, 6> header{};
    int32_t n = file->Read(header.data(), static_cast<int32_t>(header.size()));
    info.isMz = n >= 2 && header[0] == 'M' && header[1] == 'Z';
    info.imageSize = ImageSizeFrom(header.data());
    return info;
}

// Where the archive data of a file begins: behind the image of an EXE, else at 0.
int32_t DataStart(const ExeInfo& exe) {
    return exe.isMz && exe.imageSize > 0 ? exe.imageSize : 0;
}

// One of the small reads from offset 0: the first count bytes, or nothing when fewer exist.
std::string ReadHead(ArchiveFileSystem& fs, std::string_view name, int32_t count) {
    auto file = fs.Open(name);
    if (!file)
        return {};
    std::string bytes(static_cast<size_t>(count), '\0');
    int32_t n = file->Read(bytes.data(), count);
    if (n != count)
        return {};
    return bytes;
}

bool UcExeTest(ArchiveFileSystem& fs, std::string_view name) {
    return At(ReadHead(fs, name, 32), "UC2X", 29);
}
bool AinExeTest(ArchiveFileSystem& fs, std::string_view name) {
    return At(ReadHead(fs, name, 35), "AIN", 33);
}
bool WwPackTest(ArchiveFileSystem& fs, std::string_view name) {
    return At(ReadHead(fs, name, 31), "WWP", 29);
}
bool ArxTest(ArchiveFileSystem& fs, std::string_view name) {
    std::string head = ReadHead(fs, name, 41);
    return At(head, "$ARX", 6) || At(head, "$ARX", 38);
}
bool DwcTest(ArchiveFileSystem& fs, std::string_view name) {
    auto file = fs.Open(name);
    if (!file || file->Size() < 3 || !file->Seek(file->Size() - 3))
        return false;
    std::array<char, 3> tail{};
    return file->Read(tail.data(), 3) == 3 && std::string_view(tail.data(), 3) == "DWC";
}

// Consecutive 29-byte blocks from the data start, without skipping packed data: the kind is
// decided by the first block whose method byte is 10 or more.
ArchiveKind ArcHeaderScan(ArchiveFileSystem& fs, std::string_view name, const ExeInfo& exe) {
    auto file = fs.Open(name);
    if (!file || !file->Seek(DataStart(exe)))
        return ArchiveKind::None;
    ArchiveKind kind = ArchiveKind::None;
    std::array<uint8_t, 29> block{};
    while (file->Read(block.data(), 29) == 29 && block[0] == 0x1A) {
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

ArchiveKind SignatureKind(std::string_view s, std::string_view name) {
    struct Signature {
        std::string_view pattern;
        size_t at;
        ArchiveKind kind;
    };
    static constexpr std::array<Signature, 15> First = {{
        {"PK\x03\x04"sv, 1, ArchiveKind::Zip},
        {"\x1F\x8B\x08\x08"sv, 1, ArchiveKind::Gzip},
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
        if (At(s, sig.pattern, sig.at))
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
    ExeInfo info = ReadExeInfo(fs, name.substr(0, MaxNameLength));
    return info.opened ? info.imageSize : -1;
}

ArchiveKind RecogniseArchiveKind(ArchiveFileSystem& fs, std::string_view name,
                                 RecognitionVariant variant) {
    name = name.substr(0, MaxNameLength);
    if (!fs.Exists(name))
        return ArchiveKind::Missing;

    ExeInfo exe = ReadExeInfo(fs, name);
    auto file = fs.Open(name);
    if (!exe.opened || !file)
        return ArchiveKind::None;
    int32_t count = static_cast<int32_t>(std::min<uint32_t>(file->Size(), SampleBytes));
    std::string sampleBytes(static_cast<size_t>(count), '\0');
    int32_t got = file->Seek(DataStart(exe)) ? file->Read(sampleBytes.data(), count) : -1;
    file.reset();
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
        if (At(s, "UC2", 1) || UcExeTest(fs, name))
            return ArchiveKind::Uc2;
        if (AinExeTest(fs, name))
            return ArchiveKind::AinExe;
    } else {
        if (At(s, "UC2", 1) || At(s, "UC2SFX Header", 1))
            return ArchiveKind::Uc2;
        if (UcExeTest(fs, name))
            return ArchiveKind::UcExe;
        if (AinExeTest(fs, name))
            return ArchiveKind::AinExe;
        if (WwPackTest(fs, name))
            return ArchiveKind::WwPack;
    }
    if (DwcTest(fs, name))
        return ArchiveKind::Dwc;
    if (ArxTest(fs, name))
        return ArchiveKind::Arx;
    return ArcHeaderScan(fs, name, exe);
}

}  // namespace kx
