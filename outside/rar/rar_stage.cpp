// Archives on floppy disks: updates are built on a host copy and written back through DOS.
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "outside/rar/rar_program.h"
#include "platform/text/cp437.h"

namespace kx::rar {
namespace {

// Copies an archive from a DOS drive into a fresh host directory and later writes the host copy
// back through DOS. StageArchive fills the directory and hands it to run.staged; UnstageArchive
// reads from there, so it needs a successful StageArchive before it. Both move the data in
// ChunkBytes pieces, and the directory lives exactly as long as its StagedArchive.
constexpr uint32_t ChunkBytes = 32768;

// The separator stays on, so a file name can be appended directly: "A:\SUB\X.RAR" gives "A:\SUB\",
// "A:X.RAR" gives "A:", and a bare name gives an empty string.
DosPath DirectoryPart(const DosPath& path) {
    std::size_t cut = path.find_last_of('\\');
    if (cut != std::string::npos)
        return path.substr(0, cut + 1);
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : DosPath();
}

}  // namespace

StagedArchive::~StagedArchive() {
    std::error_code ec;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ec);
}

bool StageArchive(RarRun& run) {
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kxrar.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return false;
    auto staged = std::make_unique<StagedArchive>();
    staged->dir = pattern;
    staged->file = staged->dir / "archive.rar";
    auto opened = run.dos.Open(run.plan.archive, OpenAccess::Read);
    if (!opened.ok()) {
        // An archive that does not exist yet is staged as a directory without archive.rar. On any
        // other error the destructor of `staged` removes the directory again.
        if (opened.error != DosFileNotFound)
            return false;
    } else {
        DosHandle handle(run.dos, opened.value);
        std::ofstream out(staged->file, std::ios::binary);
        std::vector<char> buffer(ChunkBytes);
        for (;;) {
            auto n = run.dos.Read(handle.Get(), buffer.data(), ChunkBytes);
            if (!n.ok())
                return false;
            if (n.value == 0)
                break;
            out.write(buffer.data(), n.value);
        }
        if (!out.flush())
            return false;
    }
    run.staged = std::move(staged);
    return true;
}

bool UnstageArchive(RarRun& run) {
    const DosPath& name = run.plan.archive;
    // In the archive's own directory, so that the final rename stays on one drive.
    DosPath temp = DirectoryPart(name) + "KXRAR$$$.TMP";
    run.dos.Delete(temp);
    auto created = run.dos.CreateNew(temp);
    if (!created.ok())
        return false;
    std::ifstream in(run.staged->file, std::ios::binary);
    std::vector<char> buffer(ChunkBytes);
    bool complete = true;
    {
        DosHandle handle(run.dos, created.value);
        while (complete && in) {
            in.read(buffer.data(), ChunkBytes);
            auto count = static_cast<uint32_t>(in.gcount());
            if (count == 0)
                break;
            auto n = run.dos.Write(handle.Get(), buffer.data(), count);
            complete = n.ok() && n.value == count;  // a short count: the disk is full
        }
        // Close stands left of the && so that it runs after a failed write too, and its own error
        // counts as an incomplete copy.
        complete = handle.Close() == DosOk && complete;
    }
    if (!complete) {
        run.dos.Delete(temp);
        return false;
    }
    // The old archive goes only once the new one is written and closed, but before the rename, as
    // a DOS rename does not replace an existing file.
    DosError gone = run.dos.Delete(name);
    if (gone != DosOk && gone != DosFileNotFound) {
        run.dos.Delete(temp);
        return false;
    }
    return run.dos.Rename(temp, name) == DosOk;
}

}  // namespace kx::rar
