// kx_finders_bench: SUCHPAK's work done on host files, without the PC's DOS: the same walk
// (hidden folders and files left out), the same recognition and packer tests, the same rule
// for what is reported. "host DIR" prints how many files of each kind it found, the figure
// SUCHPAK's lines are checked against and the time its DOS layer is measured against.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "archive/archive_kind.h"
#include "suchpak/suchpak.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "host") {
        std::fprintf(stderr, "usage: kx_finders_bench host DIR\n");
        return 2;
    }
    kx::HostArchiveFileSystem files;
    std::map<std::string, long> kinds;
    long reported = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(argv[2], ec); it != fs::end(it);
         it.increment(ec)) {
        bool hidden = it->path().filename().string().front() == '.';
        if (it->is_directory(ec)) {
            if (hidden)
                it.disable_recursion_pending();
            continue;
        }
        if (hidden || !it->is_regular_file(ec))
            continue;
        std::string name = it->path().string();
        kx::suchpak::Classified c = kx::suchpak::ClassifyFile(files, name);
        if (kx::suchpak::IsReported(c.DisplayCode, c.Packers)) {
            ++kinds[std::string(kx::DisplayName(c.DisplayCode))];
            ++reported;
        }
    }
    for (const auto& [name, count] : kinds) std::printf("%s %ld\n", name.c_str(), count);
    std::printf("reported %ld\n", reported);
    return 0;
}
