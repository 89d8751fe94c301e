// TOOLMEN.TOO: finding and reading the ten tools, and putting their titles into the menu.
#include "tools/tool_menu.h"

#include "core/kollix.h"
#include "platform/text/cp437.h"
#include "tools/file_ops.h"
#include "tui/message_box.h"
#include "tui/text_file.h"

namespace kx {

namespace {

// Reads the tool definitions from a comma-separated text file and writes their titles into the
// menu. LoadTools finds the file, has ParseToolLines fill the fixed-size list and stores it in the
// Kollix object. InstallToolTitles then copies the titles into a menu definition, so the list must
// be loaded before that.
constexpr std::string_view ToolsFileName = "TOOLMEN.TOO";
constexpr std::size_t ToolTitleWidth = 20;

// Counts from 0 and keeps blanks: in "Edit, ED,x" field 1 is " ED". A line with too few commas
// gives an empty field.
std::string_view Field(std::string_view line, std::size_t index) {
    for (std::size_t i = 0; i < index; ++i) {
        std::size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            return {};
        line.remove_prefix(comma + 1);
    }
    return line.substr(0, line.find(','));
}

}  // namespace

ToolList ParseToolLines(const std::vector<std::string>& lines) {
    ToolList tools{};
    std::size_t next = 0;
    for (const std::string& raw : lines) {
        if (next == tools.size())
            break;
        std::string_view line = TrimBlanks(raw);
        // A blank line defines nothing; counting it would shift every later tool.
        if (line.empty() || line.front() == ';')
            continue;
        ToolItem& tool = tools[next++];
        tool.Title = TrimBlanks(Field(line, 0));
        tool.Command = Field(line, 1);
        tool.Parameters = Field(line, 2);
        tool.LastParameters.clear();
        // The two flags are the characters right beside the last comma. In "Edit,ED,x,1,0" the 1
        // before it sets WaitAfterRun and the 0 after it leaves FreeMemory off. A blank next to
        // the comma counts as off.
        std::size_t last = line.rfind(',');
        if (last != std::string_view::npos) {
            tool.WaitAfterRun = last >= 1 && line[last - 1] == '1';
            tool.FreeMemory = last + 1 < line.size() && line[last + 1] == '1';
        }
    }
    return tools;
}

std::string LocateToolsFile(Kollix& kx) {
    return FindHereOrAlongPath(kx.Dos_, kx.K.ProgramDir, kx.K.SearchPath, ToolsFileName);
}

bool LoadTools(Kollix& kx) {
    std::string path = LocateToolsFile(kx);
    DosResult<std::vector<std::string>> lines;
    if (!path.empty())
        lines = ReadTextLines(kx.Dos_, path);
    if (path.empty() || !lines.ok()) {
        std::string title = Cp("  Toolmenüdefinitionsdatei TOOLMEN.TOO nicht gefunden !  ");
        title += MarkBlink;
        const BaseColours& c = kx.K.Colours;
        MessageBox(kx.Dialogs(), 11, title, "Kann nicht weitermachen !", "", c.ColYellow,
                   c.ColYellow, c.ColRed, true, 0);
        return false;
    }
    // Reached only with a readable file; on failure the earlier list stays.
    kx.Tools = ParseToolLines(lines.value);
    return true;
}

void InstallToolTitles(MenuDefinition& def, const ToolList& tools) {
    // The titles start two lines below the heading, so ten of them end at k + 11, which this bound
    // keeps inside the menu.
    for (int k = 1; k <= def.MenuLineCount() - 11; ++k) {
        if (UpperCaseGerman(def.Line(k).view()).find("\\ TOOLS") == std::string::npos)
            continue;
        for (std::size_t t = 0; t < tools.size(); ++t) {
            std::string line = " " + tools[t].Title.str();
            // Pads or cuts to one blank and 20 characters, so all titles have the same width.
            line.resize(1 + ToolTitleWidth, ' ');
            def.Line(k + 2 + static_cast<int>(t)) = line;
        }
    }
}

}  // namespace kx
