// Byte-level builders of the synthetic archives, following the formats' header layouts.
#include "tests/archive/fixture_builder.h"

#include <filesystem>
#include <fstream>

namespace kx::fixtures {

// Builds small archives of several formats as byte images in memory and can write a sample set to
// disk. The builders append fields through ByteWriter, which stores numbers low byte first and
// returns itself so that calls chain. A size that must precede the bytes it counts is found by
// filling a second writer first, while ZOO's offsets are written as zero and patched later. Member
// data goes in verbatim whatever method the header names, and the checksum fields stay zero, so
// the images suit header listing rather than unpacking.
ByteWriter& ByteWriter::U8(uint32_t v) {
    b_.push_back(static_cast<uint8_t>(v));
    return *this;
}
// U8 keeps just the low eight bits, so no masking is needed here: 0x1234 becomes 34 12, and bits
// above the sixteenth are dropped silently.
ByteWriter& ByteWriter::U16(uint32_t v) {
    return U8(v).U8(v >> 8);
}
ByteWriter& ByteWriter::U32(uint32_t v) {
    return U16(v).U16(v >> 16);
}
ByteWriter& ByteWriter::Text(std::string_view s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
}
// Writes exactly n bytes: a shorter text is filled up with pad, a longer one is cut. A text of n
// or more characters therefore leaves no terminator.
ByteWriter& ByteWriter::Field(std::string_view s, size_t n, char pad) {
    for (size_t i = 0; i < n; ++i) U8(static_cast<uint8_t>(i < s.size() ? s[i] : pad));
    return *this;
}
ByteWriter& ByteWriter::Zeros(size_t n) {
    b_.insert(b_.end(), n, 0);
    return *this;
}
ByteWriter& ByteWriter::Append(const Bytes& more) {
    b_.insert(b_.end(), more.begin(), more.end());
    return *this;
}
// Overwrites bytes that are already written and never extends the buffer, so at + 1 must lie below
// size().
void ByteWriter::PatchU16(size_t at, uint32_t v) {
    b_[at] = static_cast<uint8_t>(v);
    b_[at + 1] = static_cast<uint8_t>(v >> 8);
}
void ByteWriter::PatchU32(size_t at, uint32_t v) {
    PatchU16(at, v);
    PatchU16(at + 2, v >> 16);
}

namespace {

// A negative origSize means "take the data length". Zero counts as a real size, and a value below
// the data length makes an entry that grew when packed.
uint32_t OrigOf(const Member& m) {
    return m.origSize >= 0 ? static_cast<uint32_t>(m.origSize)
                           : static_cast<uint32_t>(m.data.size());
}

}  // namespace

Bytes MakeArc(const std::vector<Member>& members, const std::vector<uint8_t>& methods,
              const std::vector<PakRecord>& pakRecords) {
    ByteWriter w;
    for (size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        // Members beyond the end of the methods list get method 2.
        uint8_t method = i < methods.size() ? methods[i] : 2;
        w.U8(0x1A).U8(method).Field(m.name, 13).U32(static_cast<uint32_t>(m.data.size()));
        w.U16(m.dosDate).U16(m.dosTime).U16(0);
        // Method 1 headers end before the original size, so they take 25 bytes where the others
        // take 29. Writing the field anyway would shift the data by four bytes.
        if (method != 1)
            w.U32(OrigOf(m));
        w.Text(m.data);
    }
    // Method 0 closes the member list. The PAK records come after this mark, with their own
    // closing record of kind 0, which is written only if there are records.
    w.U8(0x1A).U8(0);
    if (!pakRecords.empty()) {
        for (const PakRecord& rec : pakRecords) {
            w.U8(0xFE).U8(rec.kind).U16(rec.number).U32(static_cast<uint32_t>(rec.text.size()));
            w.Text(rec.text);
        }
        w.U8(0xFE).U8(0).U16(0).U32(0);
    }
    return w.bytes();
}

Bytes MakeZoo(const std::vector<ZooMember>& members) {
    ByteWriter w;
    constexpr uint32_t HeaderBytes = 34;
    // The 20 text bytes, three 32-bit values and two version bytes make up the 34 of HeaderBytes,
    // so the first entry starts right behind the header. The third value is the negated offset,
    // 0xFFFFFFDE.
    w.Field("ZOO 2.10 Archive.\x1A", 20).U32(0xFDC4A7DC).U32(HeaderBytes);
    w.U32(static_cast<uint32_t>(-static_cast<int32_t>(HeaderBytes))).U8(2).U8(0);
    // Holds each commented entry's position and a pointer into the caller's members, which outlive
    // this call.
    std::vector<std::pair<size_t, const std::string*>> comments;
    for (const ZooMember& zm : members) {
        const Member& m = zm.file;
        size_t entryAt = w.size();
        ByteWriter var;
        // The length includes the closing zero, so "readme.text" gives 12. A length of 0 means no
        // name, and then no terminator is written either.
        uint8_t nameLength = zm.longName.empty() ? 0 : static_cast<uint8_t>(zm.longName.size() + 1);
        uint8_t dirLength =
            zm.directory.empty() ? 0 : static_cast<uint8_t>(zm.directory.size() + 1);
        var.U8(nameLength).U8(dirLength);
        if (nameLength)
            var.Text(zm.longName).U8(0);
        if (dirLength)
            var.Text(zm.directory).U8(0);
        var.U16(zm.systemId).U8(0).U8(0).U8(0).U8(0).U16(1);
        w.U32(0xFDC4A7DC).U8(2).U8(zm.method).U32(0).U32(0);  // next and data patched below
        w.U16(m.dosDate).U16(m.dosTime).U16(0).U32(OrigOf(m)).U32(
            static_cast<uint32_t>(m.data.size()));
        w.U8(2)
            .U8(1)
            .U8(zm.deleted ? 1 : 0)
            .U8(0)
            .U32(0)
            .U16(static_cast<uint32_t>(zm.comment.size()));
        w.Field(m.name, 13).U16(static_cast<uint32_t>(var.size())).U8(127).U16(0);
        w.Append(var.bytes());
        if (!zm.comment.empty())
            comments.emplace_back(entryAt, &zm.comment);
        // Tag, type and method fill the first six bytes of an entry, so the next offset sits at +6
        // and the data offset at +10. The data offset must be taken before the data is appended,
        // the next offset after it.
        w.PatchU32(entryAt + 10, static_cast<uint32_t>(w.size()));
        w.Text(m.data);
        w.PatchU32(entryAt + 6, static_cast<uint32_t>(w.size()));
    }
    // The closing null entry: next 0.
    w.U32(0xFDC4A7DC).U8(2).Zeros(51);
    // Comments follow the closing entry, outside the chain of next offsets. Their position is
    // known only now and goes to +32 of the entry; entries without a comment keep 0 there.
    for (const auto& [entryAt, text] : comments) {
        w.PatchU32(entryAt + 32, static_cast<uint32_t>(w.size()));
        w.Text(*text);
    }
    return w.bytes();
}

Bytes MakeLzh(const std::vector<LzhMember>& members) {
    ByteWriter w;
    for (const LzhMember& lm : members) {
        const Member& m = lm.file;
        uint32_t packed = static_cast<uint32_t>(m.data.size());
        if (lm.level == 2) {
            ByteWriter ext;
            // Each record is preceded by its size, which counts the type byte, the content and the
            // next size field: content plus 3. This first record's size, 5, stands in the fixed
            // part below, and a size of 0 ends the chain.
            ext.U8(0x00).U16(0).U16(3 + static_cast<uint32_t>(m.name.size()));  // CRC record
            ext.U8(0x01).Text(m.name);
            if (!lm.directory.empty()) {
                std::string dir = lm.directory;
                for (char& c : dir) {
                    // Level 2 directory records separate path parts with FF instead of a
                    // backslash.
                    if (c == '\\')
                        c = '\xFF';
                }
                ext.U16(3 + static_cast<uint32_t>(dir.size())).U8(0x02).Text(dir);
            }
            ext.U16(0);
            uint32_t total = 24 + 2 + static_cast<uint32_t>(ext.size());
            w.U16(total).Field(lm.method, 5).U32(packed).U32(OrigOf(m)).U32(lm.unixTime);
            w.U8(0x20).U8(2).U16(0).U8('U').U16(5).Append(ext.bytes());
        } else {
            // Levels 0 and 1 carry the directory in front of the name in a single field. Its
            // length and the header size are one byte each, so the path must stay short enough for
            // both to fit.
            std::string name = lm.directory + m.name;
            ByteWriter rest;
            rest.Field(lm.method, 5).U32(packed).U32(OrigOf(m)).U16(m.dosTime).U16(m.dosDate);
            rest.U8(lm.attr)
                .U8(static_cast<uint32_t>(lm.level))
                .U8(static_cast<uint32_t>(name.size()));
            rest.Text(name).U16(0);
            if (lm.level == 1)
                rest.U8('M').U16(0);  // OS id, no extended headers
            // The size leaves out itself and the checksum byte after it, unlike the level 2 total.
            w.U8(static_cast<uint32_t>(rest.size())).U8(0).Append(rest.bytes());
        }
        w.Text(m.data);
    }
    w.U8(0);
    return w.bytes();
}

Bytes MakeArj(const std::vector<ArjMember>& members, std::string_view archiveName,
              std::string_view archiveComment, uint32_t mainPacked, uint32_t mainOrig) {
    ByteWriter w;
    auto header = [&w](uint8_t flags, uint8_t method, uint8_t type, uint8_t host, uint32_t stamp,
                       uint32_t packed, uint32_t orig, std::string_view name,
                       std::string_view comment) {
        ByteWriter basic;
        // The leading 30 is the length of the fixed fields, from this byte up to the last 16-bit
        // zero on the next line.
        basic.U8(30).U8(11).U8(1).U8(host).U8(flags).U8(method).U8(type).U8(0);
        basic.U32(stamp).U32(packed).U32(orig).U32(0).U16(0).U16(0x20).U16(0);
        if (flags & 0x04)
            basic.U32(0);
        basic.Text(name).U8(0).Text(comment).U8(0);
        // The announced size covers only the basic header, not the checksum or the zero for "no
        // extended header" that follow.
        w.U8(0x60).U8(0xEA).U16(static_cast<uint32_t>(basic.size())).Append(basic.bytes());
        w.U32(0).U16(0);
    };
    header(0, 0, 2, 0, 0x5A216000, mainPacked, mainOrig, archiveName, archiveComment);
    for (const ArjMember& am : members) {
        const Member& m = am.file;
        header(am.flags, am.method, am.fileType, am.hostOs, m.dosDate << 16 | m.dosTime,
               static_cast<uint32_t>(m.data.size()), OrigOf(m), m.name, am.comment);
        w.Text(m.data);
    }
    // A header size of zero ends the archive.
    w.U8(0x60).U8(0xEA).U16(0);
    return w.bytes();
}

Bytes MakeHyp(const std::vector<HypMember>& members) {
    ByteWriter w;
    for (const HypMember& hm : members) {
        const Member& m = hm.file;
        // The format gets no end mark here; the image simply stops after the last member's data.
        w.U8(0x1A).Text(hm.packed ? "HP" : "ST").U8(0x25).U32(static_cast<uint32_t>(m.data.size()));
        w.U32(OrigOf(m)).U32(m.dosDate << 16 | m.dosTime).U32(0).U8(hm.attr);
        w.U8(static_cast<uint32_t>(m.name.size())).Text(m.name).Text(m.data);
    }
    return w.bytes();
}

Bytes MakeDwc(const std::vector<DwcMember>& members, size_t trailingBytes, uint32_t countOverride) {
    ByteWriter w;
    // All data comes first, then the directory in the same order, then the trailer, so the layout
    // is found from the end of the file.
    for (const DwcMember& dm : members) w.Text(dm.file.data);
    for (const DwcMember& dm : members) {
        const Member& m = dm.file;
        w.Field(m.name, 13)
            .U32(OrigOf(m))
            .U32(dm.unixTime)
            .U32(static_cast<uint32_t>(m.data.size()));
        w.U32(0).U8(dm.flags).U32(0);
    }
    uint32_t count =
        countOverride != 0xFFFFFFFF ? countOverride : static_cast<uint32_t>(members.size());
    // 27 is the length of this trailer and 34 that of one directory entry; both must change with
    // the fields written. Trailing bytes move the "DWC" mark away from the end of the file.
    w.U16(27).U8(34).Zeros(17).U32(count).Text("DWC");
    w.Zeros(trailingBytes);
    return w.bytes();
}

Bytes MakeMd(const std::vector<MdMember>& members) {
    ByteWriter w;
    for (const MdMember& mm : members) {
        const Member& m = mm.file;
        size_t at = w.size();
        // The fields from here through the 67-byte directory add up to the announced 122. The
        // length bytes come from the uncut strings, so a name must fit in 12 bytes and a directory
        // in 67.
        w.Text("MDmd").U16(0).U16(122).Zeros(16).U8(mm.method).U32(OrigOf(m));
        w.U32(static_cast<uint32_t>(m.data.size())).U8(mm.attr).U8(0).U16(m.dosTime).U16(m.dosDate);
        w.U16(0).U8(static_cast<uint32_t>(m.name.size())).Field(m.name, 12);
        w.U8(static_cast<uint32_t>(mm.directory.size())).Field(mm.directory, 67);
        while (w.size() < at + 122) w.U8(0);
        w.Text(m.data);
    }
    return w.bytes();
}

Bytes MakeLbr(const std::vector<LbrMember>& members, uint16_t directorySectors) {
    size_t slots = size_t{directorySectors} * 4;
    ByteWriter dir;
    // The first slot describes the directory itself. With four 32-byte slots to a sector, two
    // sectors leave room for seven members; more would overrun the space that the data sector
    // numbers assume.
    dir.U8(0).Field("", 8, ' ').Field("", 3, ' ').U16(0).U16(directorySectors).U16(0);
    dir.U16(0).U16(0).U16(0).U16(0).U8(0).Zeros(5);
    ByteWriter data;
    uint32_t sector = directorySectors;
    for (const LbrMember& lm : members) {
        // Rounds up to whole 128-byte sectors: 300 bytes take 3 sectors with 84 bytes of padding.
        // An empty member takes none, so the next one gets the same start sector.
        uint16_t sectors = static_cast<uint16_t>((lm.data.size() + 127) / 128);
        uint8_t pad = static_cast<uint8_t>(sectors * 128 - lm.data.size());
        dir.U8(lm.deleted ? 0xFE : 0).Field(lm.name8, 8, ' ').Field(lm.ext3, 3, ' ');
        dir.U16(sector).U16(sectors).U16(0).U16(lm.createDate).U16(lm.changeDate);
        dir.U16(lm.createTime).U16(lm.changeTime).U8(pad).Zeros(5);
        data.Text(lm.data).Zeros(pad);
        sector += sectors;
    }
    // Unused slots are free (status FF).
    while (dir.size() < slots * 32) dir.U8(0xFF).Field("", 31, ' ');
    return ByteWriter().Append(dir.bytes()).Append(data.bytes()).bytes();
}

Bytes MakeMzStub(uint32_t imageBytes) {
    ByteWriter w;
    // Pages are rounded up and the remainder gives the bytes used in the last one: 1000 gives 2
    // pages and 488, while 512 gives 1 page and 0.
    uint32_t pages = (imageBytes + 511) / 512;
    w.Text("MZ").U16(imageBytes % 512).U16(pages);
    while (w.size() < imageBytes) w.U8(0x90);
    return w.bytes();
}

std::vector<std::string> WriteAllFixtures(const std::string& dir) {
    std::filesystem::create_directories(dir);
    Member a{"README.TXT", "read me first\r\n"};
    Member b{"DATA.BIN", std::string(300, 'D')};
    std::vector<std::pair<std::string, Bytes>> all = {
        {"T.ARC", MakeArc({a, b}, {2, 1})},
        {"T.PAK", MakeArc({a}, {11}, {{1, 0, "archive comment"}, {2, 0, "PATH\\"}, {3, 0, "sig"}})},
        {"T.ZOO", MakeZoo({{a, "readme.text", "src/lib", 0, false, "a comment", 0},
                           {b, "", "", 1, false, "", 0}})},
        {"T.LZH",
         MakeLzh({{a, "-lh0-", 0, "DIR\\SUB\\"}, {b, "-lh5-", 1, ""}, {a, "-lh6-", 2, "DOCS\\"}})},
        {"T.ARJ", MakeArj({{a, 0, 0, 0, 0, "note"}, {b, 0x01, 1, 0, 0, ""}})},
        {"T.HYP", MakeHyp({{a, false, 0x20}, {b, true, 0}})},
        {"T.DWC", MakeDwc({{a}, {b, 1735732800, 0x40}})},
        {"T.MD", MakeMd({{a, "DOCS", 0, 0x20}, {b, "", 1, 0}})},
        {"T.LBR", MakeLbr({{"README", "TXT", a.data, 731, 0, 0x6000, 0},
                           {"", "", "", 0, 0, 0, 0, true},
                           {"DATA", "BIN", b.data, 761, 762, 0x6000, 0x6020}},
                          2)},
    };
    std::vector<std::string> names;
    for (const auto& [name, bytes] : all) {
        // Binary mode keeps line feeds in the images from being expanded on Windows. A file of the
        // same name is replaced.
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        names.push_back(name);
    }
    return names;
}

}  // namespace kx::fixtures
