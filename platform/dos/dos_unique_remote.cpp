// Unique file names and the remote-drive answer.
#include "platform/dos/dos_unique_remote.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/text/text.h"

namespace kx {
namespace {

// f_type of the network file systems a host folder may lie on.
constexpr long NfsMagic = 0x6969;
constexpr long SmbMagic = 0x517B;
// Cast to long just as f_type is in IsRemotePath, so the comparison also holds where long has 32
// bits and the value turns negative.
constexpr long CifsMagic = static_cast<long>(0xFF534D42u);
constexpr long Smb2Magic = static_cast<long>(0xFE534D42u);
constexpr long CodaMagic = 0x73757245;
constexpr long AfsMagic = 0x5346414F;

}  // namespace

// CreateNew both tests and claims a name, so no separate existence check is needed. Only
// DosFileExists leads to another try; other errors end the search at once.
DosResult<UniqueFile> CreateUniqueFile(Dos& dos, std::string_view dir, uint8_t attributes) {
    // DOS derives the name from the clock and tries the next one while the name is taken.
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    uint32_t seed = static_cast<uint32_t>(now) ^ (static_cast<uint32_t>(::getpid()) << 16);
    std::string base(dir);
    // "C:\TMP" gains a backslash, while "C:" and an empty directory stay as they are, so the name
    // remains relative to the current directory.
    if (!base.empty() && base.back() != '\\' && base.back() != ':')
        base += '\\';
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[9];
        // Eight digits and the terminator fill the buffer exactly. The unsigned sum wraps: seed
        // FFFFFFFF gives 00001EEE on the second attempt.
        std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(seed + attempt * 7919u));
        std::string full = base + name;
        auto created = dos.CreateNew(full, attributes);
        if (created.ok())
            return {{created.value, full}, DosOk};
        if (created.error != DosFileExists)
            return {{}, created.error};
    }
    return {{}, DosAccessDenied};
}

// The profile's mark decides first; otherwise the host file system's type does. A path that can't
// be resolved counts as local.
bool IsRemotePath(Dos& dos, std::string_view path) {
    auto resolved = dos.Resolve(path);
    if (!resolved.ok())
        return false;
    char physical = dos.PhysicalDrive(resolved.value.drive);
    if (dos.Profile().Drive(physical).remote)
        return true;
    auto host = dos.DosToHost(path);
    if (!host.ok())
        return false;
    HostPath probe = host.value;
    struct statfs fs;
    // The path need not exist, so the nearest existing parent is examined. The root is its own
    // parent, which ends the climb.
    while (!probe.empty() && ::statfs(probe.c_str(), &fs) != 0) {
        if (probe == probe.parent_path())
            return false;
        probe = probe.parent_path();
    }
    if (probe.empty())
        return false;
    long type = static_cast<long>(fs.f_type);
    return type == NfsMagic || type == SmbMagic || type == CifsMagic || type == Smb2Magic ||
           type == CodaMagic || type == AfsMagic;
}

}  // namespace kx
