// The swap decision, the swap file's place and name, the image layout and reserving a medium.
#include "launch/swap.h"

#include "launch/system_queries.h"
#include "platform/dos/dos_unique_remote.h"
#include "platform/text/text.h"

namespace kx {
namespace {

// Works out how much of the program must leave memory while a child runs, and reserves a place for
// it. DecideSwap settles the swap file's directory and name, then PrepareSwap measures the image
// by walking the memory block chain and tries EMS and XMS before the file. The outcome is kept in
// the SwapPlan, from which SwapAndExec later writes and reads the image and ReleaseMedium gives
// the medium back. SwapFilePieces and BlockRecord fix the image's layout, so writing and reading
// must both go through them.
constexpr uint32_t FilePiece = 2048;
// 2048 + 255: a rest left after a full piece is therefore at least 256 paragraphs. The largest
// piece, 2303 * 16 = 36848 bytes, still fits a 16-bit byte count.
constexpr uint32_t LargestLastPiece = 2303;
constexpr std::size_t MaxSwapDirectory = 81;
constexpr uint32_t ParagraphsPerEmsPage = Ems::PageBytes / 16;  // 1024
constexpr uint32_t ParagraphsPerKb = 64;

// Low byte first; the word takes two bytes, so `at` can be at most 14.
void PutWord(std::array<uint8_t, 16>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetWord(std::span<const uint8_t, 16> b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Creates the file before deciding on preallocation, because the network test and the free space
// query need the full name, which with UniqueSwapFile is known only after creation.
bool ReserveFile(LaunchContext& ctx, SwapPlan& plan, std::string_view swapFile, uint16_t flags) {
    Dos& dos = ctx.DosApi();
    const uint8_t attributes = (flags & swap_flag::HiddenSwapFile) ? AttrHidden : 0;
    if (flags & swap_flag::UniqueSwapFile) {
        auto created = CreateUniqueFile(dos, swapFile, attributes);
        if (!created.ok())
            return false;
        plan.FileHandle = created.value.Handle;
        plan.FileName = created.value.Name;
    } else {
        auto created = dos.Create(swapFile, attributes);
        if (!created.ok())
            return false;
        plan.FileHandle = created.value;
        plan.FileName = std::string(swapFile);
    }
    bool preallocate =
        !(flags & swap_flag::NoPreallocate) &&
        !((flags & swap_flag::NoPreallocOnNetwork) && IsRemotePath(dos, plan.FileName));
    if (!preallocate)
        return true;
    // One byte at the last position makes DOS allocate the whole file, so a full disk shows
    // now and not halfway through the image. The host file would only get a hole there, so
    // the drive's free space is what tells.
    const uint32_t bytes = plan.SwapParagraphs * 16;
    if (bytes == 0)
        return true;
    auto space = dos.FreeSpace(plan.FileName[0]);
    // A failed query does not count as a full disk; the write below then decides.
    bool ok = !(space.ok() && space.value.freeBytes < bytes);
    if (ok) {
        const uint8_t zero = 0;
        // For 964 paragraphs this seeks to 15423, the last of 15424 bytes. The second seek goes
        // back to 0, where the image has to begin.
        ok = dos.Seek(*plan.FileHandle, static_cast<int32_t>(bytes - 1), SeekOrigin::Start).ok();
        auto written = ok ? dos.Write(*plan.FileHandle, &zero, 1) : DosResult<uint32_t>{};
        ok = ok && written.ok() && written.value == 1 &&
             dos.Seek(*plan.FileHandle, 0, SeekOrigin::Start).ok();
    }
    // Medium is not yet MediumFile here; closing and deleting still work because they go by the
    // handle and the name in the plan.
    if (!ok)
        ReleaseMedium(ctx, plan);
    return ok;
}

}  // namespace

std::array<uint8_t, 16> BlockRecord::Encode() const {
    std::array<uint8_t, 16> b{};
    PutWord(b, 0, Segment);
    PutWord(b, 2, Size);
    PutWord(b, 4, Offset);
    PutWord(b, 6, Paragraphs);
    PutWord(b, 8, Following);
    // Five words fill bytes 0 to 9; these six bring the record to one whole paragraph, which
    // PrepareSwap counts for each further block.
    std::copy(Unused.begin(), Unused.end(), b.begin() + 10);
    return b;
}

BlockRecord BlockRecord::Decode(std::span<const uint8_t, 16> b) {
    BlockRecord r;
    r.Segment = GetWord(b, 0);
    r.Size = GetWord(b, 2);
    r.Offset = GetWord(b, 4);
    r.Paragraphs = GetWord(b, 6);
    r.Following = GetWord(b, 8);
    std::copy(b.begin() + 10, b.end(), r.Unused.begin());
    return r;
}

std::vector<uint32_t> SwapFilePieces(uint32_t paragraphs) {
    std::vector<uint32_t> pieces;
    // 4400 paragraphs become 2048, 2048 and 304, while 2303 stay in one piece. Zero gives no
    // pieces.
    while (paragraphs > LargestLastPiece) {
        pieces.push_back(FilePiece);
        paragraphs -= FilePiece;
    }
    if (paragraphs > 0)
        pieces.push_back(paragraphs);
    return pieces;
}

std::string NextSwapFileName(std::string name) {
    // From the last character leftwards past every 'Z' (and the dot), then one up; the two
    // leading '$' are never touched.
    std::size_t pos = name.size();
    // A passed 'Z' stays 'Z' and is not set back to 'A': "$$AAAAAA.AAZ" is followed by
    // "$$AAAAAA.ABZ". Nine letters with 25 steps each make 226 names in all.
    while (pos > 2) {
        --pos;
        if (name[pos] == '.')
            continue;
        if (static_cast<uint8_t>(name[pos]) < 'Z') {
            ++name[pos];
            return name;
        }
    }
    return {};
}

std::optional<std::string> FindSwapDirectory(LaunchContext& ctx) {
    std::vector<std::string> candidates;
    // The order is the preference. An unset variable becomes an empty candidate, which the loop
    // below skips.
    for (const char* var : {"TMP", "TEMP", "TEMP4DOS", "TMPARC"})
        candidates.push_back(ctx.Environment.Get(var).value_or(""));
    candidates.push_back(".\\");
    candidates.push_back("\\");
    for (const std::string& candidate : candidates) {
        if (candidate.empty())
            continue;
        ResolvedFileName r = ResolveFileName(ctx.DosApi(), candidate, false);
        if (r.Flags < 0 || !(r.Flags & name_flag::IsDirectory) || (r.Flags & name_flag::ReadOnly))
            continue;
        // A directory named without its backslash comes back as the last directory level.
        std::string full = r.Drive + r.Dir;
        // A path that is too long does not end the search; the next candidate gets its turn.
        if (!(r.Flags & name_flag::Name) && full.size() <= MaxSwapDirectory)
            return full;
    }
    return std::nullopt;
}

int PrepareSwap(LaunchContext& ctx, SwapPlan& plan, std::string_view swapFile, uint16_t flags) {
    ConventionalMemory& memory = ctx.Pc.Memory();
    const uint16_t psp = plan.Psp;
    const uint16_t env = memory.Word(psp, 0x2C);
    // Tested before anything is reserved, so this return leaves nothing to release.
    if (ctx.ResidentCodeSegment < psp + ResidentParagraphs)
        return plan.Medium = Overlap;

    plan.OwnSize = memory.ReadHeader(static_cast<uint16_t>(psp - 1)).SizeParagraphs;
    // The first ResidentParagraphs stay in memory; a block no larger than that adds nothing to the
    // image.
    plan.SwapParagraphs = plan.OwnSize > ResidentParagraphs ? plan.OwnSize - ResidentParagraphs : 0;
    plan.Further.clear();
    uint32_t seg = memory.FirstHeader();
    // If the chain cannot be followed from its first header, the walk starts at the program's own
    // block and finds only what lies behind it.
    if (memory.ReadHeader(static_cast<uint16_t>(seg)).Signature != mcb::More)
        seg = psp - 1u;
    for (;;) {
        MemoryBlockHeader h = memory.ReadHeader(static_cast<uint16_t>(seg));
        if (h.Signature != mcb::More && h.Signature != mcb::Last)
            break;
        const uint32_t block = seg + 1;
        // The program's own block is already counted above, without its resident part.
        if (h.Owner == psp && block != psp &&
            !((flags & swap_flag::KeepEnvironment) && block == env)) {
            plan.Further.push_back({static_cast<uint16_t>(seg), h.SizeParagraphs});
            // Two paragraphs more than the block: its header and its BlockRecord. An own block of
            // 1000 and one further block of 50 make 912 + 52 = 964.
            plan.SwapParagraphs += h.SizeParagraphs + 2u;
        }
        if (h.Signature == mcb::Last || block + h.SizeParagraphs >= memory.TopSegment())
            break;
        seg = block + h.SizeParagraphs;
    }

    // PreferXms only swaps the order of the two; each still needs its own flag, and the file comes
    // last in either case.
    const uint16_t memoryOrder[2] = {
        (flags & swap_flag::PreferXms) ? swap_flag::SwapToXms : swap_flag::SwapToEms,
        (flags & swap_flag::PreferXms) ? swap_flag::SwapToEms : swap_flag::SwapToXms};
    for (uint16_t medium : memoryOrder) {
        if (!(flags & medium))
            continue;
        if (medium == swap_flag::SwapToEms) {
            Ems& ems = ctx.Pc.GetEms();
            uint32_t pages =
                (plan.SwapParagraphs + ParagraphsPerEmsPage - 1) / ParagraphsPerEmsPage;
            // With nothing to swap, both EMS and XMS are passed over, and only the file can still
            // be reserved, with no bytes in it. Otherwise sizes round up: 964 paragraphs take one
            // page, or 16 KB of XMS.
            if (ems.Present() && pages > 0 && pages <= 0xFFFF) {
                EmsAllocation a = ems.Allocate(static_cast<uint16_t>(pages));
                if (a.ok()) {
                    plan.EmsHandle = a.handle;
                    return plan.Medium = MediumEms;
                }
            }
        } else {
            Xms& xms = ctx.Pc.GetXms();
            uint32_t kb = (plan.SwapParagraphs + ParagraphsPerKb - 1) / ParagraphsPerKb;
            if (xms.Present() && kb > 0 && kb <= 0xFFFF) {
                if (uint16_t handle = xms.Alloc(static_cast<uint16_t>(kb))) {
                    plan.XmsHandle = handle;
                    return plan.Medium = MediumXms;
                }
            }
        }
    }
    if ((flags & swap_flag::SwapToFile) && ReserveFile(ctx, plan, swapFile, flags))
        return plan.Medium = MediumFile;
    return plan.Medium = NoMedium;
}

// The file is handled apart from Medium, since SwapAndExec closes it after writing and the name
// alone then tells that it must be deleted. All fields tested here are reset, so a second call
// does nothing.
void ReleaseMedium(LaunchContext& ctx, SwapPlan& plan) {
    switch (plan.Medium) {
        case MediumEms:
            ctx.Pc.GetEms().Free(plan.EmsHandle);
            break;
        case MediumXms:
            ctx.Pc.GetXms().Free(plan.XmsHandle);
            break;
        default:
            break;
    }
    if (plan.FileHandle) {
        ctx.DosApi().Close(*plan.FileHandle);
        plan.FileHandle.reset();
    }
    if (!plan.FileName.empty()) {
        ctx.DosApi().Delete(plan.FileName);
        plan.FileName.clear();
    }
    plan.Medium = NoMedium;
}

// Changes the caller's flags: SwapToFile is dropped when no directory or name is found, and EMS or
// XMS may still serve.
uint16_t DecideSwap(LaunchContext& ctx, SwapPlan& plan, uint16_t& flags) {
    Dos& dos = ctx.DosApi();
    std::string swapFile;
    if (flags & swap_flag::SwapToFile) {
        std::optional<std::string> dir = FindSwapDirectory(ctx);
        if (!dir) {
            flags &= static_cast<uint16_t>(~swap_flag::SwapToFile);
        } else if (DosVersionOf(dos).major >= 3) {
            // From DOS 3 on CreateUniqueFile picks the name, so only the directory is passed on.
            flags |= swap_flag::UniqueSwapFile;
            swapFile = *dir;
        } else {
            std::string name = FirstSwapFileName;
            // Readable attributes mean that the name is taken.
            while (!name.empty() && dos.GetAttributes(*dir + name).ok())
                name = NextSwapFileName(name);
            if (name.empty())
                flags &= static_cast<uint16_t>(~swap_flag::SwapToFile);
            swapFile = *dir + name;
        }
    }
    // Must precede PrepareSwap, which then leaves the environment block out of Further, so it is
    // neither swapped nor freed.
    flags |= swap_flag::KeepEnvironment;
    int medium = PrepareSwap(ctx, plan, swapFile, flags);
    // The negative results become status words: NoMedium, -1, gives 0x0101 and Overlap, -2, gives
    // 0x0102.
    if (medium < 0)
        return static_cast<uint16_t>(0x0100 | -medium);
    return 0;
}

}  // namespace kx
