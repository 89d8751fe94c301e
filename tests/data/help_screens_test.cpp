// The built screen file KOLLIX.GEN: page count, text against the sources, and the layout the
// program relies on when it shows a page (clock corner, frame, routine-menu fields).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/cp437.h"
#include "tests/data/data_file.h"

namespace kx {
namespace {

constexpr std::size_t PageBytes = 4000;

class HelpScreensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file_ = test::ReadWholeFile(test::ProgramDirFile("KOLLIX.GEN"));
        ASSERT_FALSE(file_.empty()) << "KOLLIX.GEN was not built";
    }
    std::size_t Pages() const { return file_.size() / PageBytes; }
    // Page, column and row counted from 1, as the program counts them.
    uint8_t Char(int page, int col, int row) const { return Byte(page, col, row, 0); }
    uint8_t Attr(int page, int col, int row) const { return Byte(page, col, row, 1); }
    std::string Row(int page, int row) const {
        std::string cp437;
        for (int col = 1; col <= 80; ++col)
            cp437.push_back(static_cast<char>(Char(page, col, row)));
        return Cp437ToUtf8(cp437, Cp437Mode::Screen);
    }
    std::string file_;

  private:
    uint8_t Byte(int page, int col, int row, int which) const {
        std::size_t at = (page - 1) * PageBytes + ((row - 1) * 80 + (col - 1)) * 2 + which;
        return static_cast<uint8_t>(file_.at(at));
    }
};

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TEST_F(HelpScreensTest, HoldsOneWholePagePerSourceAndAtLeastSeven) {
    EXPECT_EQ(file_.size() % PageBytes, 0u);
    EXPECT_GE(Pages(), 7u) << "the page viewer shows pages 2 to 7";
    EXPECT_EQ(Pages(), test::HelpPageSources().size());
}

TEST_F(HelpScreensTest, EveryRowReadsAsItsSourceLine) {
    std::vector<std::filesystem::path> sources = test::HelpPageSources();
    ASSERT_EQ(Pages(), sources.size());
    for (std::size_t p = 0; p < sources.size(); ++p) {
        std::vector<std::string> textLines;
        std::istringstream in(test::ReadWholeFile(sources[p]));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] == '|')
                textLines.push_back(line.substr(1));
        }
        ASSERT_EQ(textLines.size(), 25u) << sources[p];
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(TrimRight(Row(static_cast<int>(p) + 1, row)), TrimRight(textLines[row - 1]))
                << sources[p].filename() << " row " << row;
        }
    }
}

// F1 help, the page viewer and the routine menu draw the 10-character clock from column 70 of
// row 1 or row 2 over whatever page is shown.
TEST_F(HelpScreensTest, ClockCornerIsLeftBlankOnEveryPage) {
    for (int page = 1; page <= static_cast<int>(Pages()); ++page) {
        for (int row = 1; row <= 2; ++row) {
            for (int col = 70; col <= 79; ++col) {
                EXPECT_EQ(Char(page, col, row), ' ')
                    << "page " << page << " row " << row << " column " << col;
            }
        }
    }
}

TEST_F(HelpScreensTest, NoTextIsDrawnInItsBackgroundColour) {
    for (int page = 1; page <= static_cast<int>(Pages()); ++page) {
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col) {
                uint8_t c = Char(page, col, row), a = Attr(page, col, row);
                if (c == ' ' || c == 0 || c == 0xFF)
                    continue;
                EXPECT_NE(a & 0x0F, (a >> 4) & 0x07)
                    << "page " << page << " row " << row << " column " << col;
            }
        }
    }
}

TEST_F(HelpScreensTest, HelpPagesAreFramedWithTitleAndBottomBar) {
    for (int page = 2; page <= static_cast<int>(Pages()); ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        std::string top = Row(page, 3), bottom = Row(page, 24);
        EXPECT_EQ(top.rfind("╔", 0), 0u);
        EXPECT_EQ(bottom.rfind("╚", 0), 0u);
        EXPECT_EQ(Char(page, 80, 3), 0xBB);   // ╗
        EXPECT_EQ(Char(page, 80, 24), 0xBC);  // ╝
        for (int row = 4; row <= 23; ++row) {
            EXPECT_TRUE(Char(page, 1, row) == 0xBA || Char(page, 1, row) == 0xC7) << row;
            EXPECT_TRUE(Char(page, 80, row) == 0xBA || Char(page, 80, row) == 0xB6) << row;
        }
        // The viewer writes its key line over columns 2 to 79 of row 25 in blue on light grey;
        // the bar below it has the same colours so that nothing of the page peeks out.
        for (int col = 1; col <= 80; ++col) {
            EXPECT_EQ(Attr(page, col, 25), 0x71) << col;
            EXPECT_EQ(Attr(page, col, 1), Attr(page, 1, 1)) << col;
        }
        EXPECT_NE(TrimRight(Row(page, 25)).find_first_not_of(' '), std::string::npos);
    }
}

// Which page belongs to which caller: F1 in menus 2-3, 4-6, 7-9; the input help of the
// settings dialog and F1 in the routine menu; the input help of the RAR variable.
TEST_F(HelpScreensTest, EachPageTreatsWhatItsCallerShowsItFor) {
    struct Case {
        int page;
        std::vector<std::string> phrases;
    };
    const std::vector<Case> cases = {
        {2, {"Menü 2", "Menü 3", "Variable RAR", "Diskettensicherung"}},
        {3, {"Menü 4", "Menü 5", "Menü 6", "Archiv reparieren"}},
        {4, {"Menü 7", "Menü 8", "Menü 9", "Programm verlassen"}},
        {5, {"Einstellungen", "Verzeichnis für Archive", "Routinemenü", "KOLLIX.ROU"}},
        {6, {"Umgebungsvariable RAR", "-m0", "-w", "Eingabefeldern"}},
        {7, {"Funktionstasten", "[Ctrl-PgUp]", "[Alt-F10]"}},
    };
    for (const Case& c : cases) {
        std::string text;
        for (int row = 1; row <= 25; ++row) text += Row(c.page, row) + "\n";
        for (const std::string& phrase : c.phrases) {
            EXPECT_NE(text.find(phrase), std::string::npos) << "page " << c.page << ": " << phrase;
        }
    }
}

// Page 1 is the frame the routine menu writes into: slot names black on green from columns 20
// and 47 in rows 7 to 14, the two states at columns 13 and 53 of row 22, the cursor at 45.
TEST_F(HelpScreensTest, RoutineMenuFrameLeavesRoomForWhatTheMenuWrites) {
    for (int row = 7; row <= 14; ++row) {
        for (int col : {20, 35, 47, 62}) {
            EXPECT_EQ(Char(1, col, row), ' ') << row << "/" << col;
            EXPECT_EQ(Attr(1, col, row), 0x20) << row << "/" << col;
        }
    }
    for (int col : {13, 17, 45, 53, 57}) EXPECT_EQ(Char(1, col, 22), ' ') << col;
    // The labels end one blank before the values they name.
    std::string status = Row(1, 22);
    EXPECT_NE(status.find("Subd.:"), std::string::npos);
    EXPECT_NE(status.find("Sfx:"), std::string::npos);
    EXPECT_EQ(Char(1, 11, 22), ':');
    EXPECT_EQ(Char(1, 12, 22), ' ');
    EXPECT_EQ(Char(1, 51, 22), ':');
    EXPECT_EQ(Char(1, 52, 22), ' ');
    std::string heads = Row(1, 5);
    EXPECT_NE(heads.find("[F2]"), std::string::npos);
    EXPECT_NE(heads.find("[Ctrl-F2]"), std::string::npos);
    EXPECT_EQ(Char(1, 20, 5), '[');
    EXPECT_EQ(Char(1, 47, 5), '[');
}

}  // namespace
}  // namespace kx
