// The l listing read back the way the front end reads RAR's list output, step by step.
#include "outside/rar/rar_list.h"

#include <gtest/gtest.h>

#include "outside/rar/rar_dostime.h"
#include "platform/text/cp437.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar {
namespace {

using test::DosTime;

// What the front end's RAR list reader takes from one line.
struct Parsed {
    // In CP437, one byte per character, and at most 12 of them.
    std::string name;
    uint64_t orig = 0;
    uint64_t packed = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    int attr = 0;
    // 210 plus the digit in the method column, so '3' gives 213. It stays 0 if no digit from 0 to
    // 5 stands there, which is how a shifted column shows up.
    int method = 0;
    bool encrypted = false;
};

uint64_t WholeNumber(const std::string& s) {
    // Text that is not purely digits gives 0 instead of an exception from stoull, so a slipped
    // column fails as a wrong size in the comparison.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoull(s);
}

int TwoDigits(const std::string& s, std::size_t at, int fallback) {
    // The cast is needed because CP437 bytes above 7Fh may be negative as char, and isdigit is
    // undefined for such values.
    if (s.size() < at + 2 || !isdigit(static_cast<uint8_t>(s[at])) ||
        !isdigit(static_cast<uint8_t>(s[at + 1]))) {
        return fallback;
    }
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// Takes the text up to the next blank, drops it and the blank, then leading blanks.
std::string TakeWord(std::string& l, bool dropLeadingBlanks = true) {
    // The line is passed by reference and used up from the front, so the order of the calls in
    // ParseRarLine is the order of the columns.
    std::size_t blank = l.find(' ');
    std::string word = l.substr(0, blank);
    l.erase(0, blank == std::string::npos ? l.size() : blank + 1);
    if (dropLeadingBlanks)
        l.erase(
            0, l.find_first_not_of(' ') == std::string::npos ? l.size() : l.find_first_not_of(' '));
    return word;
}

void Drop(std::string& l, std::size_t n) {
    // Dropping more than is left just empties the line. The later fields of a short line then get
    // their fallbacks.
    l.erase(0, std::min(n, l.size()));
}

Parsed ParseRarLine(std::string l) {
    Parsed p;
    // 1. "*" marks an encrypted entry; the first character goes either way.
    p.encrypted = !l.empty() && l[0] == '*';
    Drop(l, 1);
    // 2. Name (cut to 12), unpacked size, packed size, each up to its blank.
    p.name = TakeWord(l).substr(0, 12);
    p.orig = WholeNumber(TakeWord(l));
    // 3. The packed field, its blank and the next 7 characters.
    p.packed = WholeNumber(TakeWord(l, false));
    // These characters are counted and not looked at. That is why the packed size above was taken
    // without dropping the blanks behind it: removing them would shift the count and the date with
    // it.
    Drop(l, 7);
    // 4. Day, month, year, hour, minute: two digits each, three characters dropped.
    p.day = TwoDigits(l, 0, 1);
    Drop(l, 3);
    p.month = TwoDigits(l, 0, 1);
    Drop(l, 3);
    // The fallback -1 tells a missing year from "00": no digits read as 1980, "00" as 1900, and
    // "24" as 1924.
    int yy = TwoDigits(l, 0, -1);
    p.year = yy < 0 ? 1980 : 1900 + yy;
    Drop(l, 3);
    p.hour = TwoDigits(l, 0, 0);
    Drop(l, 3);
    p.minute = TwoDigits(l, 0, 0);
    Drop(l, 3);
    // 6. Six characters of attributes; a blank sixth means the column is five wide.
    std::string a = l.substr(0, 6);
    a.resize(6, ' ');
    // The attributes were only copied, so this count starts at their column. 5 + 12 or 6 + 12
    // characters both lead to the method digit.
    Drop(l, a[5] == ' ' ? 17 : 18);
    // Each letter has a fixed place, so only its position and the letter together count. The first
    // place, D for a directory, is not turned into an attribute bit.
    if (a[4] == 'A')
        p.attr += 32;
    if (a[3] == 'S')
        p.attr += 4;
    if (a[2] == 'H')
        p.attr += 2;
    if (a[1] == 'R')
        p.attr += 1;
    // 7. The method digit.
    p.method = !l.empty() && l[0] >= '0' && l[0] <= '5' ? 210 + (l[0] - '0') : 0;
    return p;
}

// The listing as the front end walks it: heading, separator, entries up to the rule.
std::vector<Parsed> ReadListing(const std::vector<std::string>& utf8Lines) {
    std::vector<std::string> lines;
    // The reader counts bytes. In UTF-8 an umlaut takes two and would shift the columns after it;
    // in CP437 it takes one.
    for (const auto& l : utf8Lines) lines.push_back(Utf8ToCp437(l));
    std::vector<Parsed> out;
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind(" Name", 0) != 0) ++i;
    // A listing without a heading reads as empty, and the size check in the calling test then
    // reports it.
    if (i >= lines.size())
        return out;
    i += 2;
    for (; i < lines.size(); ++i) {
        if (lines[i].rfind("------------", 0) == 0)
            return out;
        out.push_back(ParseRarLine(lines[i]));
    }
    // Running out of lines is a failure in itself, because a reader that waits for the rule would
    // take the totals for an entry.
    ADD_FAILURE() << "no closing rule";
    return out;
}

TEST(RarList, EveryColumnReadsBackThroughTheFrontEndsParser) {
    struct Case {
        ListEntry entry;
        int year;  // what the two-digit year field reads as (1900 + YY)
    };
    auto make = [](const char* name, uint64_t unp, uint64_t pack, uint32_t time, uint32_t attr,
                   uint8_t method, bool encrypted) {
        ListEntry e;
        e.name = name;
        e.unpSize = unp;
        e.packSize = pack;
        e.dosTime = time;
        e.dosAttr = attr;
        e.method = method;
        e.encrypted = encrypted;
        e.crc = 0xB739E0D5;
        return e;
    };
    const Case cases[] = {
        {make("README.TXT", 12345, 6789, DosTime(1995, 3, 5, 14, 7, 30), 0x20, 0x30, false), 1995},
        {make("SECRET.DOC", 100, 112, DosTime(1999, 12, 31, 23, 59, 58), 0x23, 0x33, true), 1999},
        {make("A", 0, 0, DosTime(1980, 1, 1, 0, 0, 0), 0x00, 0x31, false), 1980},
        {make("SYS.COM", 5, 5, DosTime(1991, 7, 9, 8, 5, 0), 0x27, 0x32, false), 1991},
        {make("BIG.DAT", 6000000000ull, 5999999999ull, DosTime(1996, 2, 29, 12, 0, 0), 0x20, 0x34,
              false),
         1996},
        {make("ÄÖÜ.TXT", 1, 1, DosTime(1994, 12, 24, 13, 5, 0), 0x01, 0x35, true), 1994},
        {make("LangerName-mit-mehr-als-12.text", 77, 70, DosTime(1993, 6, 1, 9, 30, 0), 0x22, 0x30,
              false),
         1993},
        // Years from 2000 on show two digits; the front end's reader adds 1900.
        {make("Y2K.TXT", 9, 9, DosTime(2024, 11, 2, 10, 11, 12), 0x20, 0x30, false), 1924},
        {make("DIR", 0, 0, DosTime(1995, 3, 5, 14, 7, 30), 0x10, 0x30, false), 1995},
    };
    std::vector<ListEntry> entries;
    for (const Case& c : cases) entries.push_back(c.entry);
    std::vector<std::string> lines = FormatList(entries, ListStyle::Brief);
    std::vector<Parsed> parsed = ReadListing(lines);
    ASSERT_EQ(parsed.size(), entries.size());
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const ListEntry& e = cases[i].entry;
        const Parsed& p = parsed[i];
        DosDateTime t = UnpackDosTime(e.dosTime);
        // The cut comes after the conversion, so it counts characters:
        // LangerName-mit-mehr-als-12.text is expected as "LangerName-m".
        std::string cp437Name = Utf8ToCp437(e.name).substr(0, 12);
        EXPECT_EQ(p.name, cp437Name) << lines[2 + i];
        EXPECT_EQ(p.orig, e.unpSize) << e.name;
        EXPECT_EQ(p.packed, e.packSize) << e.name;
        EXPECT_EQ(p.day, t.day) << e.name;
        EXPECT_EQ(p.month, t.month) << e.name;
        EXPECT_EQ(p.year, cases[i].year) << e.name;
        EXPECT_EQ(p.hour, t.hour) << e.name;
        EXPECT_EQ(p.minute, t.minute) << e.name;
        // 27h keeps archive, system, hidden and read-only. The directory bit 10h falls out, so DIR
        // is expected to read as 0.
        EXPECT_EQ(p.attr, static_cast<int>(e.dosAttr & 0x27)) << e.name;
        EXPECT_EQ(p.method, 210 + (e.method - 0x30)) << e.name;
        EXPECT_EQ(p.encrypted, e.encrypted) << e.name;
    }
    // Nine entries, then the rule and the totals line.
    ASSERT_EQ(lines.size(), 2 + entries.size() + 2);
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 12), std::string(12, '-'));
    EXPECT_NE(lines.back().find("    9"), std::string::npos) << lines.back();
    // The sum is 6000012537, more than 32 bits hold, so this also checks that the totals line does
    // not wrap.
    uint64_t total = 0;
    for (const ListEntry& e : entries) total += e.unpSize;
    EXPECT_NE(lines.back().find(std::to_string(total)), std::string::npos) << lines.back();
    // Lines fit an 80-column screen, except where a long name or a ten-digit packed size
    // pushes the rest of the line to the right.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Entries start after two heading lines: 4 is BIG.DAT with its ten-digit sizes and 6 is
        // the long name.
        if (i == 2 + 4 || i == 2 + 6)
            continue;
        EXPECT_LE(Utf8ToCp437(lines[i]).size(), 79u) << lines[i];
    }
}

TEST(RarList, ControlCharactersInNamesNeverBreakTheListing) {
    ArchiveOptions options;
    // The names go through a real archive, so the line break has to survive encoding and decoding
    // before the listing replaces it.
    Bytes archive = test::BuildArchive(
        {{"C\nEVIL.COM", test::ToBytes("x"), false, DosTime(1995, 3, 5, 14, 7, 30), 0x20, {}},
         {"Z.TXT", test::ToBytes("after"), false, DosTime(1995, 3, 5, 14, 7, 30), 0x20, {}}},
        options);
    MemorySource source(archive);
    ArchiveReader reader(source);
    ASSERT_EQ(reader.Open(), RarStatus::Ok);
    std::vector<ListEntry> brief;
    for (const auto& item : reader.Info().items) brief.push_back(MakeListEntry(item, ListStyle::Brief));
    std::vector<Parsed> parsed = ReadListing(FormatList(brief, ListStyle::Brief));
    // A raw line break would split the first entry into two lines, and the reader would count
    // three entries.
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].name, "C?EVIL.COM");
    EXPECT_EQ(parsed[1].name, "Z.TXT");
}

TEST(RarList, ArchiveItemsListUnderTheirOwnNamesAndVerboseShowsPaths) {
    ArchiveOptions options;
    Bytes archive = test::BuildArchive(
        {{"DOCS", {}, true, DosTime(1995, 3, 5, 14, 7, 30), 0, {}},
         {"DOCS\\READ.ME", test::ToBytes("hello"), false, DosTime(1995, 3, 5, 14, 7, 30), 0x21,
          test::ToBytes("Zeile eins\r\nZeile zwei")}},
        options);
    MemorySource source(archive);
    ArchiveReader reader(source);
    ASSERT_EQ(reader.Open(), RarStatus::Ok);
    std::vector<ListEntry> brief, verbose;
    // The same item gives two entries: the brief style keeps only the last part of the path, the
    // verbose style keeps the whole.
    for (const auto& item : reader.Info().items) {
        brief.push_back(MakeListEntry(item, ListStyle::Brief));
        verbose.push_back(MakeListEntry(item, ListStyle::Verbose));
    }
    std::vector<Parsed> parsed = ReadListing(FormatList(brief, ListStyle::Brief));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].name, "DOCS");
    EXPECT_EQ(parsed[1].name, "READ.ME");
    EXPECT_EQ(parsed[1].orig, 5u);
    EXPECT_EQ(parsed[1].attr, 0x21);
    EXPECT_EQ(parsed[1].method, 213);  // -m3, the default
    // The D is checked in the text itself, because ParseRarLine skips that place. Index 2 is the
    // first line after the heading, and the attribute column starts at 57.
    EXPECT_EQ(FormatList(brief, ListStyle::Brief)[2].substr(57, 5), "D....");

    std::vector<std::string> lines = FormatList(verbose, ListStyle::Verbose);
    // Two heading lines, two entries, two comment lines and two closing lines. The comment takes
    // two because its CR LF starts a new line, and both parts follow the entry they belong to.
    ASSERT_EQ(lines.size(), 2u + 2u + 2u + 2u);
    EXPECT_EQ(lines[0].rfind(" Pathname", 0), 0u);
    EXPECT_EQ(lines[3].rfind(" DOCS\\READ.ME", 0), 0u) << lines[3];
    // Eight hex digits and the terminating zero.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", Crc32(test::ToBytes("hello")));
    EXPECT_NE(lines[3].find(crc), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("MS DOS"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], std::string(14, ' ') + "Zeile eins");
    EXPECT_EQ(lines[5], std::string(14, ' ') + "Zeile zwei");
}

}  // namespace
}  // namespace kx::rar

namespace kx::rar {
namespace {

TEST(RarList, NamesShowWhatExtractionWritesWithoutControlCharacters) {
    struct Case {
        // The name as the archive holds it. A drive, a leading separator and ".." are left out of
        // the listing, and forward slashes turn into backslashes.
        std::string stored;
        uint8_t hostOs;
        std::string verbose;
        // The last part after either separator. For a Unix entry a backslash inside a name counts
        // as one as well, so "back\slash" is listed as "slash".
        std::string brief;
    } cases[] = {
        {"C:/../abs/x.txt", HostDos, "abs\\x.txt", "x.txt"},
        {"/etc/passwd", HostUnix, "etc\\passwd", "passwd"},
        {"a\x1b[2K\rb\x07.txt", HostDos, "a?[2K?b?.txt", "a?[2K?b?.txt"},
        {"dir/back\\slash", HostUnix, "dir\\back\\slash", "slash"},
        {"c1\xC2\x9Bx", HostUnix, "c1?x", "c1?x"},
    };
    for (const Case& c : cases) {
        ArchiveItem item;
        // The name is set directly, without the decoder, so the replacement of control characters
        // is tested on its own. It works by character: C2 9B is the single control character
        // U+009B and becomes one "?", not two.
        item.name = c.stored;
        item.header.hostOs = c.hostOs;
        EXPECT_EQ(MakeListEntry(item, ListStyle::Verbose).name, c.verbose) << c.stored;
        EXPECT_EQ(MakeListEntry(item, ListStyle::Brief).name, c.brief) << c.stored;
    }
}

}  // namespace
}  // namespace kx::rar
