// The tools menu: the ten items of TOOLMEN.TOO, reading them, and their titles in the menu.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "tui/menu.h"

namespace kx {

struct Kollix;

struct ToolItem {
    Text<20> Title;  // blanks removed at both ends
    Text<255> Command;
    Text<255> Parameters;  // "?" alone asks each time; %A and %D are placeholders
    Text<255> LastParameters;
    bool WaitAfterRun = false;
    bool FreeMemory = false;
};
using ToolList = std::array<ToolItem, 10>;

inline constexpr int ToolsFileMissingExitCode = 6;

// The items of the file's lines (CP437, without line ends): comments begin with ';', lines
// after the tenth item are ignored.
ToolList ParseToolLines(const std::vector<std::string>& lines);

// TOOLMEN.TOO in the current directory, the program directory or along the search path;
// empty when it is nowhere.
std::string LocateToolsFile(Kollix& kx);

// Reads TOOLMEN.TOO into kx.Tools. When it is nowhere the message box says so and false comes
// back: the program then ends with ToolsFileMissingExitCode.
bool LoadTools(Kollix& kx);

// Writes the tool titles into the lines of every title containing "\ TOOLS": the ten lines
// after its first item become a blank and the title padded to 20 characters.
void InstallToolTitles(MenuDefinition& def, const ToolList& tools);

}  // namespace kx
