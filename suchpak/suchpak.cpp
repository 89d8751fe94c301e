// SUCHPAK's packer tests, its output line and its run over the drives.
#include "suchpak/suchpak.h"

#include <array>

#include "archive/dos_archive_file.h"
#include "platform/text/text.h"
#include "suchpak/drive_walk.h"

namespace kx::suchpak {
namespace {

constexpr uint32_t PackerMinimumBytes = 331;
constexpr std::size_t PackerHeadBytes = 111;  // Diet's test reads the most
constexpr std::size_t FullNameLength = 79;
constexpr std::size_t KindColumn = 70;

bool Pair(const std::array<uint8_t, PackerHeadBytes>& b, std::size_t at, uint8_t first,
          uint8_t second) {
    return b[at] == first && b[at + 1] == second;
}

bool Dlz(const std::array<uint8_t, PackerHeadBytes>& b, std::size_t at) {
    return b[at] == 'd' && b[at + 1] == 'l' && b[at + 2] == 'z';
}

}  // namespace

PackerFlags TestPackers(ArchiveFile& file) {
    PackerFlags flags;
    if (file.Size() < PackerMinimumBytes || !file.Seek(0))
        return flags;
    // Every test reads from offset 0 and the longest asks for 111 bytes, which a file of more
    // than 330 bytes always has: one read serves all four.
    std::array<uint8_t, PackerHeadBytes> b{};
    if (file.Read(b.data(), static_cast<int32_t>(b.size())) != static_cast<int32_t>(b.size()))
        return flags;
    flags.LzExe = Pair(b, 28, 'L', 'Z');
    flags.PkLite = Pair(b, 30, 'P', 'K') || Pair(b, 46, 'P', 'K');
    flags.TinyProg = Pair(b, 28, 't', 'z');
    flags.Diet =
        (Dlz(b, 35) && Pair(b, 0, 0x0B, 0x0E)) || (Dlz(b, 65) && Pair(b, 0, 0xF9, 0x9C)) ||
        (Dlz(b, 87) && Pair(b, 18, 0x9D, 0x89)) || (Dlz(b, 87) && Pair(b, 0, 0x9D, 0x89)) ||
        (Dlz(b, 107) && Pair(b, 18, 0x9D, 0x89)) || (Dlz(b, 108) && Pair(b, 18, 0x9D, 0x89));
    return flags;
}

uint8_t DisplayKind(ArchiveKind kind, const PackerFlags& packers) {
    auto code = static_cast<uint8_t>(kind);
    if (code >= static_cast<uint8_t>(ArchiveKind::Gif) &&
        code <= static_cast<uint8_t>(ArchiveKind::WwPack)) {
        return kx::DisplayKind(kind);
    }
    if (packers.TinyProg)
        return 251;
    if (packers.LzExe)
        return 253;
    if (packers.PkLite)
        return 254;
    if (packers.Diet)
        return 255;
    return code;
}

Classified ClassifyFile(ArchiveFileSystem& fs, std::string_view name) {
    Classified c;
    auto file = fs.Open(name);
    if (!file) {
        c.DisplayCode = DisplayKind(RecogniseArchiveKind(fs, name), c.Packers);
        return c;
    }
    c.Packers = TestPackers(*file);
    c.DisplayCode = DisplayKind(RecogniseArchiveKind(*file, name), c.Packers);
    return c;
}

bool IsReported(uint8_t displayCode, const PackerFlags& packers) {
    return packers.Any() || (displayCode >= 1 && displayCode <= 26) ||
           (displayCode >= 232 && displayCode <= 250);
}

std::string OutputLine(std::string_view fullName, uint8_t displayCode, bool raw) {
    std::string line(fullName.substr(0, FullNameLength));
    if (raw)
        return line;
    std::string_view kind = DisplayName(displayCode);
    // A name that leaves the kind no room before column 70 still keeps one blank between them.
    std::size_t end = std::max(KindColumn, line.size() + 1 + kind.size());
    line.append(end - line.size() - kind.size(), ' ');
    line += kind;
    return line;
}

int SuchpakMain(VirtualPc& pc) {
    Dos& dos = pc.GetDos();
    finder::HiddenCursor cursor;
    const std::string& tail = pc.Start().commandTail;
    bool raw = UpperCaseGerman(tail).find("/R") != std::string::npos;
    std::string drives = finder::StartDriveList(pc.Environment().Get("FF"), dos.CurrentDrive());

    DosArchiveFileSystem files(dos);
    finder::LineOutput out(dos);
    finder::SearchDrives(
        dos, TailWords(tail), drives,
        [&](const DosPath& directory, const std::vector<finder::FoundFile>& found) {
            for (const finder::FoundFile& f : found) {
                Classified c = ClassifyFile(files, f.name);
                if (IsReported(c.DisplayCode, c.Packers))
                    out.Line(OutputLine(JoinPath(directory, f.name), c.DisplayCode, raw));
            }
        });
    return 0;
}

}  // namespace kx::suchpak
