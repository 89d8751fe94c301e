// TOOLMEN.TOO: the item lines, the titles in the menu definition, the file's places, and the
// menu definition and tools file delivered in the program folder.
#include "tools/tool_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/text/cp437.h"
#include "tests/support/records_pc.h"
#include "tests/support/run_program.h"
#include "tui/text_file.h"

namespace kx {
namespace {

TEST(ToolLines, FieldsFlagsCommentsAndTheTenthItem) {
    std::vector<std::string> lines = {
        "; Kommentar", "  Ansehen , LIST.COM,%D,1,0  ", "", "Frage,EDIT.COM,?,0,1", "Leer,,,0,0",
        "Kurz,CMD",    "Blanks, PROG ARG , -x y ,1,1",
    };
    for (int i = 6; i <= 12; ++i) lines.push_back("T" + std::to_string(i) + ",C,P,0,0");
    ToolList tools = ParseToolLines(lines);
    EXPECT_EQ(tools[0].Title.view(), "Ansehen");
    EXPECT_EQ(tools[0].Command.view(), " LIST.COM");  // command and parameters keep blanks
    EXPECT_EQ(tools[0].Parameters.view(), "%D");
    EXPECT_TRUE(tools[0].WaitAfterRun);
    EXPECT_FALSE(tools[0].FreeMemory);
    EXPECT_EQ(tools[1].Title.view(), "Frage");  // the comment and the blank line count not
    EXPECT_EQ(tools[1].Parameters.view(), "?");
    EXPECT_FALSE(tools[1].WaitAfterRun);
    EXPECT_TRUE(tools[1].FreeMemory);
    EXPECT_EQ(tools[2].Command.view(), "");
    EXPECT_EQ(tools[3].Command.view(), "CMD");
    EXPECT_EQ(tools[3].Parameters.view(), "");
    EXPECT_EQ(tools[4].Command.view(), " PROG ARG ");
    EXPECT_EQ(tools[4].Parameters.view(), " -x y ");
    EXPECT_EQ(tools[9].Title.view(), "T10");  // T11 and T12 are ignored
    for (const ToolItem& t : tools) EXPECT_EQ(t.LastParameters.view(), "");
}

TEST(ToolTitles, TenLinesAfterTheFirstItemOfTheToolsTitle) {
    std::vector<std::string> file = {"'\\Datei'", "' Neu'", "'\\ Tools'", "' Einrichten'"};
    for (int i = 1; i <= 10; ++i) file.push_back("' alt " + std::to_string(i) + "'");
    file.push_back("'\\Ende'");
    MenuDefinition def = ParseMenuDefinition(file);
    ToolList tools{};
    tools[0].Title = "Editor";
    tools[9].Title = std::string(20, 'Z');
    InstallToolTitles(def, tools);
    EXPECT_EQ(def.Line(4).view(), " Einrichten");
    EXPECT_EQ(def.Line(5).view(), " Editor" + std::string(14, ' '));
    EXPECT_EQ(def.Line(6).view(), std::string(21, ' '));
    EXPECT_EQ(def.Line(14).view(), " " + std::string(20, 'Z'));
    EXPECT_EQ(def.Line(15).view(), "\\Ende");

    // A tools title too close to the end marker is left alone.
    MenuDefinition close = ParseMenuDefinition({"'\\A'", "'\\ tools'", "' x'"});
    InstallToolTitles(close, tools);
    EXPECT_EQ(close.Line(3).view(), " x");
}

// C:\WORK current, the tools file looked for there, in C:\KOLLIX and along C:\BIN.
struct ToolsPc : test::RecordsPc {
    ToolsPc() : RecordsPc("Enter") {
        kx->K.SearchPath = "C:\\KOLLIX;C:\\BIN";
        pc->GetDos().SetCurrentDrive('C');
        pc->GetDos().ChangeDirectory("C:\\WORK");
    }
};

TEST(LoadTools, CurrentDirectoryProgramDirectorySearchPathOrTheEnd) {
    ToolsPc pc;
    test::WriteFile(pc.Host("c/BIN/TOOLMEN.TOO"), "Pfad,P,,0,0\r\n");
    EXPECT_EQ(LocateToolsFile(*pc.kx), "C:\\BIN\\TOOLMEN.TOO");
    test::WriteFile(pc.Host("c/KOLLIX/TOOLMEN.TOO"), "Programm,P,,0,0\r\n");
    EXPECT_EQ(LocateToolsFile(*pc.kx), "C:\\KOLLIX\\TOOLMEN.TOO");
    test::WriteFile(pc.Host("c/WORK/TOOLMEN.TOO"), "Hier,H,,1,1\r\n");
    ASSERT_TRUE(LoadTools(*pc.kx));
    EXPECT_EQ(pc.kx->Tools[0].Title.view(), "Hier");

    ToolsPc none;
    std::string seen;
    none.pc->Tk().SetIdleHook([&] { seen = none.pc->Tk().TextScreen().RowText(13); });
    EXPECT_FALSE(LoadTools(*none.kx));
    EXPECT_NE(seen.find("Toolmenüdefinitionsdatei TOOLMEN.TOO nicht gefunden !"), std::string::npos)
        << seen;
}

// The data files of the program folder: the numbering the main loop dispatches on, a hot
// letter for every title and item, none twice in one bar or pull-down, and the tools in place.
TEST(DeliveredFiles, MenuDefinitionAndToolsFile) {
    const std::string folder = test::BuildDir() + "/pc/KOLLIX/";
    auto lines = [](const std::string& path) {
        std::string text = test::ReadFile(path);
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "DOS line ends";
            out.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return out;
    };
    MenuDefinition def = ParseMenuDefinition(lines(folder + "KOLLIX.DEF"));
    ToolList tools = ParseToolLines(lines(folder + "TOOLMEN.TOO"));
    InstallToolTitles(def, tools);
    MenuCheck check = CheckMenuDefinition(def, MenuSettings{}, 4000);
    ASSERT_TRUE(check.ok()) << Cp437ToUtf8(check.Message);
    const std::vector<std::size_t> counts = {2, 11, 5, 8, 6, 10, 7, 11, 11};
    ASSERT_EQ(check.Titles.size(), counts.size());
    std::set<uint8_t> titleLetters;
    for (std::size_t t = 0; t < counts.size(); ++t) {
        const MenuTitle& title = check.Titles[t];
        SCOPED_TRACE(Cp437ToUtf8(title.Text));
        EXPECT_EQ(title.Items.size(), counts[t]);
        EXPECT_TRUE(titleLetters.insert(HotLetter(title.Text)).second);
        std::set<uint8_t> letters;
        for (const std::string& item : title.Items) {
            EXPECT_NE(HotLetter(item), 0) << Cp437ToUtf8(item);
            EXPECT_TRUE(letters.insert(HotLetter(item)).second) << Cp437ToUtf8(item);
        }
    }
    EXPECT_FALSE(titleLetters.count(0));
    EXPECT_EQ(check.Titles[7].Items[1], " " + std::string("Prozesse (top)") + std::string(6, ' '));
    for (const ToolItem& tool : tools) {
        EXPECT_FALSE(tool.Title.empty());
        EXPECT_FALSE(tool.Command.empty()) << tool.Title.view();
    }
}

}  // namespace
}  // namespace kx
