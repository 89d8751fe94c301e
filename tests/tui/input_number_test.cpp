// Number entry: bounds rules, the two error messages and where they appear, what Esc and an
// empty field leave behind, and numbers that do not fit in 16 bits.
#include <gtest/gtest.h>

#include "tests/tui/tui_pc.h"
#include "tui/input.h"

namespace kx {
namespace {

using test::TuiPc;

// Types numbers into InputNumber at column 30 and checks the value, the bells, EditEmpty and the
// screens seen while it waited for keys. A rejected number shows a message, and the next key just
// answers it: Esc puts the old value back into the field, another key leaves the typed text for
// correction. A script therefore needs one extra key after each rejected Enter. The messages are
// compared with recorded waits, since they are gone again when InputNumber returns.
constexpr const char* Range1To999 =
    " Fehler! Wert muß zwischen 1 und 999 liegen - Bitte Taste drücken...";
constexpr const char* Range0To65535 =
    " Fehler! Wert muß zwischen 0 und 65535 liegen - Bitte Taste drücken...";
constexpr const char* Invalid = "Ungültige Zahl - bitte Taste drücken...";

struct Case {
    const char* what;
    int width;
    uint16_t start, lower, upper;
    const char* script;
    uint16_t result;
    const char* message;  // shown on the row below the field; nullptr: none
    int bells;
    // Expected EditEmpty. It is also set when a start value of 0 is left alone, because zero is
    // shown as an empty field.
    bool empty = false;
};

// The optional setUp changes the settings before input starts. The field stands on row 10, so
// messages are looked for on row 11.
void RunCase(const Case& c, const std::function<void(InputSettings&)>& setUp = {}) {
    TuiPc pc(c.script);
    if (setUp)
        setUp(pc.tui.Input);
    uint16_t value = c.start;
    InputNumber(pc.tui, 30, 10, c.width, value, c.lower, c.upper);
    EXPECT_EQ(value, c.result) << c.what;
    EXPECT_EQ(pc.bells(), c.bells) << c.what;
    EXPECT_EQ(pc.tui.EditEmpty, c.empty) << c.what;
    if (c.message) {
        EXPECT_TRUE(pc.SomeWaitShows(11, c.message)) << c.what;
    } else {
        EXPECT_FALSE(pc.SomeWaitShows(11, "Bitte Taste")) << c.what;
    }
    EXPECT_FALSE(pc.tk.KeyPressed()) << c.what << ": keys left over";
    EXPECT_EQ(pc.tk.OpenWindowCount(), 0);
}

// An upper bound of 0 stands for 65535. The large inputs would look valid if they were cut to 16
// bits: 70000 would become 4464, 100000 would become 34464 and 065536 would become 0. Each must
// give the range message instead.
TEST(InputNumber, BoundsAndMessages) {
    const Case cases[] = {
        {"in range", 3, 5, 1, 999, R"("42" Enter)", 42, nullptr, 0},
        {"0 is below 1", 3, 5, 1, 999, R"("0" Enter "x" "7" Enter)", 7, Range1To999, 1},
        {"upper bound 0 accepts 65535", 5, 0, 0, 0, R"("65535" Enter)", 65535, nullptr, 0},
        {"70000 is out of range", 5, 123, 0, 0, R"("70000" Enter Esc Enter)", 123, Range0To65535,
         1},
        {"letters cannot be typed", 5, 0, 0, 0, R"("4a2" Enter)", 42, nullptr, 1},
        {"esc keeps the value", 5, 7, 0, 100, R"("9" Esc)", 7, nullptr, 0},
        {"f10 keeps the value", 5, 7, 0, 100, R"("9" F10)", 7, nullptr, 0},
        {"right button keeps the value", 5, 7, 0, 100, R"("9" MouseR)", 7, nullptr, 0},
        {"empty field ends", 5, 7, 0, 100, "A-D Enter", 7, nullptr, 0, true},
        {"zero starts empty", 5, 0, 0, 100, "Enter", 0, nullptr, 0, true},
        {"a value outside is set to the lower bound", 5, 5000, 10, 100, "Esc", 10, nullptr, 0},
        {"a lower bound not below the upper counts as 0", 5, 9, 50, 50, R"(A-D "0" Enter)", 0,
         nullptr, 0},
        {"six digits never wrap into range", 6, 1, 0, 0, R"("100000" Enter Esc Enter)", 1,
         Range0To65535, 1},
        {"leading zeros", 6, 1, 0, 0, R"("065536" Enter Esc "000070" Enter)", 70, Range0To65535, 1},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(InputNumber, AnEmptyFieldIsAnInvalidNumberWhenItDoesNotEndInput) {
    // The row "empty field ends" keeps 7 with default settings; here the same A-D Enter brings the
    // message, x answers it, and 3 is then accepted.
    Case c{"empty", 5, 7, 0, 100, R"(A-D Enter "x" "3" Enter)", 3, Invalid, 1};
    RunCase(c, [](InputSettings& s) { s.EmptyEndsNumber = false; });
}

TEST(InputNumber, EscAtTheMessagePutsTheOldValueBackOtherKeysKeepTheText) {
    // 0 is rejected and x answers the message. The text is still 0, so Enter rejects it again; Esc
    // then brings back 5, which the last Enter accepts.
    TuiPc pc(R"("0" Enter "x" Enter Esc Enter)");
    uint16_t value = 5;
    InputNumber(pc.tui, 30, 10, 3, value, 1, 999);
    EXPECT_EQ(value, 5);
    ASSERT_GE(pc.waits.size(), 4u);
    Screen s;
    s.SetImage(pc.waits.back());  // the field after Esc at the second message
    EXPECT_EQ(s.Text(30, 10, 3), "5··");
}

TEST(InputNumber, MessageRowAndColours) {
    struct RowCase {
        int fieldRow;
        int setting;
        int messageRow;
    };
    // Setting 0 means the row below the field, or above it when the field is on row 25. Setting 3
    // is taken as it stands, and 40 is off the screen, so the row below is used.
    const RowCase rows[] = {{10, 0, 11}, {25, 0, 24}, {10, 3, 3}, {10, 40, 11}};
    for (const RowCase& r : rows) {
        TuiPc pc(R"("0" Enter "x" "1" Enter)");
        pc.tui.Input.MessageRow = r.setting;
        uint16_t value = 5;
        InputNumber(pc.tui, 30, r.fieldRow, 3, value, 1, 999);
        EXPECT_TRUE(pc.SomeWaitShows(r.messageRow, Range1To999)) << r.fieldRow << "/" << r.setting;
    }
    TuiPc pc(R"("0" Enter "x" "1" Enter)");
    // Something recognisable on the message row, to see that it is put back.
    pc.screen().Write(1, 11, "darunter", 0x07);
    uint16_t value = 5;
    InputNumber(pc.tui, 30, 10, 3, value, 1, 999);
    Screen shown;
    for (const ScreenImage& image : pc.waits) {
        shown.SetImage(image);
        if (shown.RowText(11).find("Fehler") != std::string::npos)
            break;
    }
    // Centred over the whole row in the error colours, and the row comes back afterwards.
    EXPECT_EQ(shown.AttrAt(1, 11), MakeAttr(12, 0));
    // The message has 68 characters, leaving 6 blanks on the left of 80 columns; its own leading
    // blank moves "Fehler" to index 7.
    EXPECT_EQ(shown.RowText(11).find("Fehler"), 7u);
    EXPECT_EQ(pc.screen().Text(1, 11, 8), "darunter");
}

}  // namespace
}  // namespace kx
