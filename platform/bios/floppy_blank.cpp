// Blank formatted disk images for new disks and the default drive A:.
#include "platform/bios/floppy_blank.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace kx {
namespace {

void Put16(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<uint8_t> BlankImage(const FloppyGeometry& g) {
    std::vector<uint8_t> image(static_cast<std::size_t>(g.TotalSectors()) * 512, 0xF6);
    uint8_t* boot = image.data();
    std::memset(boot, 0, 512);
    const uint8_t jump[] = {0xEB, 0x3C, 0x90};
    std::memcpy(boot, jump, 3);
    std::memcpy(boot + 3, "KOLLIX  ", 8);
    Put16(image, 11, 512);
    boot[13] = static_cast<uint8_t>(g.sectorsPerCluster);
    Put16(image, 14, 1);
    boot[16] = 2;
    Put16(image, 17, static_cast<uint32_t>(g.rootEntries));
    Put16(image, 19, g.TotalSectors());
    boot[21] = g.media;
    Put16(image, 22, static_cast<uint32_t>(g.sectorsPerFat));
    Put16(image, 24, static_cast<uint32_t>(g.sectorsPerTrack));
    Put16(image, 26, static_cast<uint32_t>(g.heads));
    // Extended parameter block: drive 0, signature 29h, a serial number, no label.
    boot[38] = 0x29;
    uint32_t serial = static_cast<uint32_t>(time(nullptr));
    std::memcpy(boot + 39, &serial, 4);
    std::memcpy(boot + 43, "NO NAME    FAT12   ", 19);
    // Not a system disk: wait for a key, then let the BIOS try the next boot device.
    const uint8_t code[] = {0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x19};
    std::memcpy(boot + 62, code, sizeof code);
    boot[510] = 0x55;
    boot[511] = 0xAA;
    std::size_t fatBytes = static_cast<std::size_t>(g.sectorsPerFat) * 512;
    std::size_t rootBytes = static_cast<std::size_t>(g.rootEntries) * 32;
    uint8_t* fat = boot + 512;
    std::memset(fat, 0, 2 * fatBytes + ((rootBytes + 511) / 512) * 512);
    for (int copy = 0; copy < 2; ++copy) {
        uint8_t* f = fat + copy * fatBytes;
        f[0] = g.media;
        f[1] = 0xFF;
        f[2] = 0xFF;
    }
    return image;
}

bool WriteBlankImage(const HostPath& path, const FloppyGeometry& geometry) {
    std::vector<uint8_t> image = BlankImage(geometry);
    HostPath temp = path;
    temp += ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < image.size()) {
        ssize_t n = write(fd, image.data() + done, image.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    bool ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // Another process may have made the disk meanwhile; its disk stays.
    ok = ok && link(temp.c_str(), path.c_str()) == 0;
    unlink(temp.c_str());
    return ok || std::filesystem::exists(path);
}

}  // namespace kx
