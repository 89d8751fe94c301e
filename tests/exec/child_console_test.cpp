// Children on the PC's child terminal: their output on the screen memory, keys from the PC's
// keyboard, redirected output kept off the screen.
#include "platform/exec/child_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vterm.h>

#include "platform/console/key_decoder.h"
#include "platform/exec/child_keys.h"
#include "platform/exec/exec.h"
#include "tests/exec/exec_fixture.h"

namespace kx {
namespace {

class ChildConsoleTest : public test::ExecFixture {
  protected:
    DosResult<uint16_t> Run(Console& console, const std::string& file, const std::string& tail,
                            ChildStdio stdio = {}) {
        ExecRequest r;
        r.programFile = file;
        r.commandTail = tail;
        r.stdio = stdio;
        return ExecProgram(*dos, r, &console);
    }
    static std::string Row(Console& c, int row) {
        std::string s = c.TextScreen().RowText(row);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};

TEST_F(ChildConsoleTest, OutputLandsWhereTheScreenStandsAndStays) {
    auto console = MakeHeadlessConsole();
    Screen& s = console->TextScreen();
    s.Write(1, 1, "KEEP ME", 0x1E);
    s.SetCursor(1, 3);
    Script("paint", "printf 'A\\033[31mB\\033[0m\\342\\226\\210\\n'; printf 'next'\n");
    auto r = Run(*console, "C:\\PAINT", "");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(Row(*console, 1), "KEEP ME");
    EXPECT_EQ(s.AttrAt(1, 1), 0x1E);
    EXPECT_EQ(Row(*console, 3), "AB█");
    EXPECT_EQ(s.AttrAt(1, 3), 0x07);
    EXPECT_EQ(s.AttrAt(2, 3), 0x04);  // ANSI red is DOS colour 4
    EXPECT_EQ(s.CharAt(3, 3), 0xDB);
    EXPECT_EQ(Row(*console, 4), "next");
    EXPECT_EQ(s.CursorRow(), 4);
    EXPECT_EQ(s.CursorColumn(), 5);
}

TEST_F(ChildConsoleTest, ScreenAndTerminalTextRoundTrip) {
    // Every glyph and colour the PC can show comes back from the emulator unchanged.
    auto console = MakeHeadlessConsole();
    Screen& s = console->TextScreen();
    for (int i = 0; i < 256; ++i) {
        s.Put(1 + i % 80, 1 + i / 80, static_cast<uint8_t>(i), static_cast<uint8_t>(i & 0x7F));
    }
    s.Put(1, 5, 'x', 0x8F);
    ScreenImage before = s.Image();
    Script("quiet", "true\n");
    ASSERT_TRUE(Run(*console, "C:\\QUIET", "").ok());
    for (std::size_t i = 0; i < before.size(); i += 2) {
        uint8_t ch = before[i] == 0 ? ' ' : before[i];
        ASSERT_EQ(s.Image()[i], ch) << "cell " << i / 2;
        ASSERT_EQ(s.Image()[i + 1], before[i + 1]) << "cell " << i / 2;
    }
}

TEST_F(ChildConsoleTest, KeysOfThePcReachTheChild) {
    auto console = MakeHeadlessConsole("\"hallo \" #132 Left Enter");
    Script("ask",
           "printf 'Name? '; IFS= read -r line; printf '%s' \"$line\" > \"$KX_PROBE_OUT\"\n");
    ASSERT_TRUE(Run(*console, "C:\\ASK", "").ok());
    // The terminal's line editing saw the keys: Left is an escape sequence, so the line holds
    // it; the text before came as typed, ä as UTF-8.
    EXPECT_EQ(ProbeReport(), "hallo ä\x1b[D");
    EXPECT_EQ(Row(*console, 1).substr(0, 11), "Name? hallo");
}

TEST_F(ChildConsoleTest, ScriptKeysGoToAChildOnlyWhileItWaitsForThem) {
    // A silent child asleep on something else than its terminal (here a timer in select) is
    // busy: the keys stay for whoever asks next, our own program polling its console (which
    // redraws its cursor all the while), then the PC.
    auto console = MakeHeadlessConsole("\"x\" Enter \"y\"");
    Script("nap", "perl -e 'select(undef, undef, undef, 0.6)'\n");
    ASSERT_TRUE(Run(*console, "C:\\NAP", "").ok());
    ASSERT_TRUE(Run(*console, DosName(test::ProbeHostPath()), " KEY").ok());
    EXPECT_NE(ProbeReport().find("KEY=120\n"), std::string::npos) << ProbeReport();
    auto left = console->NextEvent(0);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->code, 'y');
}

TEST_F(ChildConsoleTest, RedirectedOutputNeverReachesTheScreen) {
    auto console = MakeHeadlessConsole();
    Script("say", "echo to-file; echo to-screen >&2\n");
    int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ChildStdio stdio;
    stdio.fd[1] = out;
    ASSERT_TRUE(Run(*console, "C:\\SAY", "", stdio).ok());
    ::close(out);
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), "to-file\n");
    EXPECT_EQ(Row(*console, 1), "to-screen");
    EXPECT_EQ(Row(*console, 2), "");
}

TEST_F(ChildConsoleTest, OurProgramOnTheChildTerminalWritesTextAndRawToAFile) {
    auto console = MakeHeadlessConsole();
    std::string probe = DosName(test::ProbeHostPath());
    ASSERT_TRUE(Run(*console, probe, " PRINT=\x84\x94\x81").ok());
    EXPECT_EQ(Row(*console, 1), "äöü");
    int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ChildStdio stdio;
    stdio.fd[1] = out;
    ASSERT_TRUE(Run(*console, probe, " PRINT=\x84\x94\x81", stdio).ok());
    ::close(out);
    EXPECT_EQ(test::ReadFile(dir / "out.txt"), "\x84\x94\x81\r\n");
    std::string report = ProbeReport();
    EXPECT_NE(report.find("RAW=0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("RAW=1\n"), std::string::npos) << report;
    // The child terminal is a terminal of its own: the PC's test controls stay with the PC.
    EXPECT_NE(report.find("HOST:TERM=xterm\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// Every key code the keyboard layer delivers, sent to a child as the child terminal encodes
// it, decodes back to the same code in our own programs' key decoder.
TEST(ChildKeys, KeysComeBackAsTheSameCode) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    vterm_obtain_screen(vt);
    std::string failures;
    for (int code = 1; code < 256; ++code) {
        ChildKey key = ChildKeyFor(static_cast<uint8_t>(code));
        auto mods = static_cast<VTermModifier>(key.modifiers);
        if (key.kind == ChildKey::Kind::Named) {
            vterm_keyboard_key(vt, static_cast<VTermKey>(key.namedKey), mods);
        } else {
            vterm_keyboard_unichar(vt, static_cast<uint32_t>(key.character), mods);
        }
        char bytes[64];
        std::size_t n = vterm_output_read(vt, bytes, sizeof bytes);
        KeyDecoder decoder(TerminalProfile::Xterm);
        auto events = decoder.Feed(std::string_view(bytes, n), true);
        // Ctrl-H is Backspace and DEL is Backspace on a terminal: both give 8.
        int expected = code == 127 ? 8 : code;
        if (events.size() != 1 || events[0].code != expected) {
            failures += " " + std::to_string(code);
        }
    }
    vterm_free(vt);
    EXPECT_EQ(failures, "") << "codes that did not come back";
}

}  // namespace
}  // namespace kx
