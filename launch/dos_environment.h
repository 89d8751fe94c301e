// The environment operations: the master environment, the copy every started program
// inherits, changing a variable, the room left.
#pragma once

#include <cstdint>
#include <string_view>

#include "launch/launcher.h"

namespace kx {

// Which block and of what size; an empty record (no block) refuses every change.
struct EnvironmentRecord {
    EnvironmentBlock* Block = nullptr;
    bool Master = false;  // changes are kept in the state directory
    std::size_t Size() const { return Block ? Block->Size() : 0; }
};

EnvironmentRecord FindMasterEnvironment(LaunchContext& ctx);
// Once at start: a copy of the master environment with 256 bytes to spare, taken from the
// heap and installed as the program's own block; an empty record when the heap cannot hold it.
EnvironmentRecord PrepareEnvironmentCopy(LaunchContext& ctx);
// The name is upper-cased; an empty value removes the variable. False when there is no block,
// no name or no room; the block is unchanged then.
bool SetEnvVar(LaunchContext& ctx, const EnvironmentRecord& record, std::string_view name,
               std::string_view value);
uint16_t EnvFreeBytes(const EnvironmentRecord& record);

}  // namespace kx
