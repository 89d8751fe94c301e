// KOLLIX.COL: the record written and read back, a file too short for a record, the editor's
// choices, F10 and the save question, and the directory window's colours.
#include "config/colour_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/records_pc.h"

namespace kx {
namespace {

using ColourPc = test::RecordsPc;
using test::ReadFile;
using test::WriteFile;

// The name as the DOS program sees it. The tests look at the same file from the host side as
// pc.Host("c/KOLLIX/KOLLIX.COL").
constexpr const char* ColourFile = "C:\\KOLLIX\\KOLLIX.COL";

// Built from iterators so that zero bytes in the image count as data and the result compares
// directly with what ReadFile returns.
std::string Bytes(const ColourRecordImage& image) {
    return std::string(image.begin(), image.end());
}

TEST(ColourFile, WrittenRecordReadsBackToTheSameItems) {
    ColourPc pc;
    Kollix& kx = *pc.kx;
    kx.K.ColourFile = ColourFile;
    ColourSet chosen;
    // Foreground runs through 0 to 15 and background through 0 to 7. From item 8 on the two
    // differ, so bytes stored in the wrong order would show: item 9 is 9 on 1.
    for (std::size_t i = 0; i < ColourItemCount; ++i)
        chosen.Items[i] = {static_cast<uint8_t>(i % 16), static_cast<uint8_t>(i % 8)};
    chosen[ColourItem::HotLetter] = {0x8C, 3};  // blinking light red
    kx.ColourRecord = chosen;
    WriteColours(kx);
    EXPECT_EQ(ReadFile(pc.Host("c/KOLLIX/KOLLIX.COL")), Bytes(ColourRecordBytesOf(chosen)));
    EXPECT_EQ(std::filesystem::file_size(pc.Host("c/KOLLIX/KOLLIX.COL")), 38u);

    // Both colour sets are overwritten and the missing flag is raised before reading, so the
    // values checked below have to come out of the file.
    kx.Colours = DefaultColourSet(false);
    kx.ColourRecord = kx.Colours;
    kx.K.ColoursMissing = true;
    ReadColours(kx, false);
    EXPECT_FALSE(kx.K.ColoursMissing);
    for (std::size_t i = 0; i < ColourItemCount; ++i) {
        EXPECT_EQ(kx.Colours.Items[i].Foreground, chosen.Items[i].Foreground) << i;
        EXPECT_EQ(kx.Colours.Items[i].Background, chosen.Items[i].Background) << i;
    }
    EXPECT_EQ(ColourRecordBytesOf(kx.ColourRecord), ColourRecordBytesOf(chosen));
    // ReadColours also refreshes the list settings. The hot letter there keeps the blink bit in
    // its foreground byte, 0x80 + 12 = 0x8C.
    EXPECT_EQ(kx.ListSet.HotLetter, 0x8C);
    EXPECT_EQ(kx.ListSet.Bar.Foreground, chosen[ColourItem::ListBar].Foreground);
    // The attribute byte is put together from both parts: blink bit 0x80, background 3 shifted to
    // 0x30 and foreground 0x0C give 0xBC.
    EXPECT_EQ(kx.Colours.Attr(ColourItem::HotLetter), 0xBC);  // it blinks
}

TEST(ColourFile, MissingOrShortFileLeavesTheColoursInUse) {
    // 37 bytes is one less than the 38 of a whole record. Such a file counts as missing and no
    // part of it is taken over.
    for (bool shortFile : {false, true}) {
        SCOPED_TRACE(shortFile ? "37 bytes" : "missing");
        ColourPc pc;
        Kollix& kx = *pc.kx;
        kx.K.ColourFile = ColourFile;
        if (shortFile)
            WriteFile(pc.Host("c/KOLLIX/KOLLIX.COL"), std::string(37, '\x07'));
        kx.Colours[ColourItem::Menu] = {4, 5};
        // Differs from the default heading, 1 on 2, so that the checks below can tell the colours
        // in use from the record.
        kx.Colours[ColourItem::Heading] = {9, 6};
        const ColourSet before = kx.Colours;
        ReadColours(kx, false);
        EXPECT_TRUE(kx.K.ColoursMissing);
        EXPECT_EQ(ColourRecordBytesOf(kx.Colours), ColourRecordBytesOf(before));
        // The record: items in use, but the status panel's items at their defaults.
        EXPECT_EQ(kx.ColourRecord[ColourItem::Menu].Foreground, 4);
        // Colours still holds 9 on 6 for the heading while ColourRecord has 1 on 2. After a failed
        // read the two sets are therefore not interchangeable.
        EXPECT_EQ(kx.ColourRecord[ColourItem::Heading].Foreground, 1);
        EXPECT_EQ(kx.ColourRecord[ColourItem::Heading].Background, 2);
    }
}

TEST(ColourFile, NoticeWhenTheFileIsMissing) {
    ColourPc pc("Wait:500");
    pc.kx->K.ColourFile = ColourFile;
    std::string seen;
    // The screen is copied from the idle hook, while ReadColours is still waiting, because the
    // notice need not be on the screen any more once the call returns.
    pc.kx->Tk().SetIdleHook([&] { seen = pc.ScreenText(); });
    ReadColours(*pc.kx, false);
    EXPECT_NE(seen.find("■■■ Farbdatei nicht gefunden! Benutze Standardeinstellungen. ■■■"),
              std::string::npos);
}

TEST(EditColours, ChoicesSkipsAndF10ThenSaving) {
    struct Case {
        const char* nameKey;  // ends the file name entry
        bool written;
    };
    // Only Enter at the name entry writes the file. The colours chosen before it stay in use in
    // all three cases.
    for (const Case& c : {Case{"Enter", true}, Case{"Esc", false}, Case{"F10", false}}) {
        SCOPED_TRACE(c.nameKey);
        // Item 1: attribute 8; item 2 kept; item 3: blinking 7 on black; F10 at item 4.
        ColourPc pc(std::string("Right Enter Esc Down Down Down Down Down Down Down Down Enter "
                                "Right F10 \"J\" ") +
                    c.nameKey);
        Kollix& kx = *pc.kx;
        kx.K.ColourFile = ColourFile;
        kx.ColourRecord = kx.Colours;
        EditColours(kx);
        EXPECT_EQ(kx.Tk().OpenWindowCount(), 0);
        // The expected values fit a table with 16 attributes to a row, entered at attribute 7:
        // Right gives 8, and eight times Down gives 7 + 8 * 16 = 0x87.
        EXPECT_EQ(kx.Colours[ColourItem::Menu].Foreground, 8);
        EXPECT_EQ(kx.Colours[ColourItem::Menu].Background, 0);
        EXPECT_EQ(kx.Colours[ColourItem::MenuFrame].Background, 2);
        // Blinking is kept as the high bit of the foreground, so the background is 0 and not 8.
        EXPECT_EQ(kx.Colours[ColourItem::HotLetter].Foreground, 0x87);
        EXPECT_EQ(kx.Colours[ColourItem::HotLetter].Background, 0);
        EXPECT_EQ(kx.Colours[ColourItem::MenuBar].Foreground, 14);  // F10 kept it
        const bool exists = std::filesystem::exists(pc.Host("c/KOLLIX/KOLLIX.COL"));
        EXPECT_EQ(exists, c.written);
        // The file has to match the edited Colours, not the ColourRecord that was set before the
        // call.
        if (exists) {
            EXPECT_EQ(ReadFile(pc.Host("c/KOLLIX/KOLLIX.COL")),
                      Bytes(ColourRecordBytesOf(kx.Colours)));
        }
    }
}

TEST(ColourFile, DirectoryWindowColoursComeFromTheRecordOrTheDefaults) {
    ColourPc pc;
    Kollix& kx = *pc.kx;
    kx.ColourRecord = kx.Colours;
    // The record, the colours in use and the defaults hold three different pairs, so the result
    // shows which one was the source.
    kx.ColourRecord[ColourItem::DirBar] = {2, 3};
    kx.Colours[ColourItem::DirBar] = {5, 6};
    kx.K.ColoursMissing = false;
    ResetDirectoryColours(kx);
    EXPECT_EQ(kx.Colours[ColourItem::DirBar].Foreground, 2);
    kx.K.ColoursMissing = true;
    // Nothing but ColoursMissing has changed since the first call. With the flag set, the record's
    // 2 on 3 is passed over for the default 14 on 4.
    ResetDirectoryColours(kx);
    EXPECT_EQ(kx.Colours[ColourItem::DirBar].Foreground, 14);
    EXPECT_EQ(kx.Colours[ColourItem::DirBar].Background, 4);
}

}  // namespace
}  // namespace kx
