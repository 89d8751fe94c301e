// SUCHE's switches, its lines, its exit code and GROESSE.DAT, and its run over the drives.
#include "suche/suche.h"

#include <array>

#include "platform/text/cp437.h"
#include "platform/text/text.h"
#include "suche/suche_texts.h"
#include "suchpak/drive_walk.h"

namespace kx::suche {
namespace {

// Turns the command tail into switches, has finder::SearchDrives call back with the matches of
// each directory, and lists, adds up and, if asked, deletes them there. The count and the byte
// total gathered in that callback then feed the closing line, GROESSE.DAT and the exit code. The
// small formatting functions keep no state, so everything that lasts for the run lives in
// SucheMain.
constexpr std::size_t TailLength = 127;
constexpr std::size_t NameWidth = 13;
constexpr std::size_t SizeWidth = 8;
constexpr uint64_t Mebibyte = 1048576;

std::string RightAligned(std::string text, std::size_t width) {
    // Longer text is left whole, so a wide size shifts the line instead of losing digits.
    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');
    return text;
}

// The folder GROESSE.DAT goes to: the first of the temporary-folder variables that is set,
// else the folder of the program file.
DosPath SizeFileFolder(VirtualPc& pc) {
    for (const char* name : {"TMPARC", "TMP", "TEMP", "TEMP4DOS"}) {
        auto value = pc.Environment().Get(name);
        // A variable set to nothing counts as not set, and the next name is tried.
        if (value && !value->empty()) {
            std::string dir = UpperCaseGerman(*value);
            if (dir.back() == '\\')
                dir.pop_back();
            return dir;
        }
    }
    return DirectoryOf(pc.Start().programPath);
}

// If the file cannot be created, the run goes on without it and the exit code stays the same.
void WriteSizeFile(Dos& dos, const DosPath& folder, uint64_t totalBytes) {
    auto created = dos.Create(JoinPath(folder, SizeFileName));
    if (!created.ok())
        return;
    dos.Write(created.value, SizeFileBytes(totalBytes));
    dos.Close(created.value);
}

}  // namespace

SucheSwitches ReadSwitches(std::string_view tail) {
    // The switches are found by plain text search, not word by word: "/DX" also turns deleting on.
    std::string upper = UpperCaseGerman(tail.substr(0, TailLength));
    SucheSwitches s;
    s.Quiet = upper.find("/#") != std::string::npos;
    s.SizeFile = upper.find("/G") != std::string::npos;
    s.Delete = upper.find("/D") != std::string::npos;
    return s;
}

std::string FileLine(std::string_view name, uint64_t sizeBytes) {
    return " " + RightAligned(std::string(name), NameWidth) + " " +
           RightAligned(std::to_string(sizeBytes), SizeWidth) + Cp(BytesText);
}

// The KB figure is rounded down: 1536 bytes show as 1.
std::string TotalLine(uint32_t count, uint64_t totalBytes, bool deleted) {
    return " " + RightAligned(std::to_string(count), 4) + Cp(FilesText) +
           Cp(deleted ? DeletedText : FoundText) + Cp(TotalText) + std::to_string(totalBytes) +
           Cp(TotalBytesText) + std::to_string(totalBytes / 1024) + Cp(TotalKbText);
}

int ExitCodeFor(uint64_t totalBytes) {
    // 5 MiB gives 5 and 257 MiB gives 1. Half a MiB, or exactly 256 MiB, would give 0 and so
    // becomes 255. The test is on bytes, so finding only empty files still returns 0.
    int code = static_cast<int>((totalBytes / Mebibyte) % 256);
    return code == 0 && totalBytes > 0 ? 255 : code;
}

std::string SizeFileBytes(uint64_t totalBytes) {
    // Capped before narrowing, as 4 GiB would otherwise turn into 0. The low byte goes first: 1000
    // is written as E8 03 00 00.
    auto value = static_cast<uint32_t>(std::min<uint64_t>(totalBytes, 0x7FFFFFFF));
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

int SucheMain(VirtualPc& pc) {
    Dos& dos = pc.GetDos();
    finder::HiddenCursor cursor;
    const std::string& tail = pc.Start().commandTail;
    SucheSwitches switches = ReadSwitches(tail);
    std::string drives = finder::StartDriveList(pc.Environment().Get("FF"), dos.CurrentDrive());

    uint32_t count = 0;
    uint64_t total = 0;
    {
        // The inner block ends the life of out before the size file is written.
        finder::LineOutput out(dos);
        finder::SearchDrives(
            dos, TailWords(UpperCaseGerman(tail)), drives,
            [&](const DosPath& directory, const std::vector<finder::FoundFile>& found) {
                // A directory without matches prints no heading.
                if (found.empty())
                    return;
                if (!switches.Quiet) {
                    out.Line("");
                    out.Line(directory);
                }
                // /# silences only the lines; adding up and deleting go on. Files are deleted by
                // bare name, which DOS looks up in the current directory, so the directory
                // searched must be the current one during this callback.
                for (const finder::FoundFile& f : found) {
                    if (!switches.Quiet)
                        out.Line(FileLine(f.name, f.sizeBytes));
                    total += f.sizeBytes;
                    // A file that cannot be deleted counts all the same.
                    if (switches.Delete)
                        dos.Delete(f.name);
                    ++count;
                }
            });
        if (!switches.Quiet) {
            out.Line("");
            out.Line(TotalLine(count, total, switches.Delete));
        }
    }
    if (switches.SizeFile)
        WriteSizeFile(dos, SizeFileFolder(pc), total);
    return ExitCodeFor(total);
}

}  // namespace kx::suche
