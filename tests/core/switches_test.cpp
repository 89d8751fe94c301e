// The switch rules of the command tail: substrings, the frame rule and the swap mode.
#include <gtest/gtest.h>

#include "core/switches.h"

namespace kx {
namespace {

// Runs a command tail through the switch evaluators and returns the resulting state, which the
// tests below compare. The tail is put into capitals first, then the start, archive, overriding
// and run switches are evaluated in this order on the same state.
KollixState WithTail(std::string_view tail) {
    KollixState k;
    k.CommandTail = UpperCaseGerman(tail);
    EvaluateStartSwitches(k);
    EvaluateArchiveSwitches(k);
    EvaluateOverridingSwitches(k);
    EvaluateRunSwitches(k);
    return k;
}

// Without a usable number the argument is 1. It is kept in one byte, so 300 becomes 300 - 256 =
// 44. In the table 1, 2 and 4 select the styles 6, 7 and 9, while 7 and above stand for
// themselves.
TEST(FrameRule, TableOfTails) {
    struct Case {
        const char* tail;
        int frameArg;
        int style;
    } cases[] = {
        {"", 1, 6},          {" /#0", 0, 0},     {" /#4", 4, 9},     {" /#65", 65, 65},
        {" /#300", 44, 44},  {" /#X", 1, 6},     {" /#", 1, 6},      {" /#000", 1, 6},
        {" /#007", 7, 7},    {" /#12A", 12, 12}, {" /#1A2", 1, 6},   {" /#2 /S", 2, 7},
    };
    for (const Case& c : cases) {
        KollixState k = WithTail(c.tail);
        EXPECT_EQ(k.Switches.FrameArg, c.frameArg) << "tail '" << c.tail << "'";
        EXPECT_EQ(k.FrameStyle, c.style) << "tail '" << c.tail << "'";
    }
}

TEST(Switches, LongerSwitchesSetTheShorterOnesTheyContain) {
    KollixState sfx = WithTail(" /sfx");
    EXPECT_TRUE(sfx.Settings.AutoSave);  // "/SFX" holds "/S"
    EXPECT_EQ(sfx.State.SfxSwitch.view(), "-sfx");

    // "/BM" contains "/B", so the saver is switched on as well.
    KollixState bm = WithTail("/BM");
    EXPECT_TRUE(bm.Switches.ScreenSaver);
    EXPECT_TRUE(bm.Switches.SaverIgnoresMouse);

    KollixState asx = WithTail("/ASX");
    EXPECT_EQ(asx.State.RoutineSfxSwitch.view(), "-sfx");

    KollixState isfx = WithTail(" /isfx=idos.sfx");
    EXPECT_EQ(isfx.Settings.InstallSfxModule.view(), "IDOS.SFX");
    EXPECT_EQ(isfx.State.SfxSwitch.view(), "-sfxIDOS.SFX");
    EXPECT_FALSE(isfx.Settings.AutoSave);  // "/ISFX=" is not "/SFX"

    // The module name ends at the next slash, and the switch behind it still counts.
    KollixState word = WithTail("/ISFX=A.SFX/P");
    EXPECT_EQ(word.Settings.InstallSfxModule.view(), "A.SFX");
    EXPECT_TRUE(word.State.PasswordMode);
}

// What counts is the order of the checks, not the order in the tail: /NOXMS /NOEMS gives 518, the
// value of /NOEMS, and /DSWAP or /COMPAT beats both.
TEST(Switches, SwapModeFirstMatchWins) {
    struct Case {
        const char* tail;
        int mode;
    } cases[] = {
        {"", 519},          {"/DSWAP", 516},        {"/COMPAT", 516},    {"/NOEMS", 518},
        {"/NOXMS", 517},    {"/NOXMS /DSWAP", 516}, {"/NOXMS /NOEMS", 518},
        {"/COMPAT /NOXMS", 516},
    };
    for (const Case& c : cases) EXPECT_EQ(WithTail(c.tail).Switches.SwapMode, c.mode) << c.tail;
}

TEST(Switches, CompatWinsOverTheScreenSaver) {
    KollixState k = WithTail("/COMPAT /B");
    EXPECT_FALSE(k.Switches.ScreenSaver);
    // Set although the tail holds no /BM.
    EXPECT_TRUE(k.Switches.SaverIgnoresMouse);
    EXPECT_TRUE(k.Switches.NoEms);
}

}  // namespace
}  // namespace kx
