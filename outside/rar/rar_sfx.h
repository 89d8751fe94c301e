// Self-extracting archives: the module, the stub in front of an archive, the s command.
#pragma once

#include <cstdint>
#include <optional>

#include "outside/rar/rar_io.h"
#include "outside/rar/rar_program.h"

namespace kx::rar {

inline constexpr const char* DefaultSfxModule = "DEFAULT.SFX";
inline constexpr uint64_t SfxAlignment = 0x10000;
// Readers look for the marker within the first 8 MiB.
inline constexpr uint64_t SfxStubLimit = 7u << 20;

// The module -sfx names (DEFAULT.SFX without a name), from the program folder.
std::optional<Bytes> LoadSfxModule(RarRun& run);
// The module padded to the next 64 KiB boundary, where the archive then begins.
inline uint64_t SfxStubSize(const Bytes& module) {
    return (module.size() + SfxAlignment - 1) / SfxAlignment * SfxAlignment;
}
RarStatus WriteSfxStub(const Bytes& module, ArchiveSink& out);
// Gives a host file the execute bits its read bits allow.
void MakeExecutable(RarRun& run, const DosPath& name);

int RunMakeSfx(RarRun& run);  // s

}  // namespace kx::rar
