// The key decoder against what xterm, tmux, the Linux console and rxvt send.
#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kx {
namespace {

// Feeds terminal byte sequences to the decoder and compares the events that come out. One table
// serves two tests, first with each sequence in a single read and then byte by byte, so a result
// can't depend on how the input was split. The second argument of Feed says that input has gone
// idle; only then is an unfinished sequence settled. Further tests follow that pending state step
// by step and check the choice of profile and the rule behind the key codes.
std::vector<InputEvent> Keys(std::initializer_list<int> codes) {
    std::vector<InputEvent> out;
    for (int c : codes) out.push_back(InputEvent::Key(static_cast<uint8_t>(c)));
    return out;
}

// Shows each event as kind:code/button/dx,dy for failure messages, since a plain list of codes
// would hide mouse events.
std::string Describe(const std::vector<InputEvent>& events) {
    std::string s;
    for (const InputEvent& e : events) {
        s += " k" + std::to_string(static_cast<int>(e.kind)) + ":" + std::to_string(e.code) + "/" +
             std::to_string(static_cast<int>(e.button)) + "/" + std::to_string(e.dx) + "," +
             std::to_string(e.dy);
    }
    return s.empty() ? " (none)" : s;
}

// Makes a sequence readable in a failure message; sent raw, it would act on the terminal showing
// the test. The unsigned loop variable keeps bytes from 80h up from turning negative.
std::string Printable(const std::string& bytes) {
    std::string s;
    for (unsigned char b : bytes) {
        if (b == 0x1B) {
            s += "ESC";
        } else if (b < 0x20 || b >= 0x7F) {
            s += "\\x" + std::to_string(b);
        } else {
            s += static_cast<char>(b);
        }
    }
    return s;
}

// The profile is part of the case because equal bytes can mean different keys: ESC [23~ is F11,
// code 139, for xterm but Shift-F1, code 212, on the Linux console. An empty want means that the
// bytes are used up without an event.
struct Case {
    TerminalProfile profile;
    std::string bytes;
    std::vector<InputEvent> want;
};

const TerminalProfile X = TerminalProfile::Xterm;
const TerminalProfile L = TerminalProfile::LinuxConsole;
const TerminalProfile R = TerminalProfile::Rxvt;

// Built once, on the first call, and shared by both table tests. Function key codes are 128 plus
// the BIOS scan code, which has its own range for each modifier: F1 is 3Bh, so 187, Shift-F1 54h,
// so 212, Ctrl-F1 5Eh, so 222, and Alt-F1 68h, so 232. In ESC [1;7P the 7 is 1 + 2 + 4, Alt and
// Ctrl together.
const std::vector<Case>& Cases() {
    // Some literals are split after \x1b because a hex escape takes in all hex digits that follow,
    // so "\x1bd" would be one oversized character. The NUL case needs its explicit length, or the
    // string would be empty. Mouse movement is the difference between two reports: the first, at
    // 10;5, only sets the position, and the second, at 14;3, gives 4 and -2.
    static const std::vector<Case> cases = {
        // xterm function keys, SS3 and CSI forms, modifier = 1 + Shift + 2 Alt + 4 Ctrl
        {X, "\x1bOP", Keys({187})},
        {X, "\x1bOS", Keys({190})},
        {X, "\x1b[21~", Keys({196})},
        {X, "\x1b[1;2P", Keys({212})},
        {X, "\x1b[1;2R", Keys({214})},
        {X, "\x1b[15;2~", Keys({216})},
        {X, "\x1b[21;2~", Keys({221})},
        {X, "\x1b[1;5P", Keys({222})},
        {X, "\x1b[15;5~", Keys({226})},
        {X, "\x1b[1;3P", Keys({232})},
        {X, "\x1b[21;3~", Keys({241})},
        {X, "\x1b[1;7P", Keys({232})},  // Ctrl-Alt: Alt wins, as in the BIOS
        {X, "\x1bO2P", Keys({212})},    // old xterm: modifier inside SS3
        {X, "\x1b[23~", Keys({139})},   // F11: scan 85h + 6
        {X, "\x1b[24;2~", Keys({142})},
        // cursor block
        {X, "\x1b[A\x1b[B\x1b[C\x1b[D", Keys({200, 208, 205, 203})},
        {X, "\x1bOA\x1bOH\x1bOF", Keys({200, 199, 207})},
        {X, "\x1b[H\x1b[F\x1b[1~\x1b[4~", Keys({199, 207, 199, 207})},
        {X, "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", Keys({210, 211, 201, 209})},
        {X, "\x1b[5;5~\x1b[6;5~", Keys({138, 246})},
        {X, "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F", Keys({243, 244, 247, 245})},
        {X, "\x1b[1;2A", Keys({200})},           // Shift does not change an arrow key
        {X, "\x1b[1;5A\x1b[1;3B\x1b[5;3~", {}},  // Ctrl-Up, Alt-Down, Alt-PgUp: no code
        {X, "\x1b[Z", Keys({143})},
        {X, "\x1b[27;2;9~", Keys({143})},  // modifyOtherKeys
        {X, "\x1b[120;3u", Keys({173})},   // CSI u
        // Alt as an Esc prefix: 128 + scan code of the key
        {X,
         "\x1b"
         "x\x1b"
         "X\x1b"
         "d\x1b"
         "q",
         Keys({173, 173, 160, 144})},
        {X,
         "\x1b"
         "1\x1b"
         "9\x1b"
         "0\x1b=",
         Keys({248, 134, 135, 137})},
        {X, "\x1b,", {}},
        // plain keys
        {X, "\r\t\x7f\x08 A~", Keys({13, 9, 8, 8, 32, 65, 126})},
        {X, "\x01\x1a", Keys({1, 26})},
        {X, std::string("\0", 1), {}},
        {X, "\x1bOM\x1bOp\x1bOk", Keys({13, '0', '+'})},
        // UTF-8 typed in the terminal arrives as CP437
        {X, "äöüÄÖÜß", Keys({132, 148, 129, 142, 153, 154, 225})},
        {X, "é½£", Keys({130, 171, 156})},
        {X, "€x", Keys({'x'})},  // no CP437 form: dropped
        // Linux console
        {L, "\x1b[[A\x1b[[E\x1b[17~", Keys({187, 191, 192})},
        {L, "\x1b[23~\x1b[24~\x1b[25~\x1b[34~", Keys({212, 213, 214, 221})},
        {L, "\x1b[1~\x1b[4~", Keys({199, 207})},
        // rxvt
        {R, "\x1b[11~\x1b[14~\x1b[21~", Keys({187, 190, 196})},
        {R, "\x1b[23~\x1b[28~\x1b[34~", Keys({212, 216, 221})},
        {R, "\x1b[11^\x1b[21^", Keys({222, 231})},
        {R, "\x1b[23$", Keys({141})},  // Shift-F11: scan 87h + 6
        {R, "\x1b[5^\x1b[6^\x1b[7~\x1b[8~", Keys({138, 246, 199, 207})},
        {R, "\x1b[a\x1bOd", Keys({200, 243})},
        // SGR (1006) mouse reports
        {X, "\x1b[<0;10;5M", {InputEvent::Down(MouseButton::Left)}},
        {X,
         "\x1b[<0;10;5M\x1b[<0;10;5m",
         {InputEvent::Down(MouseButton::Left), InputEvent::Up(MouseButton::Left)}},
        {X, "\x1b[<2;1;1M", {InputEvent::Down(MouseButton::Right)}},
        {X, "\x1b[<35;10;5M\x1b[<35;14;3M", {InputEvent::Move(4, -2)}},
        {X, "\x1b[<64;1;1M\x1b[<65;1;1M", {InputEvent::Scroll(-1), InputEvent::Scroll(1)}},
        {X, "\x1b[<1;3;3M", {}},                                  // middle button
        {X, "\x1b[M !!", {InputEvent::Down(MouseButton::Left)}},  // X10 form
        // Esc on its own, and Esc before another key typed quickly
        {X, "\x1b", Keys({27})},
        {X, "\x1b\x1b", Keys({27, 27})},
        {X, "\x1b\r", Keys({27, 13})},
        {X, "\x1bO", Keys({152})},  // Alt-O, once the input has gone idle
        // not keys: dropped whole, what follows still decodes
        {X, "\x1b[99~a", Keys({'a'})},
        {X, "\x1b[?1;2ca", Keys({'a'})},
        {X, "\x1b[I\x1b[O", {}},
    };
    return cases;
}

TEST(KeyDecoder, DecodesEachSequenceWhole) {
    for (const Case& c : Cases()) {
        // A new decoder for each case, so that no mouse position or half-read sequence carries
        // over.
        KeyDecoder d(c.profile);
        auto got = d.Feed(c.bytes, true);
        EXPECT_EQ(got, c.want) << Printable(c.bytes) << " gave" << Describe(got) << " want"
                               << Describe(c.want);
        // After an idle Feed nothing may be held back, or it would be joined to the next key.
        EXPECT_FALSE(d.HasPending()) << Printable(c.bytes);
    }
}

TEST(KeyDecoder, DecodesSequencesSplitAcrossReads) {
    for (const Case& c : Cases()) {
        KeyDecoder d(c.profile);
        std::vector<InputEvent> got;
        for (char b : c.bytes) {
            // Never idle inside the sequence: with true here, the leading Esc would come out as a
            // key of its own.
            auto part = d.Feed(std::string_view(&b, 1), false);
            got.insert(got.end(), part.begin(), part.end());
        }
        // Settles what is still open after the last byte, such as ESC O, which may be Alt-O or the
        // start of a longer sequence.
        auto rest = d.Feed({}, true);
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, c.want) << Printable(c.bytes) << " gave" << Describe(got);
    }
}

TEST(KeyDecoder, LoneEscWaitsUntilInputGoesIdle) {
    KeyDecoder d;
    EXPECT_TRUE(d.Feed("\x1b", false).empty());
    EXPECT_TRUE(d.HasPending());
    // The rest of a sequence arriving later still makes the sequence.
    EXPECT_EQ(d.Feed("[1;2P", false), Keys({212}));
    EXPECT_TRUE(d.Feed("\x1b", false).empty());
    // With no new bytes, the idle flag alone turns the held Esc into code 27.
    EXPECT_EQ(d.Feed({}, true), Keys({27}));
    EXPECT_FALSE(d.HasPending());
}

TEST(KeyDecoder, TornUtf8CharacterIsDroppedOnlyWhenIdle) {
    KeyDecoder d;
    EXPECT_TRUE(d.Feed("\xc3", false).empty());
    // C3 A4 is ä in UTF-8 and 132 in CP437; the first half waits for the second without an event.
    EXPECT_EQ(d.Feed("\xa4", false), Keys({132}));
    EXPECT_TRUE(d.Feed("\xc3", false).empty());
    EXPECT_TRUE(d.Feed({}, true).empty());
    // The lost half must not spoil the next character.
    EXPECT_EQ(d.Feed("a", false), Keys({'a'}));
}

TEST(KeyDecoder, ProfileFollowsTerm) {
    EXPECT_EQ(ProfileForTerm("linux"), TerminalProfile::LinuxConsole);
    // The name goes on after "rxvt", so comparing whole names would miss it. The empty name below
    // falls back to xterm.
    EXPECT_EQ(ProfileForTerm("rxvt-unicode-256color"), TerminalProfile::Rxvt);
    EXPECT_EQ(ProfileForTerm("xterm-256color"), TerminalProfile::Xterm);
    EXPECT_EQ(ProfileForTerm("tmux-256color"), TerminalProfile::Xterm);
    EXPECT_EQ(ProfileForTerm(""), TerminalProfile::Xterm);
}

// Up to 7Fh the code is the scan code plus 128, so 0Fh gives 143. From 80h that sum would no
// longer fit a byte, and 6 is added instead: 80h gives 134 and 8Ch gives 146. The -1 rows lie in
// gaps or just past the end of a range.
TEST(KeyCodes, ExtendedKeysFollowTheScanCodeRule) {
    struct {
        int scan;
        int code;  // -1: not reported
    } const cases[] = {
        {0x0F, 143}, {0x10, 144}, {0x19, 153}, {0x1A, -1},  {0x1E, 158}, {0x26, 166}, {0x27, -1},
        {0x2C, 172}, {0x32, 178}, {0x33, -1},  {0x3B, 187}, {0x44, 196}, {0x45, -1},  {0x47, 199},
        {0x4A, -1},  {0x4C, -1},  {0x4E, -1},  {0x4F, 207}, {0x7F, 255}, {0x80, 134}, {0x84, 138},
        {0x85, 139}, {0x8C, 146}, {0x8D, -1},  {0x01, -1},  {0x0E, -1},
    };
    for (const auto& c : cases) {
        auto got = ExtendedKeyCode(static_cast<uint8_t>(c.scan));
        // -1 can stand for "no code" because real codes are bytes and never negative.
        EXPECT_EQ(got ? int(*got) : -1, c.code) << "scan " << c.scan;
    }
}

}  // namespace
}  // namespace kx
