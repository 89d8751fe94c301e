// ALV, the archive viewer: each archive a name or wildcard matches shown page by page in a
// framed window, read through the entry-list operation.
#pragma once

#include <string>
#include <string_view>

#include "archive/listing.h"
#include "launch/launcher.h"
#include "platform/pc/virtual_pc.h"
#include "tui/tui_state.h"

namespace kx::alv {

// Shown entries between two page prompts.
constexpr int PageLines = 18;

struct AlvColours {
    int Blue = 1;
    int Red = 4;
    int Yellow = 14;
    int White = 15;
};
// Black, light grey and white on a monochrome adapter.
AlvColours AlvColoursFor(bool mono);

class Viewer {
  public:
    explicit Viewer(VirtualPc& pc);
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // The whole run for the command tail; the exit code, always 0.
    int Run();
    // The end routine: closes what ALV opened, puts back the start directory, the text window
    // and the cursor. Runs once, however the program ends.
    void End();

  private:
    // False when the user ended the program.
    bool ListOne(const std::string& name);
    // Lists every match of the argument in turn.
    void ListMatches(std::string argument);
    void ShowNoMatch();
    uint8_t PromptOnBottomRow(std::string_view prompt, bool restoreRow);
    void CloseListWindow();
    int RunListCommand(std::string_view line);

    VirtualPc& pc_;
    Dos& dos_;
    Toolkit& tk_;
    AlvColours colours_;
    Tui tui_;
    LaunchContext launch_;
    DosArchiveFileSystem files_;
    ArchiveReader reader_;
    Listing listing_;

    DosPath startDir_;
    int startColumn_ = 1;
    int startRow_ = 1;
    bool windowOpen_ = false;
    bool ended_ = false;
};

int AlvMain(VirtualPc& pc);

}  // namespace kx::alv
