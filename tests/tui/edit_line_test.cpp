// The line editor: what each field kind takes, the editing keys, the exit keys and what they
// store, insert mode in a full field, the display before and after, and the text entries.
#include <gtest/gtest.h>

#include <functional>

#include "tests/tui/tui_pc.h"
#include "tui/input.h"

namespace kx {
namespace {

using test::TuiPc;

// Feeds key scripts to EditLine and compares the stored text, the ending key and the bell count.
// Table rows go through RunCase, which makes a new TuiPc for each, so no setting or leftover key
// passes from row to row. The tests that look at the screen, the cursor or a hook drive EditLine
// directly. By default the cursor starts on the first character in overwrite mode, which explains
// most results: "XY" typed into "abcdef" gives "XYcdef". Changes to the settings must be made
// before EditLine is called.
struct Case {
    const char* what;
    int kind;
    int width;
    const char* start;  // UTF-8
    const char* script;
    const char* result;  // UTF-8
    uint8_t lastKey;
    int bells;
    // Left empty where the default settings serve; RunCase tests it before the call, since calling
    // an empty std::function throws.
    std::function<void(InputSettings&)> setUp = {};
};

void RunCase(const Case& c) {
    TuiPc pc(c.script);
    if (c.setUp)
        c.setUp(pc.tui.Input);
    // The editor works on one byte per character, so the UTF-8 of the table is converted on the
    // way in and back again for the comparison.
    std::string text = Cp(c.start);
    EditLine(pc.tui, 10, 5, c.width, 0, 2, c.kind, text);
    EXPECT_EQ(Cp437ToUtf8(text), c.result) << c.what;
    EXPECT_EQ(pc.tui.LastEditKey, c.lastKey) << c.what;
    EXPECT_EQ(pc.bells(), c.bells) << c.what;
    // An edit that ended too early could still store the right text; the unread rest of the script
    // gives it away.
    EXPECT_FALSE(pc.tk.KeyPressed()) << c.what << ": keys left over";
}

// A refused character rings once and leaves the text as it was. "-12-3" loses its second minus and
// becomes "-123" with one bell; "-1.5.2" loses its second point and becomes "-1.52". A sign is
// refused in front of an existing sign when inserted, but in overwrite mode it replaces that sign,
// so "+" turns "-5" into "+5".
TEST(EditLine, EachFieldKindTakesItsCharactersAndBeepsAtTheRest) {
    const Case cases[] = {
        {"free text", 1, 20, "", R"("Ab1 !+-.,/@~äß" Enter)", "Ab1 !+-.,/@~äß", key::Enter, 0},
        {"free text refuses é", 1, 20, "", R"("aéb" Enter)", "ab", key::Enter, 1},
        {"upper case", 2, 20, "", R"("abc-ä" Enter)", "ABC-Ä", key::Enter, 0},
        {"yes/no refuses X", 3, 1, "", R"("x" "j")", "J", 'J', 1},
        {"letters only", 4, 20, "", R"("a1 b!" Enter)", "a b", key::Enter, 2},
        {"signed", 5, 20, "", R"("-12-3" Enter)", "-123", key::Enter, 1},
        {"signed, kind 6", 6, 20, "", R"("+4+" Enter)", "+4", key::Enter, 1},
        {"no second sign in front", 5, 20, "-5", R"(Home Ins "+" Enter)", "-5", key::Enter, 1},
        {"kind 6 neither", 6, 20, "+5", R"(Home Ins "-" Enter)", "+5", key::Enter, 1},
        {"a sign typed over the sign", 5, 20, "-5", R"(Home "+" Enter)", "+5", key::Enter, 0},
        {"decimal neither", 7, 20, "-1.5", R"(Home Ins "-" Enter)", "-1.5", key::Enter, 1},
        {"decimal", 7, 20, "", R"("-1.5.2" Enter)", "-1.52", key::Enter, 1},
        {"digits", 8, 20, "", R"("12a-" Enter)", "12", key::Enter, 2},
        {"hidden text", 11, 20, "", R"("Geheim 1" Enter)", "Geheim 1", key::Enter, 0},
    };
    for (const Case& c : cases) RunCase(c);
}

// The first accepted letter ends the field without Enter, and both the text and LastEditKey hold
// it in upper case although "n" was typed.
TEST(EditLine, YesNoFieldEndsAtOnceWithTheAnswerStored) {
    TuiPc pc(R"("n" "x")");
    std::string text = "J";
    EditLine(pc.tui, 10, 5, 1, 0, 2, field::YesNo, text);
    EXPECT_EQ(text, "N");
    EXPECT_EQ(pc.tui.LastEditKey, 'N');
    EXPECT_TRUE(pc.tk.KeyPressed());  // the x was not read
    EXPECT_EQ(pc.bells(), 0);
}

// The jump rows can be followed by offset. Tab goes from 0 to 8, so X replaces i; End goes to 12
// and Shift-Tab back to 4, so X replaces e. In the full 12-column field the same Tab lands on the
// last column and X replaces l. A quiet key and a wrong key differ just in the bell count: the
// mouse wheel keys give 0, while F5, PgUp and Up give 3.
TEST(EditLine, EditingKeys) {
    // Starts in insert mode without an Ins key in the script. Six characters in six columns leave
    // no room, so X, Y and Z are dropped without a bell.
    auto insertOn = [](InputSettings& s) { s.InsertMode = true; };
    const Case cases[] = {
        {"overwrite", 1, 10, "abcdef", R"("XY" Enter)", "XYcdef", key::Enter, 0},
        {"insert", 1, 10, "abcdef", R"(Ins "XY" Enter)", "XYabcdef", key::Enter, 0},
        {"end appends", 1, 10, "abcdef", R"(End "X" Enter)", "abcdefX", key::Enter, 0},
        {"overwrite on the last column stays there", 1, 6, "abcdef", R"(End "XY" Enter)", "abcdeY",
         key::Enter, 0},
        {"insert into a full field is ignored quietly", 1, 6, "abcdef", R"("XY" Right "Z" Enter)",
         "abcdef", key::Enter, 0, insertOn},
        {"backspace", 1, 10, "abcdef", "Right Right BkSp Enter", "acdef", key::Enter, 0},
        {"backspace at the start", 1, 10, "abc", "BkSp Enter", "abc", key::Enter, 0},
        {"del", 1, 10, "abcdef", "Right Del Del Enter", "adef", key::Enter, 0},
        {"left stops at the start", 1, 10, "abc", R"(Left Left "X" Enter)", "Xbc", key::Enter, 0},
        {"right stops behind the text", 1, 10, "ab", R"(Right Right Right Right "X" Enter)", "abX",
         key::Enter, 0},
        {"mouse moves the cursor", 1, 10, "abc", R"(MouseRight MouseRight MouseLeft "X" Enter)",
         "aXc", key::Enter, 0},
        {"home", 1, 10, "abc", R"(End Home "X" Enter)", "Xbc", key::Enter, 0},
        {"tab jumps 8 within the text", 1, 30, "abcdefghijkl", R"(Tab "X" Enter)", "abcdefghXjkl",
         key::Enter, 0},
        {"tab near the end goes behind the text", 1, 12, "abcdefghijkl", R"(Tab "X" Enter)",
         "abcdefghijkX", key::Enter, 0},
        {"shift-tab", 1, 30, "abcdefghijkl", R"(End S-Tab "X" Enter)", "abcdXfghijkl", key::Enter,
         0},
        {"shift-tab near the start", 1, 30, "abcdefghijkl", R"(Right S-Tab "X" Enter)",
         "Xbcdefghijkl", key::Enter, 0},
        {"alt-d clears", 1, 10, "abcdef", R"(End A-D "Q" Enter)", "Q", key::Enter, 0},
        {"alt-d then esc keeps the value", 1, 10, "abcdef", "A-D Esc", "abcdef", key::Esc, 0},
        {"right button keeps the value", 1, 10, "abc", R"("X" MouseR)", "abc", key::MouseRight, 0},
        {"left button stores", 1, 10, "abc", R"("X" MouseL)", "Xbc", key::MouseLeft, 0},
        {"alt-x stores", 1, 10, "abc", R"("X" A-X)", "Xbc", key::AltX, 0},
        {"unknown keys beep", 1, 10, "abc", "F5 PgUp Up Enter", "abc", key::Enter, 3},
        {"mouse up and down are ignored", 1, 10, "abc", "MouseUp MouseDown Enter", "abc",
         key::Enter, 0},
        {"cursor behind the text at start", 1, 10, "abc", R"("X" Enter)", "abcX", key::Enter, 0,
         [](InputSettings& s) { s.CursorAtStart = false; }},
        {"ins does nothing in a yes/no field", 3, 3, "", R"(Ins "y")", "Y", 'Y', 0},
        {"the value is cut to the field", 1, 3, "abcdef", "Enter", "abc", key::Enter, 0},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(EditLine, ExitKeySetAndEscSetting) {
    // Replaces the default set. F2 now ends the edit and stores, F10 has become a wrong key, and
    // Esc still ends the edit because EscAllowed is untouched.
    auto f2Exits = [](InputSettings& s) { s.ExitKeys = MakeKeySet({key::Enter, FunctionKey(2)}); };
    // With Esc forbidden as well, Esc and the right button ring once each, which makes the two
    // bells, and the edit goes on until Enter stores "Qbc".
    auto noEsc = [](InputSettings& s) {
        s.ExitKeys = MakeKeySet({key::Enter});
        s.EscAllowed = false;
    };
    const Case cases[] = {
        {"a replaced set ends with its keys and stores", 1, 10, "abc", R"("X" F2)", "Xbc",
         FunctionKey(2), 0, f2Exits},
        {"esc outside the set still ends without storing", 1, 10, "abc", R"("X" Esc)", "abc",
         key::Esc, 0, f2Exits},
        {"f10 outside the set is a wrong key", 1, 10, "abc", R"(F10 "X" Enter)", "Xbc", key::Enter,
         1, f2Exits},
        {"esc not allowed beeps", 1, 10, "abc", R"("Q" Esc MouseR Enter)", "Qbc", key::Enter, 2,
         noEsc},
    };
    for (const Case& c : cases) RunCase(c);
}

// F10 drops the typed Z, and EditAborted is how a caller can tell this from a normal end.
TEST(EditLine, F10EndsWithoutStoringAndSetsEditAborted) {
    TuiPc pc(R"("Z" F10)");
    std::string text = "abc";
    EditLine(pc.tui, 10, 5, 10, 0, 2, field::Text, text);
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(pc.tui.EditAborted);
    EXPECT_EQ(pc.tui.LastEditKey, key::F10);
}

TEST(EditLine, FieldDisplayCursorAndWhatIsLeftOnTheScreen) {
    // "ab" overwrites "xy", then Ins and "c" add a third character at the end.
    TuiPc pc(R"("ab" Ins "c" Enter)");
    // An unusual position and shape, so that the checks at the end show EditLine putting both
    // back.
    pc.tk.SetCursorPos(3, 20);
    pc.tk.SetCursorShape(CursorShape::Hidden);
    std::string text = "xy";
    EditLine(pc.tui, 10, 5, 6, 0, 2, field::Hidden, text);
    EXPECT_EQ(text, "abc");
    // While editing: the masked text, fill characters, the field colours.
    Screen first = pc.FirstWait();
    // Taken before the first key is read, so the two masks stand for the old "xy" and four fill
    // characters make up the six columns.
    EXPECT_EQ(first.Text(10, 5, 6), "☼☼····");
    // The field covers columns 10 to 15; this is its last cell, a fill character in the same
    // colours as the text.
    EXPECT_EQ(first.AttrAt(15, 5), MakeAttr(0, 2));
    EXPECT_EQ(pc.screen().Text(10, 5, 6), "☼☼☼···");
    EXPECT_EQ(pc.screen().CharAt(16, 5), ' ');  // nothing beyond the field
    EXPECT_EQ(pc.tk.CursorColumn(), 3);
    EXPECT_EQ(pc.tk.CursorRow(), 20);
    EXPECT_EQ(pc.tk.GetCursorShape(), CursorShape::Hidden);
}

TEST(EditLine, CursorShapeFollowsTheMode) {
    TuiPc pc("Ins Enter");
    std::vector<CursorShape> shapes;
    // The shape has to be sampled while the editor waits, because EditLine restores the old one on
    // return. The first sample comes before Ins is read, the last while Enter is awaited.
    pc.tk.SetIdleHook([&] { shapes.push_back(pc.tk.GetCursorShape()); });
    std::string text;
    EditLine(pc.tui, 10, 5, 6, 0, 2, field::Text, text);
    ASSERT_FALSE(shapes.empty());
    EXPECT_EQ(shapes.front(), CursorShape::Normal);
    EXPECT_EQ(shapes.back(), CursorShape::Insert);
}

TEST(EditLine, NumbersAreShownRightAlignedAfterEditingWhenSet) {
    TuiPc pc("Enter Enter");
    pc.tui.Input.RightAlignNumbers = true;
    std::string number = "42", name = "ab";
    EditLine(pc.tui, 10, 5, 5, 0, 2, field::Digits, number);
    EditLine(pc.tui, 10, 6, 5, 0, 2, field::Upper, name);
    // "42" in five columns gets three fill characters in front. The Upper field below stays
    // left-aligned although the setting is still on.
    EXPECT_EQ(pc.screen().Text(10, 5, 5), "···42");
    EXPECT_EQ(pc.screen().Text(10, 6, 5), "ab···");
}

TEST(EditLine, F1CallsTheHelpHookAndEditingGoesOn) {
    TuiPc pc(R"(F1 "x" Enter)");
    std::vector<uint8_t> calls;
    pc.tui.Input.HelpHook = [&](uint8_t k) { calls.push_back(k); };
    std::string text;
    EditLine(pc.tui, 10, 5, 6, 0, 2, field::Text, text);
    // The hook gets the key code once, and F1 neither enters the text nor ends the edit.
    EXPECT_EQ(calls, std::vector<uint8_t>{key::F1});
    EXPECT_EQ(text, "x");
}

TEST(EditLine, PositionAndWidthAreKeptOnTheScreen) {
    TuiPc pc(R"("abcdefgh" Enter "ab" Enter)");
    std::string text;
    // Cut to the screen's last column; row 30 counts as row 1. The last column takes every
    // further character in overwrite mode.
    EditLine(pc.tui, 75, 30, 20, 0, 2, field::Text, text);
    // Columns 75 to 80 hold six characters: a to e take the first five, then f, g and h overwrite
    // one another in the sixth.
    EXPECT_EQ(text, "abcdeh");
    EXPECT_EQ(pc.screen().Text(75, 1, 6), "abcdeh");
    std::string other;
    EditLine(pc.tui, 0, 3, 4, 0, 2, field::Text, other);  // column 0 counts as column 1
    EXPECT_EQ(pc.screen().Text(1, 3, 4), "ab··");
}

TEST(InputEntries, UseTheFieldColoursAndTheirKinds) {
    TuiPc pc(R"("ä" End "x" Enter "pw" Enter "b" Enter)", true);
    std::string upper = "kollix";
    InputUpper(pc.tui, 1, 2, 10, upper);
    // The typed ä replaces k and x is added at the end; the characters that were there before come
    // out in upper case too.
    EXPECT_EQ(Cp437ToUtf8(upper), "ÄOLLIXX");
    EXPECT_EQ(pc.screen().AttrAt(1, 2), MakeAttr(0, 7));  // mono field colours
    Text<8> password;
    InputHidden(pc.tui, 1, 3, 8, password);
    EXPECT_EQ(password.str(), "pw");
    EXPECT_EQ(pc.screen().Text(1, 3, 3), "☼☼·");
    // The variable holds fewer characters than the ten columns of its field.
    Text<3> shortVar = "a";
    InputText(pc.tui, 1, 4, 10, shortVar);
    EXPECT_EQ(shortVar.str(), "b");
}

TEST(InputSettingsScope, DialogChangesArePutBack) {
    TuiPc pc;
    {
        // The settings come back when this object is destroyed at the closing brace, so the checks
        // have to stand after the block.
        ScopedInputSettings keep(pc.tui);
        pc.tui.Input.ExitKeys = MakeKeySet({key::Enter});
        pc.tui.Input.FieldBackground = 4;
    }
    EXPECT_EQ(pc.tui.Input.ExitKeys, DefaultExitKeys());
    EXPECT_EQ(pc.tui.Input.FieldBackground, 2);
}

}  // namespace
}  // namespace kx
