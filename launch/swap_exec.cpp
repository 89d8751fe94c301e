// SwapAndExec: the image onto the medium, the child run from the resident part, the image
// back into the same blocks at the same places.
#include <algorithm>

#include "launch/swap.h"
#include "launch/system_queries.h"

namespace kx {
namespace {

constexpr uint8_t ClosedHandle = 0xFF;
constexpr int HandleTableEntries = 20;

// Moves bytes between conventional memory and the reserved medium in the order of the image:
// EMS one 16 KB logical page after the other, XMS one move per block, the file in its pieces.
class SwapStream {
  public:
    SwapStream(LaunchContext& ctx, SwapPlan& plan) : ctx_(ctx), plan_(plan) {}

    bool Block(std::span<uint8_t> bytes, bool writing) {
        switch (plan_.Medium) {
            case MediumEms:
                return Ems(bytes, writing);
            case MediumXms:
                return Xms(bytes, writing);
            default:
                return File(bytes, writing);
        }
    }
    bool Record(std::array<uint8_t, 16>& record, bool writing) {
        if (plan_.Medium == MediumFile)
            return FileBytes(record, writing);
        return Block(record, writing);
    }

  private:
    bool Ems(std::span<uint8_t> bytes, bool writing) {
        kx::Ems& ems = ctx_.Pc.GetEms();
        while (!bytes.empty()) {
            std::size_t room = Ems::PageBytes - position_ % Ems::PageBytes;
            std::span<uint8_t> part = bytes.first(std::min(room, bytes.size()));
            uint8_t status = writing ? ems.Write(plan_.EmsHandle, position_, part)
                                     : ems.Read(plan_.EmsHandle, position_, part);
            if (status != ems::Ok)
                return false;
            position_ += static_cast<uint32_t>(part.size());
            bytes = bytes.subspan(part.size());
        }
        return true;
    }
    bool Xms(std::span<uint8_t> bytes, bool writing) {
        kx::Xms& xms = ctx_.Pc.GetXms();
        bool ok = writing ? xms.MemToXms(plan_.XmsHandle, position_, bytes)
                          : xms.XmsToMem(plan_.XmsHandle, position_, bytes);
        position_ += static_cast<uint32_t>(bytes.size());
        return ok;
    }
    bool File(std::span<uint8_t> bytes, bool writing) {
        for (uint32_t piece : SwapFilePieces(static_cast<uint32_t>(bytes.size() / 16))) {
            if (!FileBytes(bytes.first(piece * 16), writing))
                return false;
            bytes = bytes.subspan(piece * 16);
        }
        return true;
    }
    bool FileBytes(std::span<uint8_t> bytes, bool writing) {
        if (!plan_.FileHandle)
            return false;
        Dos& dos = ctx_.DosApi();
        auto r =
            writing
                ? dos.Write(*plan_.FileHandle, bytes.data(), static_cast<uint32_t>(bytes.size()))
                : dos.Read(*plan_.FileHandle, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return r.ok() && r.value == bytes.size();
    }

    LaunchContext& ctx_;
    SwapPlan& plan_;
    uint32_t position_ = 0;
};

// The next further block of the image from `seg` on, as the chain shows it now.
std::optional<uint16_t> NextFurther(ConventionalMemory& memory, uint32_t& seg,
                                    const FurtherBlock& wanted) {
    for (;;) {
        MemoryBlockHeader h = memory.ReadHeader(static_cast<uint16_t>(seg));
        if (h.Signature != mcb::More && h.Signature != mcb::Last)
            return std::nullopt;
        uint32_t here = seg;
        seg += 1u + h.SizeParagraphs;
        if (here == wanted.Header)
            return static_cast<uint16_t>(here);
        if (h.Signature != mcb::More)
            return std::nullopt;
    }
}

// A block made again at exactly its old place: split out of the free block that holds it,
// grown over the free blocks behind it, the rest split off again.
bool RecreateBlock(ConventionalMemory& memory, uint16_t header, uint16_t size, uint16_t owner) {
    ConventionalMemory::Walk walk = memory.WalkChain();
    if (!walk.Ok)
        return false;
    for (uint16_t seg : walk.Headers) {
        MemoryBlockHeader h = memory.ReadHeader(seg);
        uint32_t end = seg + 1u + h.SizeParagraphs;
        if (header < seg || header >= end)
            continue;
        if (h.Owner != mcb::FreeOwner)
            return false;
        if (header > seg) {
            memory.WriteHeader(
                seg, {mcb::More, mcb::FreeOwner, static_cast<uint16_t>(header - seg - 1)});
            memory.WriteHeader(
                header, {h.Signature, mcb::FreeOwner, static_cast<uint16_t>(end - header - 1)});
        }
        MemoryBlockHeader mine = memory.ReadHeader(header);
        mine.Owner = owner;
        memory.WriteHeader(header, mine);
        if (memory.Resize(static_cast<uint16_t>(header + 1), size) != 0) {
            mine.Owner = mcb::FreeOwner;
            memory.WriteHeader(header, mine);
            return false;
        }
        return true;
    }
    return false;
}

// 2901h: drive, name and extension of one parameter into an unopened FCB ('*' fills '?').
void FillFcb(std::span<uint8_t> fcb, std::string_view word) {
    std::fill(fcb.begin(), fcb.end(), 0);
    std::fill(fcb.begin() + 1, fcb.begin() + 12, ' ');
    if (word.size() >= 2 && word[1] == ':') {
        char letter = static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(word[0])));
        if (letter >= 'A' && letter <= 'Z')
            fcb[0] = static_cast<uint8_t>(letter - 'A' + 1);
        word.remove_prefix(2);
    }
    auto field = [&](std::size_t at, std::size_t width, std::string_view part) {
        for (std::size_t i = 0; i < width && i < part.size(); ++i) {
            if (part[i] == '*') {
                std::fill(fcb.begin() + static_cast<std::ptrdiff_t>(at + i),
                          fcb.begin() + static_cast<std::ptrdiff_t>(at + width), '?');
                return;
            }
            fcb[at + i] = UpperCaseGerman(static_cast<uint8_t>(part[i]));
        }
    };
    std::size_t dot = word.find('.');
    field(1, 8, word.substr(0, dot));
    if (dot != std::string_view::npos)
        field(9, 3, word.substr(dot + 1));
}

// The execution parameter block, the FCBs, the command tail and the program name in the
// resident part. The resident code itself is the launcher's own on the virtual PC.
void InstallResidentPart(ConventionalMemory& memory, uint16_t psp, std::string_view file,
                         std::string_view params) {
    auto at = [&](uint32_t offset, uint32_t count) { return memory.At(psp, offset, count); };
    std::vector<std::string_view> words;
    for (std::size_t pos = 0; pos < params.size() && words.size() < 2;) {
        pos = params.find_first_not_of(" \t;,=+", pos);
        if (pos == std::string_view::npos)
            break;
        std::size_t end = params.find_first_of(" \t;,=+", pos);
        words.push_back(params.substr(pos, end - pos));
        pos = end;
    }
    FillFcb(at(resident::Fcb1, 37), words.size() > 0 ? words[0] : "");
    FillFcb(at(resident::Fcb2, 37), words.size() > 1 ? words[1] : "");
    auto tail = at(resident::CommandTail, 128);
    std::size_t length = std::min<std::size_t>(params.size(), 126);
    tail[0] = static_cast<uint8_t>(length);
    std::copy_n(params.begin(), length, tail.begin() + 1);
    tail[1 + length] = '\r';
    auto name = at(resident::ProgramName, 80);
    std::fill(name.begin(), name.end(), 0);
    std::copy_n(file.begin(), std::min<std::size_t>(file.size(), 79), name.begin());
    memory.SetWord(psp, resident::ExecBlock, 0);  // the child inherits the environment
    const uint32_t pointers[3] = {resident::CommandTail, resident::Fcb1, resident::Fcb2};
    for (int i = 0; i < 3; ++i) {
        memory.SetWord(psp, resident::ExecBlock + 2 + 4 * i, static_cast<uint16_t>(pointers[i]));
        memory.SetWord(psp, resident::ExecBlock + 4 + 4 * i, psp);
    }
}

}  // namespace

uint16_t SwapAndExec(LaunchContext& ctx, SwapPlan& plan, uint16_t flags,
                     std::string_view programFile, std::string_view params,
                     const std::array<std::string, 3>& redirections) {
    (void)flags;  // the media and the file's options were settled when it was reserved
    ConventionalMemory& memory = ctx.Pc.Memory();
    Dos& dos = ctx.DosApi();
    const uint16_t psp = plan.Psp;
    if (ctx.ResidentCodeSegment < psp + ResidentParagraphs) {
        ReleaseMedium(ctx, plan);
        return swap_status::Overlap;
    }
    if (plan.Medium != MediumEms && plan.Medium != MediumXms && plan.Medium != MediumFile) {
        ReleaseMedium(ctx, plan);
        return swap_status::InvalidMedium;
    }
    ctx.LastSwapMedium = plan.Medium;

    const uint32_t mainParagraphs =
        plan.OwnSize - std::min<uint16_t>(plan.OwnSize, ResidentParagraphs);
    auto area = memory.At(psp, PspSaveOffset, PspSaveBytes);
    const std::vector<uint8_t> savedPsp(area.begin(), area.end());

    // The image: the program's block above the resident part, then each further block behind
    // its record.
    {
        SwapStream out(ctx, plan);
        bool ok = out.Block(
            memory.At(static_cast<uint16_t>(psp + ResidentParagraphs), 0, mainParagraphs * 16),
            true);
        uint32_t seg = memory.FirstHeader();
        for (std::size_t i = 0; ok && i < plan.Further.size(); ++i) {
            const FurtherBlock& block = plan.Further[i];
            if (!NextFurther(memory, seg, block)) {
                ReleaseMedium(ctx, plan);
                return swap_status::ChainDamaged;
            }
            BlockRecord record{block.Header,
                               block.Size,
                               0,
                               static_cast<uint16_t>(block.Size + 1),
                               static_cast<uint16_t>(plan.Further.size() - i - 1),
                               {}};
            std::array<uint8_t, 16> bytes = record.Encode();
            std::copy(bytes.begin(), bytes.end(),
                      memory.At(psp, resident::CurrentRecord, 16).begin());
            ok = out.Record(bytes, true) &&
                 out.Block(memory.At(block.Header, 0, (block.Size + 1u) * 16), true);
        }
        if (ok && plan.FileHandle) {
            ok = dos.Close(*plan.FileHandle) == DosOk;
            plan.FileHandle.reset();
        }
        if (!ok) {
            ReleaseMedium(ctx, plan);
            return swap_status::WriteFailed;
        }
    }

    InstallResidentPart(memory, psp, programFile, params);
    // The child gets handles 0 to 4; the program's other files stay closed to it.
    auto table = memory.At(psp, 0x18, HandleTableEntries);
    const std::vector<uint8_t> savedTable(table.begin(), table.end());
    std::copy(table.begin(), table.end(), memory.At(psp, resident::HandleTable, 20).begin());
    std::fill(table.begin() + 5, table.end(), ClosedHandle);
    DosVersionNumber v = DosVersionOf(dos);
    const uint16_t tableOffset = memory.Word(psp, 0x34), tableSegment = memory.Word(psp, 0x36);
    const bool ownTable = tableOffset == 0x18 && tableSegment == psp;
    if ((v.major > 3 || (v.major == 3 && v.minor >= 33)) && !ownTable) {
        memory.SetWord(psp, 0x34, 0x18);
        memory.SetWord(psp, 0x36, psp);
    }
    auto restoreTables = [&] {
        std::copy(savedTable.begin(), savedTable.end(), memory.At(psp, 0x18, 20).begin());
        memory.SetWord(psp, 0x34, tableOffset);
        memory.SetWord(psp, 0x36, tableSegment);
        std::copy(savedPsp.begin(), savedPsp.end(),
                  memory.At(psp, PspSaveOffset, PspSaveBytes).begin());
    };

    DosResult<uint16_t> result;
    uint16_t printFailed = 0;  // a printer port that took the output but could not print it
    {
        AttachedRedirections attached = AttachRedirections(dos, redirections);
        if (attached.Status) {
            restoreTables();
            ReleaseMedium(ctx, plan);
            return attached.Status;
        }
        // In the resident part: the block shrunk to it, the further blocks given back, the child.
        memory.Resize(psp, ResidentParagraphs);
        for (const FurtherBlock& block : plan.Further)
            memory.Free(static_cast<uint16_t>(block.Header + 1));
        ExecRequest request;
        request.programFile = std::string(programFile);
        request.commandTail = std::string(params);
        request.environment = &ctx.Environment;
        request.stdio = attached.Stdio;
        result = ExecProgram(dos, request, ChildConsoleOf(ctx));
        if (ctx.ChildLeftInMemory)
            ctx.ChildLeftInMemory(memory);
        printFailed = attached.Close();
    }

    // Back in: the old size, the further blocks at their old places, the image read back.
    bool back = memory.Resize(psp, plan.OwnSize) == 0;
    if (back && plan.FileHandle == std::nullopt && plan.Medium == MediumFile) {
        auto reopened = dos.Open(plan.FileName, OpenAccess::Read);
        back = reopened.ok();
        if (back)
            plan.FileHandle = reopened.value;
    }
    if (back) {
        SwapStream in(ctx, plan);
        back = in.Block(
            memory.At(static_cast<uint16_t>(psp + ResidentParagraphs), 0, mainParagraphs * 16),
            false);
        for (std::size_t i = 0; back && i < plan.Further.size(); ++i) {
            std::array<uint8_t, 16> bytes{};
            back = in.Record(bytes, false);
            BlockRecord record = BlockRecord::Decode(bytes);
            back = back && record.Paragraphs == record.Size + 1u &&
                   RecreateBlock(memory, record.Segment, record.Size, psp);
            if (!back)
                break;
            // The header comes back as it was, except for its place in the chain now.
            uint8_t signature = memory.ReadHeader(record.Segment).Signature;
            back = in.Block(memory.At(record.Segment, 0, record.Paragraphs * 16u), false);
            memory.At(record.Segment, 0, 1)[0] = signature;
        }
    }
    ReleaseMedium(ctx, plan);
    if (!back) {
        // The program's memory is gone: nothing of it can run on.
        ctx.EndProgram(255, "Speicherabbild nicht zurückgeholt: Programmende mit Code 255.\n");
        return 0xFFFF;
    }
    restoreTables();
    if (!result.ok())
        return static_cast<uint16_t>(launch::ExecFailed | (result.error & 0xFF));
    if (printFailed)
        return static_cast<uint16_t>(launch::RedirectionError | (printFailed & 0xFF));
    return result.value;
}

}  // namespace kx
