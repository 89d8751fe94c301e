// The main screen: what each field shows, what the function keys change, the clock.
#include "core/main_screen.h"

#include <filesystem>

#include "config/main_config.h"
#include "tests/support/kollix_pc.h"

namespace kx {
namespace {

using test::KollixPc;

// Tests the main screen against a booted test machine. The pure text formatters are called on
// their own. The other tests boot with a script of keys, change the state in kx->K directly or
// through FunctionKeyHandler, and read text and attributes back from the emulated text screen. The
// boot has to come first, because it supplies the program state and the screen, and keys for a
// dialog must be given to it before the handler opens that dialog.
TEST(MainScreenFields, ShortenedAsTheyFit) {
    std::string spec45(45, 'A'), spec46(46, 'B');
    EXPECT_EQ(FileSpecField(spec45), " " + spec45 + " ");
    // The limit is 45 characters: 45 fit whole, while 46 are cut to 45 and get the two dots added
    // behind.
    EXPECT_EQ(FileSpecField(spec46), " " + spec46.substr(0, 45) + ".. ");
    EXPECT_EQ(FileSpecField("@C:\\TMP\\KOLLIX.SEL"), " Selektionsdatei (Einsehen mit [Alt-F6]) ");
    EXPECT_EQ(SourceDirField(""), " keiner ");
    // The path has 31 characters; 22 are kept before the dots, so with its two blanks the field is
    // 26 wide.
    EXPECT_EQ(SourceDirField("C:\\ABCDEFGHIJ\\KLMNOPQRST\\UVWXYZ"), " C:\\ABCDEFGHIJ\\KLMNOPQR.. ");
    EXPECT_EQ(SourceDirField("C:\\QUELLE"), " C:\\QUELLE ");
    EXPECT_EQ(UpdateModeField('f'), " Frsh ");
    // The hour is padded with a blank, minutes and seconds with zeros, so the text is ten
    // characters wide at 9 as at 23 o'clock.
    EXPECT_EQ(ClockText(9, 5, 7), "  9:05:07 ");
    EXPECT_EQ(ClockText(23, 59, 0), " 23:59:00 ");
    // Equal widths let a new level name cover the old one completely, " schwach " over " s.stark "
    // for instance.
    for (const char* sw : {"-m0", "-m1", "-m2", "-m3", "-m4", "-m5"})
        EXPECT_EQ(CompressionLevelName(sw).size(), 9u) << sw;
}

class MainScreen : public KollixPc {
  protected:
    void Start(const std::string& keys = "") {
        Boot(keys);
        // Row 1 is expected to be blank behind the title, and ShowClock would write the time there
        // from column 71.
        kx->Clock.Installed = false;
        DrawMainScreen(*kx);
    }
    Screen& S() { return pc->GetConsole().TextScreen(); }
    std::string At(int column, int row, int length) { return S().Text(column, row, length); }
    void Press(uint8_t key, int menu = 2) {
        // Cleared first, so that a set flag afterwards comes from this key and not from an earlier
        // one.
        kx->K.Redraw = false;
        FunctionKeyHandler(*kx, key, menu, 1);
    }
};

TEST_F(MainScreen, LayoutOfTheStatusPanel) {
    Start();
    EXPECT_EQ(S().RowText(1), " Kollix V4.00" + std::string(67, ' '));
    EXPECT_EQ(S().RowText(24),
              " (ALT-)F1: Hilfe │ F2: stark ◄-► ger.│ (Sft-)F3: Sfx-Ein.│ F4: Rout. │ F5: Alle ");
    EXPECT_EQ(S().RowText(25),
              " (Sft-)F6 Mod./PW │ F7: Sub.│ (Sft-)F8: Sol/Stat.│ (Sft-)F9: Spezif.│ F10: Ende ");
    EXPECT_EQ(At(4, 16, 19), " Akt. Verzeichnis: ");
    EXPECT_EQ(At(4, 17, 5), " C:\\ ");
    EXPECT_EQ(At(54, 17, 8), " keiner ");
    EXPECT_EQ(At(67, 16, 13), " Modus: Updt ");
    EXPECT_EQ(At(4, 19, 7), " *.* ▓▓");
    EXPECT_EQ(At(4, 21, 13), " C:\\NAMENLOS ");
    EXPECT_EQ(At(54, 21, 9), " s.stark ");
    EXPECT_EQ(At(64, 21, 5), " aus ");
    EXPECT_EQ(At(72, 21, 5), " RAR ");
    EXPECT_EQ(At(72, 23, 5), " ein ");
    // The background sign behind the switches shows that the line ends there and no further switch
    // follows.
    EXPECT_EQ(At(20, 22, 20), " -wC:\\TMP -m5 -s- ▓▓");
    EXPECT_EQ(At(1, 3, 3), "▓▓▓");
    // Headings blue on green, values yellow on blue, the background black on magenta.
    EXPECT_EQ(S().AttrAt(4, 16), 0x21);
    // The high digit of an attribute is the background and the low one the foreground: 0x1E is
    // yellow (14) on blue (1).
    EXPECT_EQ(S().AttrAt(4, 17), 0x1E);
    EXPECT_EQ(S().AttrAt(1, 3), 0x50);
    EXPECT_EQ(S().AttrAt(1, 1), 0x31);
}

TEST_F(MainScreen, CompressionSolidAndSubdirectoryKeys) {
    Start();
    // The level starts at -m5, so the first press wraps to -m0 and the second reaches -m1, shown
    // as "schwach".
    Press(FunctionKey(2));
    Press(FunctionKey(2));
    EXPECT_EQ(At(54, 21, 9), " schwach ");
    // F2 leaves the redraw flag alone, unlike the solid and subdirectory keys below.
    EXPECT_FALSE(kx->K.Redraw);
    Press(FunctionKey(8));
    EXPECT_EQ(At(64, 19, 5), " ein ");
    EXPECT_TRUE(kx->K.Redraw);
    Press(FunctionKey(7));
    EXPECT_EQ(At(54, 19, 5), " ein ");
    EXPECT_TRUE(kx->K.Redraw);
    // A full draw builds the switch line from the state, so it must show all three keys together:
    // -m1, -r and -s+.
    DrawMainScreen(*kx);
    EXPECT_EQ(At(20, 22, 24), " -wC:\\TMP -m1 -r -s+ ▓▓▓");
    // Five presses from -m1 run through 2, 3, 4 and 5 and wrap to 0.
    for (int i = 0; i < 5; ++i) Press(FunctionKey(2));
    EXPECT_EQ(kx->K.State.CompressionSwitch.view(), "-m0");
    Press(FunctionKey(2));
    EXPECT_EQ(kx->K.State.CompressionSwitch.view(), "-m1");
}

TEST_F(MainScreen, SfxKeyWithInstallModuleAndTheExtension) {
    // The typed text waits for the dialog that Shift-F3 opens at the end; plain F3 must not use up
    // any of it.
    Start("\"ZIP\" Enter");
    kx->K.Settings.InstallSfxModule = "IDOS.SFX";
    Press(FunctionKey(3));
    // The module name is joined to the switch without a blank.
    EXPECT_EQ(kx->K.State.SfxSwitch.view(), "-sfxIDOS.SFX");
    EXPECT_EQ(At(64, 21, 5), " ein ");
    EXPECT_EQ(At(72, 21, 5), " EXE ");
    EXPECT_EQ(At(20, 22, 32), " -wC:\\TMP -m5 -s- -sfxIDOS.SFX ▓");
    Press(FunctionKey(3));
    EXPECT_TRUE(kx->K.State.SfxSwitch.empty());
    EXPECT_EQ(At(72, 21, 5), " RAR ");
    // SFX is switched on again, so the extension is changed while the field shows EXE; ZIP must
    // replace it in both the state and the field.
    Press(FunctionKey(3));
    Press(ShiftFunctionKey(3));
    EXPECT_EQ(kx->K.State.ArchiveExt.view(), "ZIP");
    EXPECT_EQ(kx->K.State.BaseExt.view(), "ZIP");
    EXPECT_EQ(At(72, 21, 5), " ZIP ");
}

TEST_F(MainScreen, ModeAndPasswordAndRatioKeys) {
    Start();
    Press(FunctionKey(6));
    EXPECT_EQ(kx->K.State.UpdateMode, 'a');
    EXPECT_TRUE(kx->K.Redraw);
    Press(ShiftFunctionKey(6));
    EXPECT_EQ(At(72, 19, 5), " ein ");
    EXPECT_EQ(At(20, 22, 23), " -wC:\\TMP -m5 -s-  -p ▓");
    Press(AltFunctionKey(2));
    EXPECT_EQ(At(72, 23, 5), " aus ");
    // No archive yet: the totals are zero and so is the rate.
    Press(ShiftFunctionKey(8));
    EXPECT_EQ(At(4, 23, 50), " Status:  Orig.: 0 / Kompr.: 0  / Rate: 0% ▓▓▓▓▓▓▓");
    // The status line is a toggle: the second press puts the background back.
    Press(ShiftFunctionKey(8));
    EXPECT_EQ(At(4, 23, 9), "▓▓▓▓▓▓▓▓▓");
    // Alt-F9 resets the specification to *.* and asks for a redraw only if that changed it, hence
    // one try from *.* and one from *.TXT.
    Press(AltFunctionKey(9));
    EXPECT_FALSE(kx->K.Redraw) << "the specification was *.* already";
    kx->K.Settings.FileSpec = "*.TXT";
    Press(AltFunctionKey(9));
    EXPECT_TRUE(kx->K.Redraw);
    EXPECT_EQ(kx->K.Settings.FileSpec.view(), "*.*");
}

TEST_F(MainScreen, RatioOfAnArchiveListedThroughRar) {
    std::filesystem::copy_file(
        std::string(KX_SOURCE_DIR) +
            "/tests/raropts/fixtures/test_read_format_rar4_solid_encrypted.rar",
        dir / "c/GEHEIM.RAR");
    Start();
    // The name is given without its extension, yet GEHEIM.RAR must be found.
    kx->K.Settings.ArchiveName = "C:\\GEHEIM";
    Press(ShiftFunctionKey(8));
    // Packed data larger than the original gives a negative rate: (72 - 96) / 72 is about -33%.
    EXPECT_EQ(At(13, 23, 40), " Orig.: 72 / Kompr.: 96  / Rate: -33% ▓▓");
}

TEST_F(MainScreen, F1OnTheFirstMenuAndAltF6WithoutSelection) {
    Start("Enter");
    ScreenImage before = S().Image();
    // Menu 1 has no help page behind F1, so the screen must stay exactly as it was.
    Press(FunctionKey(1), 1);
    EXPECT_TRUE(S().Image() == before);
    Press(AltFunctionKey(6));
    EXPECT_NE(Screens().find("Keine Select-Datei vorhanden !"), std::string::npos);
}

TEST_F(MainScreen, ArchiveNameDialogJoinsTheArchiveDirectory) {
    struct Case {
        const char* keys;
        const char* name;
    } cases[] = {
        {"Enter", "C:\\NAMENLOS"},               // unchanged
        {"A-D Enter", "C:\\NAMENLOS"},           // emptied: the old name comes back
        {"A-D \"briefe\" Enter", "C:\\BRIEFE"},  // upper-cased, in the archive directory
        {"A-D \"A:X\" Enter", "A:X"},            // a drive: taken as it stands
        {"\"XYZ\" Esc", "C:\\NAMENLOS"},
    };
    // Start boots anew for each case, so a name set by one case is not the old name of the next:
    // after A:X the Esc case expects C:\NAMENLOS again.
    for (const Case& c : cases) {
        Start(c.keys);
        uint8_t key = ShiftFunctionKey(9);
        FunctionKeyHandler(*kx, key, 2, 1);
        EXPECT_EQ(kx->K.Settings.ArchiveName.view(), c.name) << c.keys;
        // Two more columns than the name take in the blanks on either side, which shows that no
        // rest of a longer name remains.
        EXPECT_EQ(At(4, 21, static_cast<int>(std::string(c.name).size()) + 2),
                  " " + std::string(c.name) + " ")
            << c.keys;
    }
}

TEST_F(MainScreen, SpecificationDialogKeepsTheOldValueForEmptyOrMissingList) {
    struct Case {
        const char* keys;
        const char* spec;
    } cases[] = {
        {"A-D \"*.TXT *.DOC\" Enter", "*.TXT *.DOC"},
        {"A-D Enter", "*.*"},
        {"A-D \"@C:\\TMP\\KOLLIX.SEL\" Enter", "*.*"},  // no selection list yet
    };
    for (const Case& c : cases) {
        // The fresh boot brings *.* back as the old value, which the empty input and the missing
        // list must leave in place.
        Start(c.keys);
        uint8_t key = FunctionKey(9);
        FunctionKeyHandler(*kx, key, 2, 1);
        EXPECT_EQ(kx->K.Settings.FileSpec.view(), c.spec) << c.keys;
    }
}

TEST_F(MainScreen, ClockStandsWhereTheScreenPutsIt) {
    Start();
    // ShowClock draws even though Start marked the clock as not installed.
    ShowClock(*kx);
    // The time differs from run to run, so only the width is compared.
    EXPECT_EQ(At(71, 1, 10).size(), 10u);
    EXPECT_EQ(S().AttrAt(71, 1), 0x1E);
    kx->Clock.Row = 0;  // moved off the screen
    // The x signs would be overwritten if the clock were still drawn at its old place.
    S().Fill(71, 1, 80, 1, 'x', 0x07);
    ShowClock(*kx);
    EXPECT_EQ(At(71, 1, 10), "xxxxxxxxxx");
}

// Without a lister and without 4DOS the selection file goes through the command processor's
// MORE: a page of 24 lines, the prompt on the last row, a key for each further page, and the
// last page stays until a key.
TEST_F(MainScreen, WithoutAListerMorePagesTheSelectionFile) {
    // One Enter turns the page at the prompt of MORE, the other ends the wait on the last page.
    Boot("Enter Enter");
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
    test::WriteFile(dir / "c/TMP/KOLLIX.SEL", text);
    // This lister does not exist, which forces the way through MORE.
    kx->K.Settings.Lister = "C:\\FEHLT.COM";
    ShowSelectionFile(*kx);
    auto screens = test::ReadDumpScreens(dir / "dump.txt");
    ASSERT_FALSE(screens.empty());
    // The page after the key: MORE wrote on over its prompt, the screen scrolled by six.
    const auto& last = screens.back();
    for (int row = 1; row <= 23; ++row) {
        // Row 1 shows Zeile 8 and row 23 the last line, Zeile 30; each is padded to the full 80
        // columns, so no rest of the prompt may remain.
        std::string line = "Zeile " + std::to_string(row + 7);
        EXPECT_EQ(last[row - 1], line + std::string(80 - line.size(), ' ')) << row;
    }
    EXPECT_NE(last[24].find("Bitte beliebige Taste drücken"), std::string::npos) << last[24];
    // A leftover key would mean that one of the two waits did not happen.
    EXPECT_FALSE(pc->GetConsole().NextEvent(0)) << "a key was left over";
}

}  // namespace
}  // namespace kx
