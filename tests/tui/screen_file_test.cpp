// Screen files on a DOS drive: appending and showing images, the DOS screen kept in XMS or a
// hidden file over a run (leftovers and planted links included), the screen font, and the
// input help page.
#include "tui/screen_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dos/temp_tree.h"
#include "tests/tui/tui_pc.h"
#include "tui/input.h"
#include "tui/input_help.h"
#include "tui/memory_figures.h"

namespace kx {
namespace {

using test::TempTree;
using test::TuiPc;

// Every cell of image n its own, so a wrong image or a shifted one shows.
ScreenImage Pattern(int n) {
    // Each image is a run of character and attribute byte pairs. Even bytes run through seven
    // letters starting near 'A' + n. Odd bytes hold n * 16 plus the row (i / 160), masked to seven
    // bits. Image 1 thus starts with 'B' and attribute 16, and image 2 with 'C' and attribute 32.
    ScreenImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i % 2 ? (n * 16 + i / 160) & 0x7F : 'A' + n + i % 7);
    }
    return image;
}

std::string Bytes(const ScreenImage& image) {
    // The iterator pair fixes the length, so a zero byte in an image would not cut the string
    // short as it would with a C string.
    return std::string(image.begin(), image.end());
}

class ScreenFiles : public ::testing::Test {
  protected:
    // Drive C of the virtual PC is the host directory c inside the temporary tree, so C:\TMP is
    // c/tmp. A profile that does not parse ends SetUp before dos is made, and GoogleTest then
    // leaves out the test body.
    void SetUp() override {
        tree.Dir("c/tmp");
        std::string text = "[drives]\nC = " + (tree / "c").string() + "\n";
        ProfileResult r = ParseMachineProfile(text, (tree / "machine.ini").string());
        ASSERT_TRUE(r.ok()) << r.error;
        DosStartup startup;
        startup.hostCwd = tree / "c";
        dos = std::make_unique<Dos>(r.profile, startup);
    }
    // Reads on the host side, past the DOS under test, so the checks see what really reached the
    // disk.
    std::string HostFile(const std::string& rel) { return TempTree::Read(tree / rel); }

    // Declared before dos, so it is destroyed after it and the directory behind drive C outlasts
    // the DOS that uses it.
    TempTree tree;
    std::unique_ptr<Dos> dos;
    TuiPc pc;
};

TEST_F(ScreenFiles, AppendAddsImagesAndShowPicksOne) {
    Screen s;
    s.SetImage(Pattern(1));
    EXPECT_EQ(AppendScreen(*dos, s, "C:\\KOLLIX.GEN"), DosOk);
    s.SetImage(Pattern(2));
    EXPECT_EQ(AppendScreen(*dos, s, "C:\\KOLLIX.GEN"), DosOk);
    EXPECT_EQ(HostFile("c/KOLLIX.GEN"), Bytes(Pattern(1)) + Bytes(Pattern(2)));

    // Pages count from 1 in the order they were appended. Page 2 is asked for first, so a routine
    // that simply showed the start of the file would fail.
    ShowScreenPage(*dos, pc.tk, "C:\\KOLLIX.GEN", 2);
    EXPECT_EQ(pc.screen().Image(), Pattern(2));
    ShowScreenPage(*dos, pc.tk, "C:\\KOLLIX.GEN", 1);
    EXPECT_EQ(pc.screen().Image(), Pattern(1));
    // No whole image there, or no file: the screen stays as it is.
    std::filesystem::resize_file(tree / "c/KOLLIX.GEN", 8100);
    // 8100 bytes hold two 4000-byte images of an 80 by 25 text screen and 100 bytes of a third.
    // Page 0 lies before the first image, 3 is cut off and 4 starts past the end.
    for (int n : {0, 3, 4}) {
        ShowScreenPage(*dos, pc.tk, "C:\\KOLLIX.GEN", n);
        EXPECT_EQ(pc.screen().Image(), Pattern(1)) << n;
    }
    ShowScreenPage(*dos, pc.tk, "C:\\FEHLT.GEN", 1);
    EXPECT_EQ(pc.screen().Image(), Pattern(1));
    // A file that cannot be made is skipped.
    EXPECT_NE(AppendScreen(*dos, s, "C:\\NICHTDA\\X.GEN"), DosOk);
}

TEST_F(ScreenFiles, DosScreenGoesToXmsOrToTheHiddenFile) {
    struct Case {
        const char* what;
        uint16_t swapMode;
        int xmsKb;
        bool inXms;
    };
    // The modes differ only in their low bits: 517 is 519 without the 2, and 518 is 519 without
    // the 1. Only the loss of the 2 keeps the screen out of XMS when there is room. The 3 KB case
    // lies just under the 4 KB that one saved screen takes.
    const Case cases[] = {
        {"XMS free", 519, 16384, true},
        {"/NOXMS with free XMS", 517, 16384, false},
        {"/NOEMS keeps XMS", 518, 16384, true},
        {"less than 4 KB of XMS", 519, 3, false},
        {"no XMS", 519, 0, false},
    };
    const char* file = "C:\\TMP\\DOSSCR.GEN";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Xms xms(c.xmsKb);
        VideoFont font;
        // The font starts out with patterns, so the check after the restore proves that they were
        // dropped and not merely absent.
        font.Patterns.assign(4096, 1);
        pc.screen().SetImage(Pattern(3));
        DosScreenSave saved = SaveDosScreen(*dos, xms, pc.screen(), file, c.swapMode);
        EXPECT_EQ(saved.XmsHandle != 0, c.inXms);
        EXPECT_EQ(saved.InFile, !c.inXms);
        if (c.inXms) {
            // Of 16384 KB, 16380 stay free in one block, and no file may appear beside the XMS
            // copy.
            EXPECT_EQ(xms.LargestFreeKb(), c.xmsKb - 4);
            EXPECT_EQ(dos->GetAttributes(file).error, DosFileNotFound);
        } else {
            // Nothing may have been allocated on the way to the file. The largest block is then
            // all of the memory, up to the 65535 KB that a 16-bit count can express.
            EXPECT_EQ(xms.LargestFreeKb(), std::min(c.xmsKb, 65535));
            EXPECT_EQ(HostFile("c/tmp/DOSSCR.GEN"), Bytes(Pattern(3)));
            auto attr = dos->GetAttributes(file);
            ASSERT_TRUE(attr.ok());
            // Hidden lives in an extended attribute, which not every host file system has.
            if (attr.value & AttrHidden) {
                SUCCEED();
            } else {
                std::cerr << "note: no DOS attributes on this file system\n";
            }
        }

        // Screen and cursor are both changed, as a run would leave them, so the restore has
        // something to undo.
        pc.screen().SetImage(Pattern(4));
        pc.tk.SetCursorShape(CursorShape::Hidden);
        RestoreDosScreen(*dos, xms, pc.tk, font, file, saved);
        EXPECT_EQ(pc.screen().Image(), Pattern(3));
        EXPECT_EQ(pc.tk.GetCursorShape(), CursorShape::Normal);
        EXPECT_FALSE(font.Loaded());
        // Both places must be given up again, the XMS handle and the file. The next case shares
        // the same drive and relies on finding no leftover file.
        EXPECT_EQ(xms.OpenHandles(), 0);
        EXPECT_FALSE(std::filesystem::exists(tree / "c/tmp/DOSSCR.GEN"));
    }
}

TEST_F(ScreenFiles, ALeftoverDosScreenFileIsReplacedSoTheExitShowsThisRunsScreen) {
    tree.File("c/tmp/DOSSCR.GEN", Bytes(Pattern(1)));
    Xms xms(16384);
    VideoFont font;
    pc.screen().SetImage(Pattern(2));
    // Mode 517 forces the file even though 16384 KB of XMS are free, so the save has to deal with
    // the old file of that name.
    DosScreenSave saved = SaveDosScreen(*dos, xms, pc.screen(), "C:\\TMP\\DOSSCR.GEN", 517);
    ASSERT_TRUE(saved.InFile);
    EXPECT_EQ(HostFile("c/tmp/DOSSCR.GEN"), Bytes(Pattern(2)));
    // Wipes the image that was just saved; without this the last check would pass even if nothing
    // were restored.
    pc.screen().Clear(0x1F);
    RestoreDosScreen(*dos, xms, pc.tk, font, "C:\\TMP\\DOSSCR.GEN", saved);
    EXPECT_EQ(pc.screen().Image(), Pattern(2));
}

TEST_F(ScreenFiles, ALinkPlantedAtTheDosScreenNameIsNeverWrittenThrough) {
    tree.File("elsewhere/victim.txt", "keep me");
    // One target exists and one does not: writing through the link would overwrite the first or
    // create the second.
    const std::filesystem::path targets[] = {tree / "elsewhere/victim.txt",
                                             tree / "elsewhere/new.txt"};
    for (const auto& target : targets) {
        SCOPED_TRACE(target.string());
        auto link = tree / "c/tmp/DOSSCR.GEN";
        // Nothing restores the screen here, so the first round leaves its saved file at this name,
        // and creating the second link would fail on it. The call removes the name itself and does
        // not follow a link.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
        // Without XMS the save must take the file.
        Xms xms(0);
        pc.screen().SetImage(Pattern(5));
        DosScreenSave saved = SaveDosScreen(*dos, xms, pc.screen(), "C:\\TMP\\DOSSCR.GEN", 519);
        EXPECT_EQ(TempTree::Read(tree / "elsewhere/victim.txt"), "keep me");
        EXPECT_FALSE(std::filesystem::exists(tree / "elsewhere/new.txt"));
        // The link itself is gone and a file of our own stands at the name.
        EXPECT_TRUE(saved.InFile);
        EXPECT_FALSE(std::filesystem::is_symlink(link));
        EXPECT_EQ(HostFile("c/tmp/DOSSCR.GEN"), Bytes(Pattern(5)));
    }
}

TEST_F(ScreenFiles, ADosScreenFileThatCannotBeMadeShowsNothingAtTheEnd) {
    // No XMS and a directory that does not exist rule out both places, so the saved state names
    // neither.
    Xms xms(0);
    VideoFont font;
    pc.screen().SetImage(Pattern(1));
    DosScreenSave saved = SaveDosScreen(*dos, xms, pc.screen(), "C:\\FEHLT\\DOSSCR.GEN", 519);
    EXPECT_FALSE(saved.InFile);
    EXPECT_EQ(saved.XmsHandle, 0);
    RestoreDosScreen(*dos, xms, pc.tk, font, "C:\\FEHLT\\DOSSCR.GEN", saved);
    // A new Screen is the measure for blank: the restore must clear the old image and not leave
    // Pattern(1) standing.
    Screen blank;
    EXPECT_EQ(pc.screen().Image(), blank.Image());
}

TEST_F(ScreenFiles, ScreenFontHeightComesFromTheFileAndLoadsOnlyOverA16LineFont) {
    struct Case {
        const char* what;
        std::size_t fileBytes;  // 0: no file
        bool vga;
        int charHeight;
        bool loaded;
        int height;  // afterwards
    };
    // The height is the file size divided by 256 characters: 4096 gives 16 and 3584 gives 14. 255
    // bytes give 0, which loads nothing, and 9000 are cut to 8192, which gives 32. Where nothing
    // is loaded, the height set beforehand must survive.
    const Case cases[] = {
        {"8x16 font", 4096, true, 16, true, 16},
        {"3584 bytes give 14 lines", 3584, true, 16, true, 14},
        {"not over a 14-line font", 3584, true, 14, false, 14},
        {"no VGA", 4096, false, 14, false, 14},
        {"no file", 0, true, 16, false, 16},
        {"less than a line a character", 255, true, 16, false, 16},
        {"at most 8192 bytes are used", 9000, true, 16, true, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case without a file depends on this, since the case before it has left one.
        std::filesystem::remove(tree / "c/SCRNFONT.VGA");
        std::string content;
        // Neighbouring bytes differ, so a pattern table read from a shifted offset shows up in the
        // comparison below.
        for (std::size_t i = 0; i < c.fileBytes; ++i) content += static_cast<char>(i * 7);
        if (c.fileBytes)
            tree.File("c/SCRNFONT.VGA", content);
        VideoFont font;
        font.EgaOrVga = c.vga;
        font.CharHeight = c.charHeight;
        EXPECT_EQ(LoadScreenFont(*dos, "C:\\SCRNFONT.VGA", font), c.loaded);
        EXPECT_EQ(font.Loaded(), c.loaded);
        EXPECT_EQ(font.CharHeight, c.height);
        if (c.loaded) {
            EXPECT_EQ(font.Patterns.size(), std::size_t(256 * c.height));
            EXPECT_EQ(std::string(font.Patterns.begin(), font.Patterns.end()),
                      content.substr(0, 256 * c.height));
        }
    }
    MachineProfile mono;
    mono.video = VideoKind::Mono;
    EXPECT_FALSE(VideoFont::ForProfile(mono).EgaOrVga);
    EXPECT_TRUE(VideoFont::ForProfile(MachineProfile{}).EgaOrVga);
}

TEST_F(ScreenFiles, InputHelpShowsThePageOfTheDialogInAFullScreenWindow) {
    // Reads the file back and writes it with one more image each time, so page n holds Pattern(n).
    for (int n = 1; n <= 6; ++n)
        tree.File("c/KOLLIX.GEN", HostFile("c/KOLLIX.GEN") + Bytes(Pattern(n)));
    // The same second argument gives page 6 or none depending on the first, so both take part in
    // the choice. 0 means there is no page.
    EXPECT_EQ(InputHelpPage(2, 6), 6);
    EXPECT_EQ(InputHelpPage(2, 7), 5);
    EXPECT_EQ(InputHelpPage(2, 1), 0);
    EXPECT_EQ(InputHelpPage(3, 6), 0);

    // Page 6 must show its image; page 0 must show an empty framed window in the colours passed
    // in.
    for (int page : {6, 0}) {
        // F1 opens the help from the line editor and the first Enter closes it. Then x is typed
        // into the line and the last Enter ends the editing. Had the help passed its Enter on, the
        // text would be empty.
        TuiPc help(R"(F1 Enter "x" Enter)");
        help.tui.Input.HelpHook = [&](uint8_t) {
            ShowInputHelp(help.tui, *dos, "C:\\KOLLIX.GEN", page, ColourPair{0, 2});
        };
        help.tui.Input.InsertMode = true;
        std::string text;
        EditLine(help.tui, 10, 5, 8, 0, 2, field::Text, text);
        EXPECT_EQ(text, "x") << page;
        // waits[0] is the editor waiting before F1 and waits[1] the help waiting for its Enter.
        // The assertion guards the index below.
        ASSERT_GE(help.waits.size(), 2u);
        Screen shown;
        shown.SetImage(help.waits[1]);  // the wait inside the help
        if (page) {
            EXPECT_EQ(shown.Image(), Pattern(page));
        } else {
            EXPECT_EQ(shown.AttrAt(40, 12), MakeAttr(0, 2));
            // The frame corner in the first cell shows that the window fills the screen from its
            // top left.
            EXPECT_EQ(shown.CharAt(1, 1), FrameCharsForStyle(6).topLeft);
        }
        EXPECT_EQ(help.tk.OpenWindowCount(), 0);
    }
    // Alone, the help leaves the cursor in the normal shape.
    TuiPc alone("Enter");
    alone.tk.SetCursorShape(CursorShape::Insert);
    ShowInputHelp(alone.tui, *dos, "C:\\KOLLIX.GEN", 5, ColourPair{});
    EXPECT_EQ(alone.tk.GetCursorShape(), CursorShape::Normal);
    // Page 5 covered the screen while the help was open; equality with a new Screen shows that
    // what lay beneath came back.
    EXPECT_EQ(alone.screen().Image(), Screen().Image());
}

TEST(MemoryFigures, FreeBytesOfEmsAndXms) {
    Ems ems(4096);
    ASSERT_TRUE(ems.Allocate(6).ok());
    // 4096 KB are 256 pages of 16 KB; 6 are taken, which leaves 250, or 4096000 bytes.
    EXPECT_EQ(FreeEmsBytes(ems), 250 * 16384);
    EXPECT_EQ(FreeEmsBytes(Ems(0)), 0);
    Xms xms(16384);
    ASSERT_NE(xms.Alloc(4), 0);
    // 16384 KB less the 4 allocated are 16380 KB, or 16773120 bytes.
    EXPECT_EQ(FreeXmsBytes(xms), 16380 * 1024);
    EXPECT_EQ(FreeXmsBytes(Xms(0)), 0);
}

}  // namespace
}  // namespace kx
