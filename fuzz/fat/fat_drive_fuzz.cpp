// Fuzzes the FAT12 driver with a hostile 360 KB disk: the input is the start of the image (boot
// sector, FAT, root directory, the first clusters), the rest is zero. Every run walks the tree,
// reads every file, and then writes: a new file, a directory, a rename, a delete. The driver
// must answer with DOS errors, end every walk by itself, and never let the image change size.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/bios/floppy_unit.h"
#include "platform/fat/fat_drive.h"

namespace {

constexpr std::size_t ImageBytes = 368640;

// mkdtemp's template, filled in; a plain array, so the exit handler can still read it after the
// program's static objects are gone.
char workDir[] = "/tmp/kx-fat-fuzz-XXXXXX";

const std::string& WorkDir() {
    static const std::string dir = [] {
        if (!mkdtemp(workDir))
            abort();
        // Each fork of the fuzzer has its own folder; it goes when that process ends.
        atexit([] { std::filesystem::remove_all(workDir); });
        return std::string(workDir);
    }();
    return dir;
}

void Check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "fat_drive_fuzz: %s\n", what);
        abort();
    }
}

// Reads a file through, a bounded number of bytes, and seeks about in it.
void ReadThrough(kx::Drive& drive, const kx::DrivePath& path, std::size_t& budget) {
    auto f = drive.Open(path, kx::OpenAccess::Read);
    if (!f.ok())
        return;
    std::vector<uint8_t> buf(4096);
    while (budget > 0) {
        auto n = f.value->Read(buf.data(), static_cast<uint32_t>(buf.size()));
        if (!n.ok() || n.value == 0)
            break;
        Check(n.value <= buf.size(), "read more than asked");
        budget -= std::min<std::size_t>(budget, n.value);
    }
    f.value->Seek(-100, kx::SeekOrigin::End);
    f.value->Read(buf.data(), 200);
    f.value->Close();
}

void Walk(kx::Drive& drive, kx::DrivePath dir, int depth, std::size_t& budget,
          std::size_t& entries) {
    auto list = drive.List(dir, "*.*", true);
    if (!list.ok())
        return;
    for (const kx::DirEntry& e : list.value) {
        if (++entries > 20000)
            return;
        kx::DrivePath path = dir;
        path.push_back(e.shortName);
        drive.Stat(path);
        if (e.attributes & kx::AttrDirectory) {
            // A directory loop is the disk's fault; a path as deep as DOS can name ends it.
            if (depth < 8)
                Walk(drive, path, depth + 1, budget, entries);
        } else {
            ReadThrough(drive, path, budget);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string image = WorkDir() + "/a.img";
    {
        std::vector<uint8_t> bytes(ImageBytes, 0);
        std::copy(data, data + std::min(size, ImageBytes), bytes.begin());
        FILE* f = fopen(image.c_str(), "wb");
        Check(f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "image write");
        fclose(f);
    }
    {
        auto unit = std::make_shared<kx::FloppyUnit>('A', 360, kx::HostPath(image), 360,
                                                     kx::FloppySettings{},
                                                     kx::HostPath(WorkDir() + "/state"));
        kx::FatDrive drive(unit);
        if (drive.CheckReady() == kx::DosOk) {
            drive.VolumeLabel();
            drive.FreeSpace();
            std::size_t budget = 4 << 20, entries = 0;
            Walk(drive, {}, 0, budget, entries);

            // Writing on a bad disk: each call may fail, none may corrupt beyond the image.
            auto list = drive.List({}, "*.*", true);
            kx::DrivePath sub;
            if (list.ok()) {
                for (const kx::DirEntry& e : list.value) {
                    if (e.attributes & kx::AttrDirectory) {
                        sub.push_back(e.shortName);
                        break;
                    }
                }
            }
            std::string payload(3000, 'x');
            for (const kx::DrivePath& dir : {kx::DrivePath{}, sub}) {
                auto f = drive.CreateLong(dir, "Ein langer Name.txt", 0,
                                          kx::CreateMode::Truncate);
                if (f.ok()) {
                    f.value->Write(payload.data(), static_cast<uint32_t>(payload.size()));
                    f.value->Close();
                }
                drive.MakeDirectory(dir, "NEU");
                if (list.ok() && !list.value.empty()) {
                    kx::DrivePath victim = dir;
                    victim.push_back(list.value.front().shortName);
                    drive.Rename(victim, dir, "UMBEN.NAM");
                }
                kx::DrivePath neu = dir;
                neu.push_back("NEU");
                drive.RemoveDirectory(neu);
                if (list.ok() && list.value.size() > 1 &&
                    !(list.value.back().attributes & kx::AttrDirectory)) {
                    kx::DrivePath victim = dir;
                    victim.push_back(list.value.back().shortName);
                    drive.Delete(victim);
                }
            }
            budget = 1 << 20;
            entries = 0;
            Walk(drive, {}, 0, budget, entries);
        }
    }
    struct stat st;
    Check(stat(image.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) == ImageBytes,
          "the image changed its size");
    return 0;
}
