// The master environment of the virtual PC (the block of its first command processor) and the
// environment a program starts with.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/exec/environment_block.h"
#include "platform/exec/handover.h"
#include "platform/machine/profile.h"

namespace kx {

// The built-in variables: COMSPEC = COMMAND.COM in the program folder, PATH = the program
// folder followed by the host's PATH as DOS names (entries outside every drive left out),
// PROMPT = $P$G. Folders that have no DOS name are left out.
std::vector<std::pair<std::string, std::string>> DefaultMasterVariables(Dos& dos,
                                                                        const HostPath& programDir,
                                                                        std::string_view hostPath);

// The user's own folder for temporary files, "kollix-<uid>" in `base` ($TMPDIR, else /tmp when
// empty), made if needed: only its owner may enter it, so the suite's temporary files (list
// files, captured output, the swap file) are safe from other users and writable even where
// the program folder is not. Empty when it cannot be had (a link or another user's folder at
// the name).
HostPath PrivateTempDirectory(const HostPath& base = {});

// The master block is built from the defaults, then the host's RAR variable (the archiver's
// switches, set in the user's shell), then the profile's [env], then what programs
// changed in it on earlier runs, which is kept in the state directory ("master.env": one
// "NAME=value" line each, CP437; "NAME=" for a removed variable) so that a change survives the
// program, as it survived on a PC until the next restart.
class MasterEnvironment {
  public:
    MasterEnvironment() = default;
    // `tempDir`: a private folder for temporary files, set as TEMP among the defaults (the
    // built-in profile has one, see PrivateTempDirectory).
    static MasterEnvironment Load(const MachineProfile& profile, Dos& dos,
                                  const HostPath& programDir, const HostPath& tempDir = {});

    EnvironmentBlock& Block() { return block_; }
    const EnvironmentBlock& Block() const { return block_; }
    // Set with the DOS rule; a change that was made is written to the state directory.
    bool Set(std::string_view name, std::string_view value);
    const HostPath& StateFile() const { return stateFile_; }

  private:
    EnvironmentBlock block_;
    HostPath stateFile_;
    std::vector<std::pair<std::string, std::string>> changes_;
};

// Room a block of the master environment gets beyond what its variables take.
inline constexpr std::size_t MasterSpareBytes = 256;

// What a program finds as its own environment at start: the block its DOS parent handed over,
// else a copy of the master environment (as the first command processor passes it on).
EnvironmentBlock StartEnvironment(const DosHandOver& handOver, const MasterEnvironment& master);

// A copy of a block in a block of its used size plus spare bytes, rounded up to paragraphs.
EnvironmentBlock CopyEnvironment(const EnvironmentBlock& from, std::size_t spareBytes);

}  // namespace kx
