// The toolkit on a headless console: windows restore what lay beneath, frames and shadows,
// the window limit, stream output, and key and mouse reading under a key script.
#include "platform/toolkit/toolkit.h"

#include <gtest/gtest.h>

#include "platform/text/cp437.h"

namespace kx {
namespace {

// Drives the toolkit on a headless console and checks the result in the console's screen cells,
// bell count and clock. Each test builds a Pc, whose key script supplies keys, mouse events and
// waits; the waits pass on the console's clock, so the expected times are exact numbers. The
// console is declared before the toolkit because the toolkit is built on a reference to it and
// must be destroyed first. Tests also push events back into the console, where the last one pushed
// is read first.
struct Pc {
    explicit Pc(std::string_view script = "")
        : console(MakeHeadlessConsole(script)), tk(*console) {}
    std::unique_ptr<Console> console;
    Toolkit tk;
    Screen& screen() { return console->TextScreen(); }
};

// Every cell different, so a cell put back in the wrong place shows.
void FillPattern(Screen& s) {
    for (int r = 1; r <= ScreenRows; ++r) {
        for (int c = 1; c <= ScreenColumns; ++c) {
            // Characters run from '!' to 'z', and within a row no two are alike, as 7 shares no
            // factor with 90. The mask 0x7F keeps the blink bit out of the attribute.
            s.Put(c, r, uint8_t('!' + (c * 7 + r * 3) % 90), uint8_t((c + r * 11) & 0x7F));
        }
    }
}

TEST(Toolkit, MakeAttrNeverSetsBlink) {
    EXPECT_EQ(MakeAttr(15, 1), 0x1F);
    EXPECT_EQ(MakeAttr(0, 7), 0x70);
    // Background 12 loses its high bit and becomes 4, giving 0x4E; below, foreground 31 is cut to
    // 15.
    EXPECT_EQ(MakeAttr(14, 12), 0x4E);
    EXPECT_EQ(MakeAttr(31, 0), 0x0F);
}

TEST(Windows, NestedWindowsWithShadowsPutBackEveryByte) {
    Pc pc;
    FillPattern(pc.screen());
    pc.tk.SetCursorPos(7, 9);
    pc.tk.SetCursorShape(CursorShape::Insert);
    ScreenImage before = pc.screen().Image();

    pc.tk.OpenWindow(10, 5, 50, 15, 14, 1, 6);
    // Taken before the cursor moves again: the position and shape set next belong to what the
    // second window must bring back.
    ScreenImage afterFirst = pc.screen().Image();
    pc.tk.SetCursorPos(20, 8);
    pc.tk.SetCursorShape(CursorShape::Hidden);
    pc.tk.OpenWindow(30, 10, 79, 24, 15, 4, 7);  // shadow reaches column 80 and row 25
    // Overlaps both earlier windows, so the saved areas can only be put back correctly in reverse
    // order of opening.
    pc.tk.OpenWindow(2, 2, 40, 20, 0, 7, 5);
    EXPECT_EQ(pc.tk.OpenWindowCount(), 3);

    pc.tk.CloseWindow();
    pc.tk.CloseWindow();
    EXPECT_EQ(pc.screen().Image(), afterFirst);
    // Closing the second window restores the cursor as it was when that window opened: column 20
    // and hidden.
    EXPECT_EQ(pc.tk.CursorColumn(), 20);
    EXPECT_EQ(pc.tk.GetCursorShape(), CursorShape::Hidden);
    pc.tk.CloseWindow();
    EXPECT_EQ(pc.screen().Image(), before);
    EXPECT_EQ(pc.tk.CursorColumn(), 7);
    EXPECT_EQ(pc.tk.CursorRow(), 9);
    EXPECT_EQ(pc.tk.GetCursorShape(), CursorShape::Insert);
    pc.tk.CloseWindow();  // nothing open: nothing happens
    EXPECT_EQ(pc.screen().Image(), before);
}

TEST(Windows, ShadowKeepsCharactersAndNeedsRoomOnTheLeft) {
    Pc pc;
    FillPattern(pc.screen());
    ScreenImage before = pc.screen().Image();
    pc.tk.OpenWindow(10, 5, 20, 9, 14, 1, 6);
    Screen& s = pc.screen();
    // The image holds two bytes per cell, character then attribute, row by row from a 1-based
    // position: column 21, row 6 is at (5 * 80 + 20) * 2 = 840, its attribute at 841.
    auto beforeChar = [&](int c, int r) { return before[((r - 1) * 80 + c - 1) * 2]; };
    // The window ends at column 20 and row 9, so its shadow lies one cell further out and starts
    // one row down, in column 21 from row 6 to 10.
    for (int r = 6; r <= 10; ++r) {
        EXPECT_EQ(s.AttrAt(21, r), ShadowAttr) << r;
        EXPECT_EQ(s.CharAt(21, r), beforeChar(21, r)) << r;
    }
    for (int c = 11; c <= 21; ++c) EXPECT_EQ(s.AttrAt(c, 10), ShadowAttr) << c;
    EXPECT_NE(s.AttrAt(21, 5), ShadowAttr);   // not beside the top row
    EXPECT_NE(s.AttrAt(10, 10), ShadowAttr);  // not below the left edge
    EXPECT_EQ(s.CharAt(15, 7), ' ');
    EXPECT_EQ(s.AttrAt(15, 7), 0x1E);
    pc.tk.CloseWindow();

    pc.tk.OpenWindow(1, 5, 20, 9, 14, 1, 6);  // left edge on column 1: no shadow
    // `before` still serves for comparison here because closing the first window put the pattern
    // back.
    EXPECT_EQ(s.AttrAt(21, 7), before[((7 - 1) * 80 + 21 - 1) * 2 + 1]);
    EXPECT_EQ(s.AttrAt(5, 10), before[((10 - 1) * 80 + 5 - 1) * 2 + 1]);
    pc.tk.OpenWindow(30, 5, 40, 9, 14, 1, 2);  // style 2: no shadow either
    EXPECT_NE(s.AttrAt(41, 7), ShadowAttr);
}

TEST(Windows, FrameGlyphsOfEachStyle) {
    struct {
        int style;
        const char* top;     // top row of a window 5 wide
        const char* middle;  // an inner row
        const char* bottom;
    } const cases[] = {
        {0, "     ", "     ", "     "},  {1, "┌───┐", "│   │", "└───┘"},
        {2, "╔═══╗", "║   ║", "╚═══╝"},  {3, "╓───╖", "║   ║", "╙───╜"},
        {4, "╒═══╕", "│   │", "╘═══╛"},  {5, "     ", "     ", "     "},
        {6, "┌───┐", "│   │", "└───┘"},  {7, "╔═══╗", "║   ║", "╚═══╝"},
        {9, "╒═══╕", "│   │", "╘═══╛"},  {177, "▒▒▒▒▒", "▒   ▒", "▒▒▒▒▒"},
        {42, "*****", "*   *", "*****"},
    };
    // Each style gets a fresh PC, so no window of an earlier style stays open. Styles 6, 7 and 9
    // draw the frames of 1, 2 and 4, while 177 and 42 are themselves the character codes of the
    // border.
    for (const auto& c : cases) {
        Pc pc;
        pc.tk.OpenWindow(10, 3, 14, 6, 7, 0, c.style);
        EXPECT_EQ(pc.screen().Text(10, 3, 5), c.top) << "style " << c.style;
        EXPECT_EQ(pc.screen().Text(10, 4, 5), c.middle) << "style " << c.style;
        EXPECT_EQ(pc.screen().Text(10, 6, 5), c.bottom) << "style " << c.style;
    }
    FrameChars single = FrameCharsForStyle(1);
    EXPECT_EQ(
        Cp437ToUtf8(std::string{char(single.teeDown), char(single.teeUp), char(single.teeLeft)},
                    Cp437Mode::Screen),
        "┬┴┤");
    FrameChars mixed = FrameCharsForStyle(3);
    EXPECT_EQ(Cp437ToUtf8(std::string{char(mixed.teeDown), char(mixed.teeUp), char(mixed.teeLeft)},
                          Cp437Mode::Screen),
              "╥╨╢");
}

TEST(WindowsDeathTest, EleventhWindowEndsTheProgram) {
    Pc pc;
    // The last of ten windows would span columns 10 to 39 and rows 10 to 19, so all lie on the
    // screen and only their number matters.
    for (int i = 0; i < MaxWindows; ++i) pc.tk.OpenWindow(1 + i, 1 + i, 30 + i, 10 + i, 7, 1, 6);
    EXPECT_EQ(pc.tk.OpenWindowCount(), MaxWindows);
    // The statement runs in a child process, so the exit does not end the test program.
    EXPECT_EXIT(pc.tk.OpenWindow(1, 1, 5, 5, 7, 1, 1),
                ::testing::ExitedWithCode(WindowLimitExitCode), "mehr als 10 Fenster");
}

TEST(FastWrite, WritesCentresAndReads) {
    Pc pc;
    pc.tk.SetCursorPos(3, 3);
    pc.tk.WriteText(5, 2, 15, 1, Cp("Größe"));
    EXPECT_EQ(pc.screen().Text(5, 2, 5), "Größe");
    EXPECT_EQ(pc.tk.ReadAttrAt(6, 2), 0x1F);
    // Cp makes each umlaut a single byte, so column 6 holds the r of "Größe", 0x72.
    EXPECT_EQ(pc.tk.ReadCharAt(6, 2), 0x72);
    EXPECT_EQ(pc.tk.CursorColumn(), 3);  // fast writing leaves the cursor
    // Four characters in 80 columns leave 76 free, 38 on each side, so the text starts at column
    // 39.
    pc.tk.WriteCentred(4, 1, 80, 0x07, "abcd");
    EXPECT_EQ(pc.screen().Text(39, 4, 4), "abcd");
    pc.tk.WriteCentred(5, 11, 15, 0x07, "abcdefgh");  // cut to the width
    // Columns 11 to 15 take five letters; reading from 10 to 16 shows that neither neighbour was
    // written.
    EXPECT_EQ(pc.screen().Text(10, 5, 7), " abcde ");
}

TEST(Crt, StreamOutputWrapsAndScrollsInsideTheTextWindow) {
    Pc pc;
    Screen& s = pc.screen();
    s.Write(1, 1, "Kopfzeile", 0x07);
    s.Write(1, 2, "zweite", 0x07);
    pc.tk.TextWindow(1, 3, 80, 25);
    pc.tk.SetTextAttr(0x1E);
    pc.tk.ClrScr();
    // WhereY counts from the top of the text window, CursorRow from the top of the screen: row 1
    // of a window starting at row 3 is screen row 3.
    EXPECT_EQ(pc.tk.WhereY(), 1);
    EXPECT_EQ(pc.tk.CursorRow(), 3);
    for (int i = 1; i <= 25; ++i) pc.tk.WriteLn("Zeile " + std::to_string(i));
    EXPECT_EQ(s.Text(1, 1, 9), "Kopfzeile");  // outside the window: untouched
    EXPECT_EQ(s.Text(1, 2, 6), "zweite");
    EXPECT_EQ(s.Text(1, 3, 7), "Zeile 4");  // 25 lines and a line end in 23 rows
    EXPECT_EQ(s.Text(1, 24, 8), "Zeile 25");
    EXPECT_EQ(s.Text(1, 25, 8), "        ");
    // The row scrolled in at the bottom is filled with the current text attribute.
    EXPECT_EQ(s.AttrAt(1, 25), 0x1E);
    EXPECT_EQ(pc.tk.WhereX(), 1);
    EXPECT_EQ(pc.tk.WhereY(), 23);

    pc.tk.GotoXY(79, 1);
    pc.tk.Write("xyz");  // wraps at the right edge
    EXPECT_EQ(s.Text(79, 3, 2), "xy");
    EXPECT_EQ(s.Text(1, 4, 1), "z");
    // Writing starts at column 2, after the z: a and b go to columns 2 and 3, the backspace lets c
    // replace b, and the carriage return lets d replace z, giving "dac".
    pc.tk.Write("ab\bc\rd");
    EXPECT_EQ(s.Text(1, 4, 3), "dac");
    pc.tk.Write("\a");
    EXPECT_EQ(pc.console->BellCount(), 1);
    pc.tk.GotoXY(0, 1);  // outside the window: ignored
    EXPECT_EQ(pc.tk.WhereX(), 2);
    pc.tk.ResetTextWindow();
    EXPECT_EQ(pc.tk.CursorRow(), 1);
}

TEST(Keys, ReadKeyTimeoutGoesIn100MsStepsAndReturnsZero) {
    Pc pc("Wait:1200 Enter");
    Clock& clock = pc.console->SystemClock();
    // 750 ms is no multiple of the step, so the wait runs on to 800 ms.
    EXPECT_EQ(pc.tk.ReadKeyTimeout(750), 0);
    EXPECT_EQ(clock.TicksMs(), 800);
    EXPECT_EQ(pc.tk.ReadKeyTimeout(1000), 13);  // after the remaining 400 ms
    EXPECT_EQ(clock.TicksMs(), 1200);
    // A timeout of 0 returns at once when no key is waiting.
    EXPECT_EQ(pc.tk.ReadKeyTimeout(0), 0);
}

TEST(Keys, MouseMovementBeyondTheSensitivityIsReported) {
    Pc pc("MouseUp MouseDown MouseRight MouseLeft #65");
    EXPECT_EQ(pc.tk.ReadKey(), key::MouseMoveUp);
    EXPECT_EQ(pc.tk.ReadKey(), key::MouseMoveDown);
    EXPECT_EQ(pc.tk.ReadKey(), key::MouseMoveRight);
    EXPECT_EQ(pc.tk.ReadKey(), key::MouseMoveLeft);
    EXPECT_EQ(pc.tk.ReadKey(), 'A');

    // Small movements add up from the home position; within 1 row / 3 columns nothing.
    Pc small("#66");
    Console& c = *small.console;
    // The event pushed last is read first, so the (-2, 0) move comes before this one and the sum
    // grows from 2 columns to 4.
    c.UngetEvent(InputEvent::Move(-2, 1));
    c.UngetEvent(InputEvent::Move(-2, 0));
    // 2 columns left: nothing yet; 4 columns left and 1 row down: left.
    EXPECT_EQ(small.tk.ReadKey(), key::MouseMoveLeft);
    c.UngetEvent(InputEvent::Move(3, 1));
    EXPECT_EQ(small.tk.ReadKey(), 'B');  // home again at the read: 3 columns, 1 row is within
}

TEST(Keys, ReadKeyNoMoveIgnoresMovement) {
    Pc pc("MouseUp MouseLeft Enter");
    EXPECT_EQ(pc.tk.ReadKeyNoMove(), 13);
}

TEST(Keys, ButtonIsReportedOnceAfterReleaseAndKeysTypedMeanwhileStay) {
    Pc pc("MouseL MouseR Esc");
    Clock& clock = pc.console->SystemClock();
    EXPECT_EQ(pc.tk.ReadKey(), key::MouseLeft);
    EXPECT_GE(clock.TicksMs(), 200);
    EXPECT_FALSE(pc.console->Mouse().leftDown);  // released before the read returned
    EXPECT_EQ(pc.tk.ReadKeyTimeout(500), key::MouseRight);
    EXPECT_EQ(pc.tk.ReadKey(), 27);

    Pc held("#67");
    Console& c = *held.console;
    // Pushed in reverse: the read meets button down, then x, then button up. The x typed while the
    // button was held must be kept and come out before the script's C.
    c.UngetEvent(InputEvent::Up(MouseButton::Left));
    c.UngetEvent(InputEvent::Key('x'));
    c.UngetEvent(InputEvent::Down(MouseButton::Left));
    EXPECT_EQ(held.tk.ReadKey(), key::MouseLeft);
    EXPECT_EQ(held.tk.ReadKey(), 'x');
    EXPECT_EQ(held.tk.ReadKey(), 'C');
}

TEST(Keys, SaverLoopSeesKeysAndButtons) {
    Pc pc("Wait:300 MouseL Enter");
    int polls = 0;
    while (!pc.tk.KeyPressed() && !pc.tk.MouseButtonDown()) {
        pc.tk.Delay(100);
        // Bounds the loop, so that a press that is never seen fails the test instead of hanging
        // it.
        ASSERT_LT(++polls, 20);
    }
    EXPECT_EQ(polls, 3);
    pc.tk.FlushKeys();
    // The flush drops the mouse press that ended the loop, yet the Enter behind it in the script
    // still arrives.
    EXPECT_EQ(pc.tk.ReadKey(), 13);
}

TEST(Keys, IdleHookRunsWhileWaitingAndBeepRingsTheBell) {
    Pc pc("Wait:350 Enter");
    int idle = 0;
    pc.tk.SetIdleHook([&] { ++idle; });
    EXPECT_EQ(pc.tk.ReadKeyTimeout(1000), 13);
    // Enter falls due at 350 ms, so the hook runs at least at 0, 100, 200 and 300 ms; the tone
    // then moves the clock from 350 to 400.
    EXPECT_GE(idle, 4);  // once at the start, then at every 100 ms poll
    pc.tk.Beep();
    EXPECT_EQ(pc.console->BellCount(), 1);
    EXPECT_EQ(pc.console->SystemClock().TicksMs(), 400);  // the 50 ms tone takes its time
}

}  // namespace
}  // namespace kx
