// kx_archive_bench: the archive code of the suite timed from outside. "list ARCHIVE..." walks
// each archive with the entry-list operation, as KOLLIX does (ARJ.EXE and RAR.EXE started
// through the launcher); "classify LISTFILE" recognises every file named in the list, one host
// path a line ("classify-host" reads the host files directly); "walk FOLDER" goes through a
// folder tree with find first/next and recognises every file on the way, as SUCHPAK walks a
// drive ("walk-host": readdir and host paths). All print what they found, so a run can be
// checked against the peers.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "archive/listing.h"
#include "launch/launcher.h"
#include "platform/pc/virtual_pc.h"

namespace kx {
namespace {

// The host arguments as they stand: a DOS command tail would cut long paths at 127.
std::vector<std::string> Arguments;

DosPath DosNameOf(Dos& dos, const std::string& hostPath) {
    auto dosName = dos.HostToDos(std::filesystem::absolute(hostPath));
    return dosName.ok() ? dosName.value : std::string();
}

int List(VirtualPc& pc, const std::vector<std::string>& archives) {
    Dos& dos = pc.GetDos();
    LaunchContext launch(pc);
    DosArchiveFileSystem files(dos);
    ArchiveReader reader(files);
    reader.Options.DeepScan = true;
    reader.Options.AnyExtension = true;
    reader.Zone = ZoneFromVariable(pc.Environment().Get("XX"));
    ListingSetup setup;
    setup.DosApi = &dos;
    // The program folder of the build, where ARJ.EXE and RAR.EXE stand.
    const char* programs = std::getenv("KX_BENCH_PROGRAMS");
    setup.ProgramDir = programs ? DosNameOf(dos, programs) : std::string();
    setup.Variable = [&pc](std::string_view name) { return pc.Environment().Get(name); };
    setup.Run = [&launch](std::string_view line) {
        RunProgram(launch, line, true, 519);
        return static_cast<int>(launch.LaunchError);
    };
    Listing listing(reader, setup);
    int failures = 0;
    for (const std::string& archive : archives) {
        DosPath name = DosNameOf(dos, archive);
        if (name.empty() || !OpenListing(listing, name)) {
            std::printf("%s: not listable\n", archive.c_str());
            ++failures;
            continue;
        }
        bool viaProgram = listing.ListViaArj || listing.ListViaRar;
        long entries = 0;
        ArchiveEntry e;
        while (NextListingEntry(listing, e)) ++entries;
        CloseListing(listing);
        std::printf("%s: %ld entries, %lld bytes unpacked%s\n", archive.c_str(), entries,
                    static_cast<long long>(reader.TotalOrig), viaProgram ? " (through the list program)" : "");
    }
    return failures == 0 ? 0 : 1;
}

// Through the PC's DOS, as SUCHPAK reads its files, or straight from the host files, which
// times the recogniser alone.
int Classify(VirtualPc& pc, const std::string& listFile, bool throughDos) {
    Dos& dos = pc.GetDos();
    DosArchiveFileSystem dosFiles(dos);
    HostArchiveFileSystem hostFiles;
    std::ifstream in(listFile);
    std::map<std::string, long> kinds;
    long total = 0;
    for (std::string line; std::getline(in, line);) {
        ArchiveKind kind = throughDos ? RecogniseArchiveKind(dosFiles, DosNameOf(dos, line))
                                      : RecogniseArchiveKind(hostFiles, line);
        std::string kindName(KindName(kind));
        ++kinds[kindName.empty() ? "-" : kindName];
        ++total;
    }
    for (const auto& [name, count] : kinds) std::printf("%-12s %ld\n", name.c_str(), count);
    std::printf("%ld files\n", total);
    return 0;
}

void Count(std::map<std::string, long>& kinds, ArchiveKind kind) {
    std::string kindName(KindName(kind));
    ++kinds[kindName.empty() ? "-" : kindName];
}

// Walks a DOS folder with find first/next and recognises every file found, as SUCHPAK goes
// through a drive.
void WalkDos(Dos& dos, DosArchiveFileSystem& files, const DosPath& dir,
             std::map<std::string, long>& kinds) {
    FindData fd;
    std::vector<DosPath> subdirs;
    for (DosError e = dos.FindFirst(dir + "*.*", AttrDirectory, fd); e == DosOk;
         e = dos.FindNext(fd)) {
        if (fd.attributes & AttrDirectory) {
            if (fd.name != "." && fd.name != "..")
                subdirs.push_back(dir + fd.name + "\\");
            continue;
        }
        Count(kinds, RecogniseArchiveKind(files, dir + fd.name));
    }
    for (const DosPath& sub : subdirs) WalkDos(dos, files, sub, kinds);
}

// The same walk on host files: readdir, and recognition by host path.
void WalkHost(HostArchiveFileSystem& files, const std::string& dir,
              std::map<std::string, long>& kinds) {
    std::vector<std::string> subdirs;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_directory()) {
            subdirs.push_back(entry.path().string());
            continue;
        }
        Count(kinds, RecogniseArchiveKind(files, entry.path().string()));
    }
    for (const std::string& sub : subdirs) WalkHost(files, sub, kinds);
}

int Walk(VirtualPc& pc, const std::string& dir, bool throughDos) {
    std::map<std::string, long> kinds;
    if (throughDos) {
        Dos& dos = pc.GetDos();
        DosArchiveFileSystem files(dos);
        DosPath root = DosNameOf(dos, dir);
        if (root.empty()) {
            std::printf("%s: no DOS name\n", dir.c_str());
            return 1;
        }
        WalkDos(dos, files, root + "\\", kinds);
    } else {
        HostArchiveFileSystem files;
        WalkHost(files, dir, kinds);
    }
    long total = 0;
    for (const auto& [name, count] : kinds) {
        std::printf("%-12s %ld\n", name.c_str(), count);
        total += count;
    }
    std::printf("%ld files\n", total);
    return 0;
}

int BenchMain(VirtualPc& pc) {
    const std::vector<std::string>& words = Arguments;
    if (words.size() >= 2 && words[0] == "list")
        return List(pc, std::vector<std::string>(words.begin() + 1, words.end()));
    if (words.size() == 2 && (words[0] == "classify" || words[0] == "classify-host"))
        return Classify(pc, words[1], words[0] == "classify");
    if (words.size() == 2 && (words[0] == "walk" || words[0] == "walk-host"))
        return Walk(pc, words[1], words[0] == "walk");
    std::fprintf(stderr,
                 "usage: kx_archive_bench list ARCHIVE... | classify[-host] LISTFILE | "
                 "walk[-host] FOLDER\n");
    return 2;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
    kx::Arguments.assign(argv + 1, argv + argc);
    return kx::RunDosProgram(argc, argv, "kx_archive_bench", kx::BenchMain);
}
