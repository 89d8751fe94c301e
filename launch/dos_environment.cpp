// The environment operations on the modelled blocks.
#include "launch/dos_environment.h"

#include <algorithm>

namespace kx {

// Gives the setup and the program launcher one handle, the EnvironmentRecord, for either the
// master environment or a private enlarged copy, so that SetEnvVar and EnvFreeBytes work the same
// on both.
EnvironmentRecord FindMasterEnvironment(LaunchContext& ctx) {
    return {&ctx.Master.Block(), true};
}

EnvironmentRecord PrepareEnvironmentCopy(LaunchContext& ctx) {
    const EnvironmentBlock& master = ctx.Master.Block();
    if (master.Empty())
        return {};
    // The block, its memory-block header and the rounding to a paragraph boundary.
    const std::size_t size = master.Size() + 256;
    const std::size_t needed = size + 31;
    if (ctx.Heap.MaxAvail() < needed || !ctx.Heap.Take(static_cast<uint32_t>(needed)))
        return {};
    const auto& bytes = master.Bytes();
    std::string contents(bytes.begin(), bytes.end());
    // Leaves at least one byte of the new block behind the copied contents.
    contents.resize(std::min(contents.size(), size - 1));
    ctx.Environment = EnvironmentBlock::FromBytes(contents, size);
    return {&ctx.Environment, false};
}

bool SetEnvVar(LaunchContext& ctx, const EnvironmentRecord& record, std::string_view name,
               std::string_view value) {
    if (!record.Block)
        return false;
    // The master is changed through its owner, not through the bare block; only the copy is
    // written directly.
    if (record.Master && record.Block == &ctx.Master.Block())
        return ctx.Master.Set(name, value);
    return record.Block->Set(name, value);
}

uint16_t EnvFreeBytes(const EnvironmentRecord& record) {
    if (!record.Block)
        return 0;
    // Capped before the cast, so 70000 free bytes read as 65535 instead of wrapping to 4464.
    return static_cast<uint16_t>(std::min<std::size_t>(record.Block->FreeBytes(), 0xFFFF));
}

}  // namespace kx
