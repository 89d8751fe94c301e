// ARJ.EXE: lists ARJ archives for the entry-list operation; no other command is carried out.
#include <string>

#include "archive/dos_archive_file.h"
#include "archive/dos_time.h"
#include "outside/arj/arj_list.h"
#include "platform/pc/virtual_pc.h"

namespace kx {
namespace {

int ArjMain(VirtualPc& pc) {
    Dos& dos = pc.GetDos();
    auto archive = arj::ArchiveOfListTail(pc.Start().commandTail);
    if (!archive) {
        dos.Write(1,
                  "ARJ.EXE (Kollix) lists archives only:\r\n"
                  "  ARJ l [-i] [-jyyr] [-ja1] [-hs] archive\r\n");
        return arj::ExitUserError;
    }
    DosArchiveFileSystem fs(dos);
    // Archives made on Unix hosts store Unix times; XX says how they turn into local times.
    ZoneSettings zone = ZoneFromVariable(pc.Environment().Get("XX"));
    arj::ListResult result = arj::ListArchive(fs, *archive, zone);
    std::string text;
    for (const std::string& line : result.lines) text += line + "\r\n";
    dos.Write(1, text);
    return result.exitCode;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
    return kx::RunDosProgram(argc, argv, "arj", kx::ArjMain);
}
