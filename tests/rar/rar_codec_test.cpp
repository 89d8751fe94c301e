// Header encoding and decoding, the header CRC rule and the Unicode name field.
#include "outside/rar/rar_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "outside/rar/rar_dostime.h"
#include "outside/rar/rar_names.h"
#include "tests/rar/rar_test_util.h"

namespace kx::rar {
namespace {

using test::ToBytes;

// The first two bytes are the header CRC, low byte first, then come the type, two flag bytes and
// two size bytes. The main header states 0Dh, its 13 bytes, and the end block 7, so both blocks
// count their own CRC and size fields.
TEST(RarCodec, FixedBlocksMatchTheBytesRealArchivesCarry) {
    // The main header of a plain archive and the end block as every 3.x archive ends.
    EXPECT_EQ(EncodeMainHeader({}), (Bytes{0xCF, 0x90, 0x73, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(EncodeEndHeader({}), (Bytes{0xC4, 0x3D, 0x7B, 0x00, 0x40, 0x07, 0x00}));
    EndHeader volume;
    // The empty end header above carries flags 4000h in 7 bytes. Setting the low four bits makes
    // the block grow to 20 bytes, so the optional fields take up room only when their flags are
    // set.
    volume.flags = 0x400F;
    volume.dataCrc = 0x11223344;
    volume.volumeNumber = 3;
    Bytes bytes = EncodeEndHeader(volume);
    ASSERT_EQ(bytes.size(), 20u);
    Block block;
    // DecodeBlock checks the part common to all headers, including the CRC; the decoder for the
    // type then reads the fields behind it.
    ASSERT_EQ(DecodeBlock(bytes, block), RarStatus::Ok);
    EndHeader back;
    ASSERT_EQ(DecodeEndHeader(bytes, back), RarStatus::Ok);
    EXPECT_EQ(back.dataCrc, 0x11223344u);
    EXPECT_EQ(back.volumeNumber, 3);
}

TEST(RarCodec, FileHeadersSurviveARoundTrip) {
    struct Case {
        const char* what;
        FileHeader header;
        // 32 bytes for the fixed part plus the optional fields. "DIR\FILE.TXT" adds 12, so the
        // plain header has 44 bytes; salt adds 8 and the extended time 5, which makes 57.
        std::size_t headSize;
    };
    FileHeader plain;
    plain.packSize = plain.unpSize = 1234;
    plain.fileCrc = 0xDEADBEEF;
    plain.dosTime = test::DosTime(1995, 3, 5, 14, 7, 30);
    plain.attr = 0x21;
    plain.rawName = ToBytes("DIR\\FILE.TXT");
    FileHeader large = plain;
    // Neither size fits in 32 bits: 123456789h is stored as the low half 23456789h and the high
    // half 1. The flag is not set here; the encoder has to add it, along with 8 bytes for the two
    // high halves.
    large.packSize = 0x123456789ull;
    large.unpSize = 0xFFFFFFFFFull;
    FileHeader salted = plain;
    // Or-ing keeps the flags a fresh FileHeader starts with. The salt and the extended time need
    // their flags, since these tell the decoder that the fields are there.
    salted.flags |= FileFlag::Salt | FileFlag::ExtTime | FileFlag::Password;
    salted.salt = {1, 2, 3, 4, 5, 6, 7, 8};
    salted.extTime = {0x00, 0xF0, 0x56, 0x34, 0x12};
    FileHeader service;
    service.type = BlockNewSub;
    service.rawName = ToBytes("RR");
    // Sub data follows the name without a separator, so the decoder must use the stored name
    // length, 2 for "RR", to know where the 6 bytes begin.
    service.subData = ToBytes("params");
    FileHeader directory = plain;
    directory.flags |= FileFlag::Directory;
    directory.packSize = directory.unpSize = 0;
    const Case cases[] = {
        {"plain", plain, 32 + 12},
        {"64-bit sizes", large, 32 + 8 + 12},
        {"salt and extended time", salted, 32 + 12 + 8 + 5},
        {"service header with sub data", service, 32 + 2 + 6},
        {"directory", directory, 32 + 12},
    };
    for (const Case& c : cases) {
        Bytes bytes = EncodeFileHeader(c.header);
        ASSERT_EQ(bytes.size(), c.headSize) << c.what;
        Block block;
        ASSERT_EQ(DecodeBlock(bytes, block), RarStatus::Ok) << c.what;
        // The block decoder has to join both halves of a large packed size by itself, since a walk
        // over the archive needs this number to reach the next block.
        EXPECT_EQ(block.dataSize, c.header.packSize) << c.what;
        FileHeader back;
        ASSERT_EQ(DecodeFileHeader(bytes, back), RarStatus::Ok) << c.what;
        EXPECT_EQ(back.packSize, c.header.packSize) << c.what;
        EXPECT_EQ(back.unpSize, c.header.unpSize) << c.what;
        EXPECT_EQ(back.fileCrc, c.header.fileCrc) << c.what;
        EXPECT_EQ(back.dosTime, c.header.dosTime) << c.what;
        EXPECT_EQ(back.attr, c.header.attr) << c.what;
        EXPECT_EQ(back.rawName, c.header.rawName) << c.what;
        EXPECT_EQ(back.salt, c.header.salt) << c.what;
        EXPECT_EQ(back.extTime, c.header.extTime) << c.what;
        EXPECT_EQ(back.subData, c.header.subData) << c.what;
        EXPECT_EQ(back.IsDirectory(), c.header.IsDirectory()) << c.what;
        // The flag must be set exactly when one of the sizes needs it. An unneeded one would cost
        // 8 bytes, and a missing one would cut the size.
        EXPECT_EQ((back.flags & FileFlag::Large) != 0,
                  NeedsLarge(c.header.packSize, c.header.unpSize))
            << c.what;
    }
}

TEST(RarCodec, RejectsHeadersThatDoNotHold) {
    FileHeader file;
    file.rawName = ToBytes("A.TXT");
    const Bytes good = EncodeFileHeader(file);
    struct Case {
        const char* what;
        std::size_t offset;
        uint8_t value;
        // Recomputes the CRC after the change, so that the row reaches the structural checks
        // instead of failing with BadHeaderCrc.
        bool reseal;
        RarStatus status;
    };
    // The good header has 32 + 5 = 37 bytes. Offset 5 is the low byte of the size, and 20 is less
    // than the fixed 32. Offset 4 is the high byte of the flags; with LARGE set the header would
    // need 32 + 8 + 5 = 45 bytes.
    const Case cases[] = {
        {"flipped byte", 20, 0x55, false, RarStatus::BadHeaderCrc},
        {"header size below the fixed part", 5, 20, true, RarStatus::BadHeader},
        {"LARGE flag without room for the high sizes", 4, 0x81, true, RarStatus::BadHeader},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        bytes[c.offset] = c.value;
        if (c.reseal) {
            // HeaderCrc over what the header now claims, so that only the fault shows.
            std::size_t claimed = std::min<std::size_t>(Get16(bytes.data() + 5), bytes.size());
            // With a claimed size of 20 the buffer shrinks to 20 bytes, so the CRC covers what the
            // header says it covers. Seven bytes are kept at least, because the common part of a
            // block is that long.
            bytes.resize(std::max<std::size_t>(claimed, 7));
            uint16_t crc = HeaderCrc(bytes);
            bytes[0] = static_cast<uint8_t>(crc);
            bytes[1] = static_cast<uint8_t>(crc >> 8);
        }
        Block block;
        RarStatus status = DecodeBlock(bytes, block);
        // Either decoder may find the fault. The second one runs only if the first accepted the
        // block, and the first status other than Ok is the one compared.
        if (status == RarStatus::Ok) {
            FileHeader back;
            status = DecodeFileHeader(bytes, back);
        }
        EXPECT_EQ(status, c.status) << c.what;
    }
    // A name field longer than the header is caught by the header decoder.
    Bytes longName = good;
    // Offset 26 holds the low byte of the name length. It now claims 200 bytes where 5 remain
    // after the fixed part; the new CRC below leaves the length as the only fault.
    longName[26] = 200;
    test::Reseal(longName, 0);
    FileHeader back;
    EXPECT_EQ(DecodeFileHeader(longName, back), RarStatus::BadHeader);
}

TEST(RarCodec, AcceptsTheOldCommentCrcThatCoversThirteenBytes) {
    // An archive of the 2.x era: main header with an embedded stored comment "Hi".
    Bytes main = EncodeMainHeader({MainFlag::OldComment, 0, 0, {}});
    // The embedded block is 13 bytes of header and 2 of text, which is the 15 in its size field.
    // The first two bytes, its own header CRC, stay zero, and decoding below must still succeed.
    Bytes comment = {0, 0, BlockOldComment, 0, 0, 15, 0, 2, 0, 15, MethodStored};
    Put16(comment, static_cast<uint16_t>(Crc32(ToBytes("Hi")) & 0xFFFF));
    comment.push_back('H');
    comment.push_back('i');
    main.insert(main.end(), comment.begin(), comment.end());
    // The outer size now covers the comment as well: 13 + 15 = 28, which fits in the low byte.
    main[5] = static_cast<uint8_t>(main.size());
    // The CRC is taken over the first 13 bytes although the header claims 28. A decoder that only
    // tried the full length would reject this block as damaged.
    uint16_t crc13 = HeaderCrc(ByteView(main.data(), 13));
    main[0] = static_cast<uint8_t>(crc13);
    main[1] = static_cast<uint8_t>(crc13 >> 8);
    Block block;
    ASSERT_EQ(DecodeBlock(main, block), RarStatus::Ok);
    MainHeader back;
    ASSERT_EQ(DecodeMainHeader(main, back), RarStatus::Ok);
    EXPECT_EQ(back.oldComment, ToBytes("Hi"));
}

// The date word is (1995 - 1980) << 9 | 3 << 5 | 5 = 1E65h, and the time word is 14 << 11 | 7 << 5
// | 30 / 2 = 70EFh. Seconds are kept in steps of two.
TEST(RarDosTime, PacksTheFieldsWhereDosKeepsThem) {
    // 5 March 1995, 14:07:30: date word 1E65h, time word 70EFh.
    EXPECT_EQ(PackDosTime({1995, 3, 5, 14, 7, 30}), 0x1E6570EFu);
    DosDateTime t = UnpackDosTime(0x1E6570EFu);
    EXPECT_EQ(t.year, 1995);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 5);
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 7);
    EXPECT_EQ(t.second, 30);
    // Odd seconds round down; years before 1980 clamp to the first DOS day.
    EXPECT_EQ(PackDosTime({2024, 12, 24, 23, 59, 59}), PackDosTime({2024, 12, 24, 23, 59, 58}));
    // The date word 0021h is year 0, month 1, day 1, which is 1 January 1980.
    EXPECT_EQ(PackDosTime({1970, 1, 1, 0, 0, 0}), 0x00210000u);
}

TEST(RarNames, UnicodeFieldRoundTripsAndStaysCompact) {
    const char* names[] = {
        "Größere Übersicht März.txt",  // Latin-1: high byte 0
        "αβγδ-Ελληνικά.doc",           // Greek: one shared high byte
        "日本語のファイル名.txt",      // mixed high bytes
        "emoji-😀-name",                // surrogate pair
        "Ordner\\Ärger\\ß",
    };
    for (const char* name : names) {
        std::u16string utf16 = Utf8ToUtf16(name);
        Bytes encoded = EncodeUnicodeField(utf16);
        // The legacy name is passed as empty, so the encoded field has to carry the whole text by
        // itself and may not rely on copying from the legacy name.
        EXPECT_EQ(DecodeUnicodeField({}, encoded), utf16) << name;
        EXPECT_EQ(Utf16ToUtf8(utf16), name);
        // The worst case is one byte for the shared high byte, a flag byte for each group of four
        // units, rounded up, and two bytes per unit. Eight units may thus take 1 + 2 + 16 = 19
        // bytes. A surrogate pair counts as two units.
        EXPECT_LE(encoded.size(), 1 + (utf16.size() + 3) / 4 + 2 * utf16.size()) << name;
    }
    // Latin-1 text costs one byte per character plus a flag byte per four.
    EXPECT_EQ(EncodeUnicodeField(u"äöüß").size(), 1u + 1u + 4u);
}

TEST(RarNames, DecodesEveryOperationOfTheEncodedForm) {
    // Legacy "ABCDEFGH"; H = 0x04. Flags 0b00'01'10'11: op0 'x', op1 0x41 -> U+0441,
    // op2 U+20AC, op3 with N=0: copy two legacy characters at positions 3 and 4 ("DE").
    Bytes legacy = ToBytes("ABCDEFGH");
    // After H and the flag byte, 'x' is taken as it is, 41h gets H as its high byte, and AC 20 is
    // a whole unit, low byte first. The final 00 means a run of N + 2 = 2, and it starts at index
    // 3 because three units have already been written.
    Bytes encoded = {0x04, 0x1B, 'x', 0x41, 0xAC, 0x20, 0x00};
    EXPECT_EQ(DecodeUnicodeField(legacy, encoded), std::u16string(u"x\u0441\u20ACDE"));
    // op3 with the correction form: N=0x80 -> 2 characters (legacy + C) | H << 8.
    Bytes corrected = {0x04, 0xC0, 0x80, 0x01};
    // The correction 01h is added to each legacy byte before H goes on top: 'A' is 41h + 1 = 42h,
    // giving U+0442, and 'B' gives U+0443. The flag byte has pairs left, but no bytes follow, so
    // decoding ends.
    EXPECT_EQ(DecodeUnicodeField(legacy, corrected), std::u16string(u"\u0442\u0443"));
}

TEST(RarNames, MalformedEncodedFieldsStopInsideTheirBytes) {
    Bytes legacy = ToBytes("AB");
    // Every truncation of a field that mixes all operations, and copies past the legacy end.
    Bytes encoded = {0x04, 0x1B, 'x', 0x41, 0xAC, 0x20, 0x7F, 0xFF, 0xAA, 1, 2, 3};
    // Both ends of the range count: n = 0 has not even the high byte, and the full length includes
    // the run byte 7Fh, which asks for 129 characters from a legacy name of two.
    for (std::size_t n = 0; n <= encoded.size(); ++n) {
        std::u16string out = DecodeUnicodeField(legacy, ByteView(encoded.data(), n));
        EXPECT_LE(out.size(), n + legacy.size()) << n;
    }
}

TEST(RarNames, EntryNamesEncodeAndDecodeByHost) {
    struct Case {
        const char* what;
        const char* path;
        bool unicode;
        const char* raw;  // expected field bytes up to the first zero
    };
    const Case cases[] = {
        {"ASCII stays plain, separators become backslashes", "Dir/Sub/File-Name.Text", false,
         "Dir\\Sub\\File-Name.Text"},
        {"umlauts get a CP437 legacy name", "Ärger/Größe.txt", true,
         "\x8Erger\\Gr\x94\xE1"
         "e.txt"},
        {"characters outside CP437 become '_'", "日本.txt", true, "__.txt"},
    };
    for (const Case& c : cases) {
        EncodedName name = EncodeEntryName(c.path);
        EXPECT_EQ(name.unicode, c.unicode) << c.what;
        // A name with a Unicode part is stored as the legacy name, a zero and the encoded form. A
        // plain name has no zero, so the search runs to the end and the whole field is compared.
        Bytes legacy(name.raw.begin(), std::find(name.raw.begin(), name.raw.end(), 0));
        EXPECT_EQ(legacy, ToBytes(c.raw)) << c.what;
        FileHeader header;
        header.rawName = name.raw;
        // EncodeEntryName only reports that the Unicode form was used. The header flag must be set
        // from it, or the decoder would take the zero and the encoded bytes for part of an OEM
        // name.
        if (name.unicode)
            header.flags |= FileFlag::Unicode;
        EXPECT_EQ(DecodeEntryName(header), c.path) << c.what;
    }
    FileHeader utf8;
    // With the flag set but no zero in the field there is no legacy part, and the whole field is
    // read as UTF-8.
    utf8.flags |= FileFlag::Unicode;
    // The literal is split because a hex escape takes in as many hex digits as follow, and the "e"
    // after 9Fh would be one of them.
    utf8.rawName = ToBytes(
        "Gr\xC3\xB6\xC3\x9F"
        "e\\x");
    EXPECT_EQ(DecodeEntryName(utf8), "Größe/x");
    FileHeader oem;
    oem.rawName = ToBytes("\x8E\x99\x9A.TXT");
    EXPECT_EQ(DecodeEntryName(oem), "ÄÖÜ.TXT");
    // Without the Unicode flag the host decides: the same kind of high bytes were CP437 for the
    // default host above and are UTF-8 for Unix.
    oem.hostOs = HostUnix;
    oem.rawName = ToBytes("\xC3\x84.txt");
    EXPECT_EQ(DecodeEntryName(oem), "Ä.txt");
}

}  // namespace
}  // namespace kx::rar
