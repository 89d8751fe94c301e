// Opening an archive: the extension rules and the window scan for the first plausible header;
// the dispatch of ReadEntry and the shared skipping.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "archive/archive_names.h"
#include "archive/reader_internal.h"

namespace kx {
namespace {

constexpr size_t MaxNameLength = 79;
constexpr uint32_t MinArchiveBytes = 26;

// Up to 3 characters after the last ".", unless a path separator follows the dot.
std::string OpenerExtension(std::string_view name) {
    // Upper-casing here lets the later comparisons with "DWC", "EXE" and the known list ignore
    // case.
    std::string upper = UpperAscii(name);
    size_t dot = upper.rfind('.');
    if (dot == std::string::npos)
        return {};
    // A longer extension is cut, so "X.ARCHIVE" counts as "ARC"; a name ending in "." gives an
    // empty one.
    std::string ext = upper.substr(dot + 1, 3);
    // In "DIR.ARC\FILE" the dot belongs to the directory, so the file has no extension.
    if (upper.find_first_of("\\/", dot) != std::string::npos)
        return {};
    return ext;
}

bool IsScannedExtension(std::string_view ext) {
    static constexpr std::string_view Known[] = {"ARC", "PAK", "PKA", "ZIP", "LZH", "LZS",
                                                 "ZOO", "EXE", "COM", "MD",  "ARJ", "HYP"};
    return std::find(std::begin(Known), std::end(Known), ext) != std::end(Known);
}

// A stored name looks like a DOS name: its file part is not empty and holds only name
// characters.
bool PlausibleName(std::string_view stored) {
    // FilePart does not split at "/", so the slashes are turned first; "DIR/" then has an empty
    // file part and fails.
    std::string part = FilePart(SlashesToBackslashes(stored));
    if (part.empty())
        return false;
    part = UpperAscii(part);
    return std::all_of(part.begin(), part.end(),
                       [](char c) { return IsFileNameChar(static_cast<uint8_t>(c)); });
}

// Sizes arrive as signed values, so a stored size of 2 GiB or more is negative and fails. The
// packed size must be below the whole file's size and no larger than the unpacked one; equal sizes
// pass, as for a stored member.
bool PlausibleSizes(int32_t packed, int32_t unpacked, uint32_t fileSize) {
    return packed >= 0 && static_cast<uint32_t>(packed) < fileSize && unpacked >= 0 &&
           unpacked >= packed;
}

// The window as the scan sees it: bytes past the buffer count as 0 like bytes past the end
// of the file (an LZH name may reach 101 bytes beyond a position, the overlap is 50).
class WindowView {
  public:
    // Keeps a reference to the reader's Window and copies nothing, so one view serves every window
    // the scan loads.
    explicit WindowView(const ArchiveReader& r) : w_(r.Window) {}
    uint8_t operator[](size_t i) const { return i < w_.size() ? w_[i] : 0; }
    uint32_t U32(size_t i) const {
        uint8_t b[4] = {(*this)[i], (*this)[i + 1], (*this)[i + 2], (*this)[i + 3]};
        return Le32(b);
    }
    std::string Bytes(size_t from, size_t count) const {
        std::string out;
        for (size_t k = 0; k < count; ++k) out.push_back(static_cast<char>((*this)[from + k]));
        return out;
    }

  private:
    const std::array<uint8_t, WindowBytes + WindowOverlapBytes>& w_;
};

// Tests the formats in a fixed order and returns the first that fits at j. Zoo and Md count only
// at the very start of the file; the others may begin anywhere, for instance behind the program
// code of a self-extractor.
ReaderKind TestPosition(const WindowView& b, size_t j, bool atFileStart, uint32_t fileSize) {
    if (atFileStart && b[j + 20] == 0xDC && b[j + 21] == 0xA7 && b[j + 22] == 0xC4 &&
        b[j + 23] == 0xFD) {
        return ReaderKind::Zoo;
    }
    if (atFileStart && b.Bytes(j, 4) == "MDmd")
        return ReaderKind::Md;
    // The method text sits at offset 2, as in "-lh5-"; the character at j + 5 is not tested.
    if (b[j + 2] == '-' && b[j + 3] == 'l' && (b[j + 4] == 'h' || b[j + 4] == 'z') &&
        b[j + 6] == '-') {
        // Level 2 is accepted on the signature alone, because the name length read below from j +
        // 21 belongs to the other header levels.
        if (b[j + 20] == 2)
            return ReaderKind::Lzh;
        uint8_t n = b[j + 21];
        // At level 1 the packed size also counts the extended headers, so a stored member
        // is "packed" larger than it is; its size test leaves out the comparison.
        bool levelOne = b[j + 20] == 1;
        auto packed = static_cast<int32_t>(b.U32(j + 7));
        auto unpacked = static_cast<int32_t>(b.U32(j + 11));
        // With level 1, packed 120 and unpacked 100, the unpacked size is passed as 120 and the
        // order test holds. A negative unpacked size is passed unchanged, so that max cannot hide
        // it.
        if (n <= 79 && PlausibleName(b.Bytes(j + 22, n)) &&
            PlausibleSizes(packed,
                           levelOne && unpacked >= 0 ? std::max(packed, unpacked) : unpacked,
                           fileSize)) {
            return ReaderKind::Lzh;
        }
    }
    // An LZH header can also begin with 1A and a byte from 1 to 11; the second condition keeps one
    // that failed the LZH test above from being taken for Arc.
    if (b[j] == 0x1A && b[j + 1] >= 1 && b[j + 1] <= 11 &&
        !(b[j + 2] == '-' && b[j + 3] == 'l' && b[j + 6] == '-')) {
        // The name field has 13 bytes and is cut at its first 00, so leftovers behind the name do
        // not spoil the character test.
        std::string field = b.Bytes(j + 2, 13);
        std::string_view name = ZeroTerminated(reinterpret_cast<const uint8_t*>(field.data()), 13);
        if (PlausibleName(name) && PlausibleSizes(static_cast<int32_t>(b.U32(j + 15)),
                                                  static_cast<int32_t>(b.U32(j + 25)), fileSize)) {
            return ReaderKind::Arc;
        }
    }
    // All three record signatures count, the end record (5, 6) too, so an archive without members
    // is still recognised as Zip.
    if (b[j] == 'P' && b[j + 1] == 'K' &&
        ((b[j + 2] == 1 && b[j + 3] == 2) || (b[j + 2] == 3 && b[j + 3] == 4) ||
         (b[j + 2] == 5 && b[j + 3] == 6))) {
        return ReaderKind::Zip;
    }
    // The first-header size is 30 in the oldest archives, 34 in main headers that carry the
    // extended position and up to 46 in file headers of later ARJ versions.
    if (b[j] == 0x60 && b[j + 1] == 0xEA && b[j + 4] >= 30 && b[j + 4] <= 46 && b[j + 7] <= 4 &&
        b[j + 9] <= 4 && b[j + 10] <= 2) {
        return ReaderKind::Arj;
    }
    if (b[j] == 0x1A &&
        ((b[j + 1] == 'H' && b[j + 2] == 'P') || (b[j + 1] == 'S' && b[j + 2] == 'T')) &&
        static_cast<int32_t>(b.U32(j + 4)) <= static_cast<int32_t>(b.U32(j + 8))) {
        return ReaderKind::Hyp;
    }
    return ReaderKind::None;
}

// Closes the file and clears Kind, so a failed opening leaves nothing that ReadEntry would walk.
bool FailOpen(ArchiveReader& r) {
    r.File.reset();
    r.Kind = ReaderKind::None;
    return false;
}

}  // namespace

// Clears what the previous archive left behind before any test can fail, so even a refused name
// leaves the reader closed and the totals at 0. Options and Zone belong to the program and stay as
// they are.
bool OpenArchive(ArchiveReader& r, std::string_view name) {
    name = name.substr(0, MaxNameLength);
    r.File.reset();
    r.Kind = ReaderKind::None;
    r.ReadPosition = 0;
    r.TotalOrig = 0;
    r.TotalPacked = 0;
    r.EntryEncrypted = false;
    r.DwcIndex = 0;
    r.DwcCount = 0;
    r.DwcTrailerRead = false;
    r.LbrSlotsLeft = 0;
    r.WalkEnded = false;
    r.ZipCentralRead = false;
    r.ZipCentral.clear();
    r.ZipCentralEnd = 0;

    std::string ext = OpenerExtension(name);
    // These two formats are chosen by extension alone and never scanned for; ReadPosition stays 0,
    // and the size and extension rules below do not apply to them.
    if (ext == "DWC" || ext == "LBR") {
        r.File = r.FileSystem->Open(name);
        if (!r.File)
            return false;
        if (ext == "LBR" && r.Options.RefuseLbr)
            return FailOpen(r);
        r.Kind = ext == "DWC" ? ReaderKind::Dwc : ReaderKind::Lbr;
        return true;
    }
    if (!r.Options.AnyExtension && !IsScannedExtension(ext))
        return false;
    // This holds even with AnyExtension: without DeepScan, EXE and COM files are refused before
    // they are opened.
    if (!r.Options.DeepScan && (ext == "EXE" || ext == "COM"))
        return false;

    r.File = r.FileSystem->Open(name);
    if (!r.File)
        return false;
    uint32_t fileSize = r.File->Size();
    if (fileSize < MinArchiveBytes)
        return FailOpen(r);

    // Five windows cover header positions up to file offset 20480, one window those up to 4096.
    int windows = r.Options.DeepScan ? 5 : 1;
    WindowView view(r);
    for (int w = 0; w < windows; ++w) {
        // A read near the end of the file fills only part of the window; without the clearing,
        // bytes of the previous window could pass for a header.
        r.Window.fill(0);
        // Windows start 4096 bytes apart but are read 4146 bytes long, so a header that begins
        // near the end of one is still seen with the bytes that follow it.
        if (!r.File->Seek(static_cast<int64_t>(w) * WindowBytes))
            return FailOpen(r);
        int32_t got = r.File->Read(r.Window.data(), static_cast<int32_t>(r.Window.size()));
        // A file that ends before the next window gives 0 bytes here, which ends the scan as a
        // failure.
        if (got <= 0)
            return FailOpen(r);
        for (size_t j = 0; j <= static_cast<size_t>(WindowBytes); ++j) {
            bool atFileStart = w == 0 && j == 0;
            ReaderKind kind = TestPosition(view, j, atFileStart, fileSize);
            if (kind == ReaderKind::None)
                continue;
            r.Kind = kind;
            // A header at j = 200 of the second window gives 4096 + 200 = 4296. Zoo and Md get 0,
            // which tells their readers that this is the first call.
            r.ReadPosition = kind == ReaderKind::Zoo || kind == ReaderKind::Md
                                 ? 0
                                 : static_cast<uint32_t>(w * WindowBytes + static_cast<int>(j));
            if (!r.File->Seek(0))
                return FailOpen(r);
            return true;
        }
    }
    return FailOpen(r);
}

// Hands the call to the reader of the open format. The entry is built in a local record and copied
// only on success, so the caller's entry keeps its old contents when the walk ends or fails.
bool ReadEntry(ArchiveReader& r, ArchiveEntry& entry) {
    // Cleared on each call, so the flag never carries over from the entry before.
    r.EntryEncrypted = false;
    if (!r.File || r.WalkEnded)
        return false;
    ArchiveEntry e;
    bool ok = false;
    switch (r.Kind) {
        case ReaderKind::Arc:
            ok = ReadArcEntry(r, e);
            break;
        case ReaderKind::Zip:
            ok = ReadZipEntry(r, e);
            break;
        case ReaderKind::Zoo:
            ok = ReadZooEntry(r, e);
            break;
        case ReaderKind::Lzh:
            ok = ReadLzhEntry(r, e);
            break;
        case ReaderKind::Dwc:
            ok = ReadDwcEntry(r, e);
            break;
        case ReaderKind::Md:
            ok = ReadMdEntry(r, e);
            break;
        case ReaderKind::Lbr:
            ok = ReadLbrEntry(r, e);
            break;
        case ReaderKind::Arj:
            ok = ReadArjEntry(r, e);
            break;
        case ReaderKind::Hyp:
            ok = ReadHypEntry(r, e);
            break;
        // Neither kind has a reader here, so the walk ends at once.
        case ReaderKind::None:
        case ReaderKind::Rar:
            ok = false;
            break;
    }
    if (ok)
        entry = e;
    return ok;
}

// The totals are left alone, so a listing can still print them after closing.
void CloseArchive(ArchiveReader& r) {
    r.File.reset();
    r.Kind = ReaderKind::None;
    r.ReadPosition = 0;
}

// Overwrites Window, so nothing still needed may be held there. A count of 10000 is read as 4096,
// 4096 and 1808 bytes; 0 succeeds without reading.
bool SkipBytes(ArchiveReader& r, uint32_t count) {
    while (count > 0) {
        auto chunk = static_cast<int32_t>(std::min<uint32_t>(count, WindowBytes));
        if (ReadSome(r, r.Window.data(), chunk) != chunk)
            return false;
        count -= static_cast<uint32_t>(chunk);
    }
    return true;
}

// Keeps at most 255 characters and reads past the rest, so that the next field is met at the right
// place: of 300 bytes, 255 are kept and 45 skipped.
bool ReadCutText(ArchiveReader& r, uint32_t length, std::string& out) {
    out.clear();
    if (length == 0)
        return true;
    auto keep = static_cast<int32_t>(std::min<uint32_t>(length, 255));
    out.resize(static_cast<size_t>(keep));
    int32_t got = ReadSome(r, out.data(), keep);
    if (got <= 0)
        return false;
    out.resize(static_cast<size_t>(got));
    return SkipBytes(r, length - static_cast<uint32_t>(keep));
}

namespace {
int64_t SaturatingSum(int64_t a, int64_t b) {
    int64_t sum = 0;
    // A sum overflows only when both numbers have the same sign, so the sign of b tells which
    // limit was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}
}  // namespace

void AddToTotals(ArchiveReader& r, const ArchiveEntry& e) {
    r.TotalOrig = SaturatingSum(r.TotalOrig, e.OrigSize);
    r.TotalPacked = SaturatingSum(r.TotalPacked, e.PackedSize);
}

}  // namespace kx
