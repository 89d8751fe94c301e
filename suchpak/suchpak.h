// SUCHPAK: every file of the drives that matches the masks, classed by its content; one line
// for each archive, self-extractor, packed program or picture found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_file.h"
#include "archive/archive_kind.h"
#include "platform/pc/virtual_pc.h"

namespace kx::suchpak {

// What the four EXE-packer tests found in a file's first bytes.
struct PackerFlags {
    bool LzExe = false;
    bool PkLite = false;
    bool TinyProg = false;
    bool Diet = false;
    bool Any() const { return LzExe || PkLite || TinyProg || Diet; }
};

// The tests look only at files longer than 330 bytes; each reads from offset 0.
PackerFlags TestPackers(ArchiveFile& file);

// One found file classed: the packer tests, the recognition and the display code, all on one
// opening of the file.
struct Classified {
    PackerFlags Packers;
    uint8_t DisplayCode = 0;
};
Classified ClassifyFile(ArchiveFileSystem& fs, std::string_view name);

// The code SUCHPAK prints under: the kinds from 31 on keep their own codes, and before any
// other kind (the archives 0..26 among them) a packer flag wins.
uint8_t DisplayKind(ArchiveKind kind, const PackerFlags& packers);

// Whether a file with this code and these flags gets a line.
bool IsReported(uint8_t displayCode, const PackerFlags& packers);

// "C:\DIR\FILE.ZIP" and the kind name ending in column 70; with raw only the name.
std::string OutputLine(std::string_view fullName, uint8_t displayCode, bool raw);

int SuchpakMain(VirtualPc& pc);

}  // namespace kx::suchpak
