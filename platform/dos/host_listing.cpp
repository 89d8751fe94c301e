// Listing a host folder for find-first: one status and one attribute read per entry, spread
// over a few threads when the folder is large.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/host_attrib.h"
#include "platform/dos/host_drive.h"
#include "platform/dos/short_name.h"

namespace kx {
namespace {

// A share smaller than this costs more to hand out than it saves: an entry takes a few
// microseconds, while starting and joining a thread took 0.3-0.7 ms on a loaded virtual
// machine (folders of 100 files walked three times slower with three threads each).
constexpr std::size_t EntriesPerThread = 512;
constexpr unsigned MaxProbeThreads = 4;
constexpr unsigned StatusFields = STATX_TYPE | STATX_MODE | STATX_MTIME | STATX_SIZE | STATX_INO;

// One entry of the listing and what the host says of it.
struct Probe {
    const NameEntry* name = nullptr;
    struct statx sx {};
    bool found = false;
    std::optional<uint8_t> stored;
};

dev_t DeviceOf(const struct statx& sx) {
    return makedev(sx.stx_dev_major, sx.stx_dev_minor);
}

// Runs on helper threads too: it touches only its own probes.
void ProbeRange(int dirFd, std::string_view dirPath, Probe* begin, Probe* end) {
    for (Probe* p = begin; p != end; ++p) {
        const char* name = p->name->hostName.c_str();
        // Links the folder showed are followed; one that broke since shows as itself.
        // AT_NO_AUTOMOUNT: looking at an automount point must not mount it, as stat() does not.
        p->found =
            statx(dirFd, name, AT_NO_AUTOMOUNT, StatusFields, &p->sx) == 0 ||
            statx(dirFd, name, AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, StatusFields, &p->sx) == 0;
        if (p->found)
            p->stored = ReadDosAttribXattrAt(dirFd, dirPath, name);
    }
}

// The helpers are joined before this returns: the PC forks for child programs, and no thread
// may be running then.
void ProbeAll(int dirFd, std::string_view dirPath, std::vector<Probe>& probes) {
    const std::size_t n = probes.size();
    std::size_t threads = std::min<std::size_t>(MaxProbeThreads, n / EntriesPerThread);
    if (threads >= 2) {
        // Asking reads /sys each time; the number of processors stays put.
        static const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
        threads = std::min<std::size_t>(threads, processors);
    }
    if (threads < 2) {
        ProbeRange(dirFd, dirPath, probes.data(), probes.data() + n);
        return;
    }
    const std::size_t share = (n + threads - 1) / threads;
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        Probe* begin = probes.data() + std::min(n, t * share);
        Probe* end = probes.data() + std::min(n, (t + 1) * share);
        try {
            helpers.emplace_back(ProbeRange, dirFd, dirPath, begin, end);
        } catch (const std::system_error&) {
            // No thread to be had (a process limit): this share is done here.
            ProbeRange(dirFd, dirPath, begin, end);
        }
    }
    ProbeRange(dirFd, dirPath, probes.data(), probes.data() + std::min(n, share));
    for (std::thread& h : helpers) h.join();
}

}  // namespace

DosResult<std::vector<DirEntry>> HostDrive::List(const DrivePath& dir, std::string_view pattern,
                                                 bool withDirectories) {
    auto at = ResolveDir(dir);
    if (!at.ok())
        return {{}, at.error};
    const std::string& host = at.value.host.native();
    std::string fcb = ToFcbPattern(pattern);
    std::vector<Probe> probes;
    for (const NameEntry& e : at.value.table->Entries()) {
        // The folder's own listing tells a directory; a link must be looked at to be known.
        if (!withDirectories && e.type == DT_DIR)
            continue;
        if (FcbMatch(fcb, ToFcbName(e.shortName)))
            probes.push_back({&e});
    }
    if (probes.empty() && !HasWildcards(pattern)) {
        if (const NameEntry* e = ExpectedEntry(at.value.host, *at.value.table, pattern))
            probes.push_back({e});
    }
    if (probes.empty())
        return {{}, DosOk};
    int dirFd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return {{}, DosErrorFromErrno(errno, DosPathNotFound)};
    ProbeAll(dirFd, host, probes);
    close(dirFd);

    std::vector<DirEntry> out;
    out.reserve(probes.size());
    for (const Probe& p : probes) {
        // A name that went between the reading of the folder and now is not there any more.
        if (!p.found)
            continue;
        const mode_t mode = p.sx.stx_mode;
        DirEntry& e = out.emplace_back();
        e.shortName = p.name->shortName;
        e.longName = p.name->hostName;
        e.attributes = DosAttributesOf(mode, e.longName, p.stored);
        DosDateTime dt = ToDosDateTime(p.sx.stx_mtime.tv_sec);
        e.date = dt.date;
        e.time = dt.time;
        e.sizeBytes = S_ISREG(mode) ? p.sx.stx_size : 0;
        e.inode = p.sx.stx_ino;
        e.device = DeviceOf(p.sx);
    }
    return {std::move(out), DosOk};
}

}  // namespace kx
