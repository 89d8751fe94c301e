// The key script reader: every kind of token, and the offending token named on errors.
#include "platform/console/key_script.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Parses key scripts and compares the steps, in order, with a list built by three small helpers
// for keys, waits and other events. One test runs through the token forms in a single script. The
// others check that an empty script is valid and that a bad token gives an error naming it and no
// steps at all.
ScriptStep K(int code) {
    return {ScriptStep::Kind::Event, InputEvent::Key(uint8_t(code))};
}
ScriptStep W(int ms) {
    return {ScriptStep::Kind::Wait, {}, ms};
}
ScriptStep E(InputEvent e) {
    return {ScriptStep::Kind::Event, e};
}

TEST(KeyScript, ReadsEveryKindOfToken) {
    // Tokens and steps don't match one to one. The quoted text gives a key for each character,
    // with Ä as 142 in CP437, and MouseL and MouseR give a press and a release each. MouseUp is a
    // movement upwards, not a release.
    KeyScript s = ParseKeyScript(
        "Enter Esc Tab S-Tab BkSp Ins Del Home End PgUp PgDn Up Down Left Right\n"
        "F1 F10 S-F3 C-F1 A-F10 F11 C-PgUp C-PgDn A-X A-d C-A S-a J \"Äb 1\" #0 #255 Wait:250 "
        "MouseL MouseR MouseUp MouseDown MouseLeft MouseRight");
    ASSERT_TRUE(s.ok()) << s.error;
    std::vector<ScriptStep> want = {
        K(13),
        K(27),
        K(9),
        K(143),
        K(8),
        K(210),
        K(211),
        K(199),
        K(207),
        K(201),
        K(209),
        K(200),
        K(208),
        K(203),
        K(205),
        K(187),
        K(196),
        K(214),
        K(222),
        K(241),
        K(139),
        K(138),
        K(246),
        K(173),
        K(160),
        K(1),
        K('A'),
        K('J'),
        K(142),
        K('b'),
        K(' '),
        K('1'),
        K(0),
        K(255),
        W(250),
        E(InputEvent::Down(MouseButton::Left)),
        E(InputEvent::Up(MouseButton::Left)),
        E(InputEvent::Down(MouseButton::Right)),
        E(InputEvent::Up(MouseButton::Right)),
        E(InputEvent::Move(0, -ScriptMoveRows)),
        E(InputEvent::Move(0, ScriptMoveRows)),
        E(InputEvent::Move(-ScriptMoveColumns, 0)),
        E(InputEvent::Move(ScriptMoveColumns, 0)),
    };
    // Must stop the test on a mismatch, since the loop indexes s.steps by the length of want.
    ASSERT_EQ(s.steps.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(s.steps[i], want[i]) << "step " << i;
}

TEST(KeyScript, EmptyScriptHasNoSteps) {
    EXPECT_TRUE(ParseKeyScript("").ok());
    EXPECT_TRUE(ParseKeyScript("  \n ").steps.empty());
}

TEST(KeyScript, NamesTheOffendingToken) {
    // The causes differ: unknown names, a number beyond a byte, keys without a code for that
    // modifier, a quote left open, and a character that CP437 lacks.
    struct {
        const char* script;
        const char* token;
    } const cases[] = {
        {"Enter F13 Esc", "\"F13\""}, {"Wait:abc", "\"Wait:abc\""}, {"#256", "\"#256\""},
        {"#-1", "\"#-1\""},           {"C-Up", "\"C-Up\""},         {"A-Tab", "\"A-Tab\""},
        {"A-,", "\"A-,\""},           {"Entr", "\"Entr\""},         {"\"offen", "\"offen"},
        {"\"€\"", "\"€\""},           {"Mouse", "\"Mouse\""},
    };
    for (const auto& c : cases) {
        KeyScript s = ParseKeyScript(c.script);
        EXPECT_FALSE(s.ok()) << c.script;
        // Even the valid Enter before F13 is thrown away, so no script is played halfway.
        EXPECT_TRUE(s.steps.empty()) << c.script;
        EXPECT_NE(s.error.find(c.token), std::string::npos) << c.script << ": " << s.error;
    }
}

}  // namespace
}  // namespace kx
