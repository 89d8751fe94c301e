// Disk types, boot sector, FAT and system area of the disks SPW makes.
#include "spw/disk_format.h"

#include <cstring>

namespace kx::spw {
namespace {

// Builds what makes a floppy an empty DOS disk and writes it through the BIOS. One table, indexed
// by disk type, drives the boot sector's parameter block, the size of the FAT, the address fields
// for formatting and the layout of the system area. A FatBuffer starts empty, gathers bad clusters
// while the disk is verified and then goes to WriteSystemArea, so marking has to be finished
// before that call. TypeInfo gives null for an unknown type, and the builders dereference its
// result, so callers must check the type first.
constexpr DiskTypeInfo Types[4] = {
    {2, 9, 39, 2, 2, 7, 0xFD, 2, 1, 2, 112, 720, 80, 500},
    {2, 15, 79, 2, 7, 14, 0xF9, 1, 1, 2, 224, 2400, 84, 1500},
    {2, 9, 79, 2, 3, 7, 0xF9, 2, 1, 2, 112, 1440, 108, 1000},
    {2, 18, 79, 2, 9, 14, 0xF0, 1, 1, 2, 224, 2880, 108, 2000},
};

void Put16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

const DiskTypeInfo* TypeInfo(int type) {
    return type >= 1 && type <= 4 ? &Types[type - 1] : nullptr;
}

uint8_t CheckTypeAndDrive(int type, int drive) {
    if (!TypeInfo(type))
        return ErrType;
    if (drive != 0 && drive != 1)
        return ErrDrive;
    return 0;
}

std::array<uint8_t, 512> BootSectorFor(int type) {
    const DiskTypeInfo& t = *TypeInfo(type);
    std::array<uint8_t, 512> s = BootSectorTemplate;
    s[13] = static_cast<uint8_t>(t.sectorsPerCluster);
    Put16(&s[14], t.reservedSectors);
    s[16] = static_cast<uint8_t>(t.fats);
    Put16(&s[17], t.rootEntries);
    // Put16 stores the low byte first, as DOS expects: 2880 sectors (0x0B40) become 40 0B.
    Put16(&s[19], t.totalSectors);
    s[21] = t.media;
    Put16(&s[22], t.sectorsPerFat);
    Put16(&s[24], t.sectorsPerTrack);
    s[26] = static_cast<uint8_t>(t.heads);
    return s;
}

// The size of bytes_ comes from info_, so info_ has to stay declared before it in the class.
FatBuffer::FatBuffer(int type)
    : info_(*TypeInfo(type)), bytes_(static_cast<std::size_t>(info_.sectorsPerFat) * 512, 0) {
    bytes_[0] = info_.media;
    bytes_[1] = 0xFF;
    bytes_[2] = 0xFF;
}

uint16_t FatBuffer::Entry(uint16_t cluster) const {
    // Two 12-bit entries share three bytes. Cluster 2 starts at byte 3 and takes the low 12 bits
    // of the word there; cluster 3 starts at byte 4 and takes the high 12.
    std::size_t at = cluster * 3u / 2;
    uint16_t word = static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    return cluster & 1 ? word >> 4 : word & 0xFFF;
}

void FatBuffer::SetEntry(uint16_t cluster, uint16_t value) {
    std::size_t at = cluster * 3u / 2;
    uint16_t word = static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    // The four bits that belong to the neighbouring cluster are kept.
    word = cluster & 1 ? static_cast<uint16_t>((word & 0x000F) | value << 4)
                       : static_cast<uint16_t>((word & 0xF000) | (value & 0xFFF));
    bytes_[at] = static_cast<uint8_t>(word);
    bytes_[at + 1] = static_cast<uint8_t>(word >> 8);
}

void FatBuffer::MarkBadSector(int track, int head, int sector) {
    // Sectors count from 1, data clusters from 2. On a 360 KB disk track 1, head 0, sector 1 is 18
    // + 0 - 12 = 6, so cluster 6 / 2 + 2 = 5; sector 2 falls in the same cluster.
    int dataSector =
        (track * 2 + head) * info_.sectorsPerTrack + sector - 1 - info_.SystemAreaSectors();
    if (dataSector < 0)
        return;  // the system area: a verify failure there ends the format before this
    int cluster = dataSector / info_.sectorsPerCluster + 2;
    // Sectors past the last whole cluster belong to no cluster.
    if (static_cast<std::size_t>(cluster) * 3 / 2 + 1 >= bytes_.size() ||
        dataSector / info_.sectorsPerCluster >=
            (info_.totalSectors - info_.SystemAreaSectors()) / info_.sectorsPerCluster) {
        return;
    }
    // A second bad sector in a marked cluster must not raise the count again.
    if (Entry(static_cast<uint16_t>(cluster)) == 0xFF7)
        return;
    SetEntry(static_cast<uint16_t>(cluster), 0xFF7);
    badSectors_ = static_cast<uint16_t>(badSectors_ + info_.sectorsPerCluster);
}

void AdjustParameterTable(std::array<uint8_t, 11>& table, int type) {
    const DiskTypeInfo& t = *TypeInfo(type);
    table[4] = static_cast<uint8_t>(t.sectorsPerTrack);
    table[7] = t.formatGap;
}

std::vector<uint8_t> AddressFields(int type, int track, int head) {
    const DiskTypeInfo& t = *TypeInfo(type);
    std::vector<uint8_t> fields;
    for (int s = 1; s <= t.sectorsPerTrack; ++s) {
        fields.push_back(static_cast<uint8_t>(track));
        fields.push_back(static_cast<uint8_t>(head));
        fields.push_back(static_cast<uint8_t>(s));
        fields.push_back(t.sizeCode);
    }
    return fields;
}

uint8_t WriteSystemArea(DiskBios& bios, int type, int drive, const FatBuffer& fat) {
    const DiskTypeInfo& t = *TypeInfo(type);
    auto boot = BootSectorFor(type);
    // The zero fill already is the empty root directory; only the boot sector and the FAT copies
    // are laid over it.
    std::vector<uint8_t> area(static_cast<std::size_t>(t.SystemAreaSectors()) * 512, 0);
    std::memcpy(area.data(), boot.data(), 512);
    for (int copy = 0; copy < t.fats; ++copy) {
        std::memcpy(&area[512 + static_cast<std::size_t>(copy) * fat.Bytes().size()],
                    fat.Bytes().data(), fat.Bytes().size());
    }
    // The system area of every type lies on track 0: head 0 first, then head 1.
    int head = 0, sector = 1;
    // On a 1.44 MB disk n = 18 is the first sector of head 1. A failure ends the loop, with the
    // sectors before it already written.
    for (int n = 0; n < t.SystemAreaSectors(); ++n) {
        uint8_t status = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            status =
                bios.Write(drive, 0, head, sector, 1, &area[static_cast<std::size_t>(n) * 512]);
            if (status == 0)
                break;
            bios.Reset(drive);
        }
        if (status != 0) {
            // A protected or missing disk says so; anything else is a disk error.
            return status == BiosWriteProtected || status == BiosNotReady ? status : ErrDisk;
        }
        if (++sector > t.sectorsPerTrack) {
            sector = 1;
            ++head;
        }
    }
    return 0;
}

}  // namespace kx::spw
