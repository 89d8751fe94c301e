// The console headless: options, opening errors, the key script over virtual time, dumps,
// the end of a used-up script, the clock and the attribute colours of the renderer.
#include "platform/console/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/console/display.h"

namespace kx {
namespace {

// Runs the console without a terminal: a script supplies the keys, and timed reads and sleeps move
// a virtual clock instead of waiting. The tests follow that clock step by step, because it decides
// when a scripted key arrives. Dumps and key files go to temporary paths that carry the process
// id, so that parallel runs don't overwrite each other. Cases that end the process run in a child,
// and the parent reads the dump the child left behind. The last tests check date parsing and the
// colour sequences by themselves.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "/kx_console_" + std::to_string(::getpid()) + "_" + name;
}

// Reads in binary so that line ends and offsets stay as written. A file that can't be opened gives
// an empty string, so a missing dump shows up as a failed search.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ConsoleOptions, ComeFromTheEnvironment) {
    std::map<std::string, std::string> env = {{"KX_SCREEN", "headless"},
                                              {"KX_KEYS", "Enter"},
                                              {"KX_DUMP", "/tmp/d"},
                                              {"KX_CLOCK", "2024-05-01 12:00:00"},
                                              {"TERM", "linux"}};
    // Captures env by reference, so the clear() below is seen by later calls. The pointer it
    // returns belongs to the map's string and lasts only as long as that entry.
    auto get = [&](const char* n) -> const char* {
        auto it = env.find(n);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    // The second argument says whether there is a terminal. Here headless comes from KX_SCREEN
    // alone, so noTerminal stays false.
    ConsoleOptions o = ReadConsoleOptions(get, true);
    EXPECT_TRUE(o.headless);
    EXPECT_FALSE(o.noTerminal);
    EXPECT_EQ(o.keys, "Enter");
    EXPECT_FALSE(o.keysFile);
    EXPECT_EQ(o.dumpPath, "/tmp/d");
    EXPECT_EQ(o.clock, "2024-05-01 12:00:00");
    EXPECT_EQ(o.term, "linux");

    env.clear();
    o = ReadConsoleOptions(get, true);
    EXPECT_FALSE(o.headless);
    o = ReadConsoleOptions(get, false);  // no terminal: headless, and it says why
    EXPECT_TRUE(o.headless);
    EXPECT_TRUE(o.noTerminal);
}

TEST(OpenConsole, RejectsBadScriptClockAndFile) {
    ConsoleOptions o;
    o.headless = true;
    o.keys = "Enter F13";
    ConsoleOpenResult r = OpenConsole(o);
    EXPECT_FALSE(r.console);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.message, "kollix: KX_KEYS: unbekanntes Tastensymbol \"F13\"");

    // Takes away the bad script, so that the next failure can only come from the key file.
    o.keys.reset();
    o.keysFile = TempPath("missing-keys");
    r = OpenConsole(o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.message.find("KX_KEYS_FILE"), std::string::npos);

    std::string file = TempPath("keys");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // OpenConsole reads it.
    std::ofstream(file) << "Enter\n\"x\" Tab\n";
    o.keysFile = file;
    r = OpenConsole(o);
    ASSERT_TRUE(r.console) << r.message;
    EXPECT_EQ(r.console->NextEvent(-1), InputEvent::Key(13));
    EXPECT_EQ(r.console->NextEvent(-1), InputEvent::Key('x'));
    EXPECT_EQ(r.console->NextEvent(-1), InputEvent::Key(9));
    // Ends this console first; assigning the next result to r would destroy it only after the new
    // OpenConsole call had run.
    r.console.reset();
    ::unlink(file.c_str());

    o.keysFile.reset();
    // Well formed, but no such day, so checking the digits alone would let it through.
    o.clock = "2024-02-30 10:00:00";
    r = OpenConsole(o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.message.find("KX_CLOCK"), std::string::npos);
}

TEST(ConsoleScript, WaitStepsAreUsedUpByTimeAndSkippedByUntimedReads) {
    auto c = MakeHeadlessConsole("Wait:250 Enter Wait:5000 #65");
    Clock& clock = c->SystemClock();
    EXPECT_EQ(c->NextEvent(100), std::nullopt);  // 100 of the 250 ms pass
    EXPECT_EQ(clock.TicksMs(), 100);
    // 150 ms of the wait are left, so the read returns at 250 and not after its full 1000 ms.
    EXPECT_EQ(c->NextEvent(1000), InputEvent::Key(13));  // the rest of the wait, then Enter
    EXPECT_EQ(clock.TicksMs(), 250);
    EXPECT_EQ(c->NextEvent(-1), InputEvent::Key(65));  // no time limit: the Wait is skipped
    EXPECT_EQ(c->NextEvent(300), std::nullopt);        // used up: a timed read times out
    // 250 + 300: the skipped Wait:5000 added nothing to the clock.
    EXPECT_EQ(clock.TicksMs(), 550);
}

TEST(ConsoleScript, SleepUsesUpWaitsSoPollingLoopsSeeTheKey) {
    auto c = MakeHeadlessConsole("Wait:300 Esc");
    int polls = 0;
    while (!c->KeyPending()) {
        c->Sleep(100);
        // Stops the loop if the key never arrives; 300 ms in sleeps of 100 should take three
        // rounds.
        ASSERT_LT(++polls, 10);
    }
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(c->NextEvent(0), InputEvent::Key(27));
}

TEST(ConsoleScript, IdleHookRunsAtEveryPoll) {
    auto c = MakeHeadlessConsole("Wait:1000 Enter");
    int idle = 0;
    c->SetIdleHook([&] { ++idle; });
    // The Wait:1000 keeps Enter out of reach, so the read runs to its limit; the last poll is cut
    // to 50 ms.
    EXPECT_EQ(c->NextEvent(450), std::nullopt);
    EXPECT_EQ(idle, 5);  // 100 ms polls: 100, 200, 300, 400, 450
}

TEST(ConsoleScript, FlushKeepsStepsNotReachedYet) {
    auto c = MakeHeadlessConsole("#65 #66");
    EXPECT_TRUE(c->KeyPending());  // 'A' has arrived
    // Drops 'A', which KeyPending has let arrive. Dropping the whole script would lose the 'B'
    // meant for a later question.
    c->FlushInput();
    EXPECT_EQ(c->NextEvent(-1), InputEvent::Key(66));
}

TEST(ConsoleScript, UsedUpScriptEndsTheProgramWith124AndDumps) {
    std::string dump = TempPath("end.txt");
    ::unlink(dump.c_str());
    // The block runs in a child process. Its first read takes Enter, BeginKeyWait writes dump 1,
    // and the second read finds no step left, which writes dump 2 and exits with 124.
    EXPECT_EXIT(
        {
            auto c = MakeHeadlessConsole("Enter", dump);
            c->SetEndHandler([](int code) { std::fprintf(stderr, "end handler %d\n", code); });
            c->TextScreen().Write(1, 1, "Hallo", 0x07);
            c->NextEvent(-1);
            c->BeginKeyWait();
            c->NextEvent(-1);
        },
        ::testing::ExitedWithCode(124), "end handler 124");
    std::string text = ReadFile(dump);
    EXPECT_NE(text.find("=== screen 1\nHallo"), std::string::npos);
    EXPECT_NE(text.find("=== screen 2\nHallo"), std::string::npos);  // once more at the end
    EXPECT_EQ(text.find("=== screen 3"), std::string::npos);
    ::unlink(dump.c_str());
}

TEST(ConsoleScript, EndlessTimedWaitingAfterTheScriptEnds) {
    // A program that only polls with a time limit must end as well, or a used-up script would
    // leave it running forever.
    EXPECT_EXIT(
        {
            auto c = MakeHeadlessConsole("");
            for (;;) c->NextEvent(1000);
        },
        ::testing::ExitedWithCode(124), "");
}

TEST(ConsoleDump, AppendsAtEveryKeyWaitAndAtTheEnd) {
    std::string dump = TempPath("dump.txt");
    ::unlink(dump.c_str());
    {
        // The inner braces matter: the second dump is written when the console is destroyed, and
        // the file is read after that.
        auto c = MakeHeadlessConsole("Enter", dump);
        c->BeginKeyWait();
        c->TextScreen().Write(1, 25, "zwei", 0x07);
    }
    std::string text = ReadFile(dump);
    std::size_t second = text.find("=== screen 2\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(text.rfind("=== screen 1\n", 0), 0u);
    // The header "=== screen 1" and its line end make 13 bytes, so the second dump starts at 13 +
    // 2025 = 2038. This holds because blanks take one byte each.
    EXPECT_EQ(second, 13u + 25u * 81u);  // header + 25 rows of 80 blanks and a line end
    // The last row is 80 characters and a line end, so it starts 81 bytes before the end.
    EXPECT_EQ(text.substr(text.size() - 81, 4), "zwei");
    ::unlink(dump.c_str());
}

TEST(Clock, FixedClockStandsStillWhileVirtualTimePasses) {
    // Two seconds before midnight, so a clock that moved with the 5000 ms would also change the
    // day.
    auto c = MakeHeadlessConsole("", std::nullopt, "2024-05-01 23:59:58");
    Clock& clock = c->SystemClock();
    c->Sleep(5000);
    DateTime t = clock.Now();
    EXPECT_EQ(clock.TicksMs(), 5000);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 5);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 58);
    EXPECT_EQ(t.dayOfWeek, 3);  // a Wednesday
}

TEST(Clock, ParsesOnlyValidDatesAndTimes) {
    EXPECT_TRUE(ParseClock("2024-02-29 00:00:00"));
    // Besides impossible values, the list has a wrong separator, a one-digit month, a year before
    // 1980 and a trailing blank: the text must fit the form exactly.
    for (const char* bad : {"2023-02-29 00:00:00", "2024-13-01 00:00:00", "2024-01-01 24:00:00",
                            "2024-01-01 12:60:00", "2024-01-01T12:00:00", "2024-1-01 12:00:00",
                            "1979-12-31 12:00:00", "2024-01-01 12:00:00 ", ""}) {
        EXPECT_FALSE(ParseClock(bad)) << bad;
    }
}

TEST(Renderer, AttributesBecomeAnsiColours) {
    // The low four bits are the foreground, the next three the background, and bit 7 is blink. DOS
    // and ANSI number colours differently: 1Eh is background 1, blue, which is ANSI 44, and
    // foreground 14, yellow, which is 93. On a mono screen foreground 1 means underline, so 01h
    // gives 37 with a 4 at the end.
    struct {
        uint8_t attr;
        bool mono;
        const char* sgr;
    } const cases[] = {
        {0x07, false, "\x1b[0;37;40m"},   {0x1E, false, "\x1b[0;93;44m"},
        {0x4F, false, "\x1b[0;97;41m"},   {0x31, false, "\x1b[0;34;46m"},
        {0x62, false, "\x1b[0;32;43m"},   {0x58, false, "\x1b[0;90;45m"},
        {0x8C, false, "\x1b[0;91;40;5m"}, {0x70, true, "\x1b[0;30;47m"},
        {0x01, true, "\x1b[0;37;40;4m"},  {0x0F, true, "\x1b[0;97;40m"},
        {0x07, true, "\x1b[0;37;40m"},    {0x00, true, "\x1b[0;30;40m"},
        {0x87, true, "\x1b[0;37;40;5m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SgrForAttr(c.attr, c.mono), c.sgr) << int(c.attr) << (c.mono ? " mono" : "");
    }
}

TEST(Renderer, TooSmallMessageNamesTheSize) {
    EXPECT_EQ(TerminalTooSmallMessage("kollix", 70, 20),
              "kollix: Das Terminal muss mindestens 80x25 Zeichen groß sein (jetzt 70x20).");
}

}  // namespace
}  // namespace kx
