// ALV run headless on a scratch PC whose drive C: holds a program folder of its own, and the
// listing read back from the screen dumps.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace kx::test {

using Screen = std::vector<std::string>;

// Drive C: is a scratch folder: C:\KOLLIX holds ALV.EXE, COMMAND.COM and, when asked for and
// built, ARJ.EXE and RAR.EXE; list files go to C:\TMP; work folders lie below C:\WORK.
class AlvPc {
  public:
    explicit AlvPc(bool withArj = true, bool withRar = true);
    AlvPc(const AlvPc&) = delete;
    AlvPc& operator=(const AlvPc&) = delete;

    // A fresh work folder C:\WORK\<name> on the host.
    std::filesystem::path WorkDir(const std::string& name) const;
    std::filesystem::path Root() const { return std::filesystem::path(dir_.path()) / "c"; }
    // More [pc] lines for the profile (video = mono, ...).
    void SetPcSection(const std::string& lines) { pcSection_ = lines; }

    struct Run {
        int exitCode = -1;
        std::string out;
        std::vector<Screen> screens;
    };
    // ALV with the argument words and key script, started in cwd (default C:\WORK).
    Run Alv(const std::vector<std::string>& args, const std::string& keys,
            const std::filesystem::path& cwd = {});
    // Another of our DOS programs on the same PC, from the host shell (arguments are DOS text).
    ProgramRun DosProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd);

  private:
    std::filesystem::path WriteProfile();

    ScratchDir dir_;
    std::string pcSection_;
};

// The program files of the build's program folder; empty when the target was not built.
std::string BuiltProgram(const std::string& dosName);

// One entry line as ALV shows it.
struct ShownEntry {
    std::string name;  // the name column with its alignment blanks taken out
    std::string date;  // "dd.mm. yy"
    long long orig = 0;
    long long packed = 0;
    long long rate = 0;
    std::string method;
    bool operator==(const ShownEntry&) const = default;
};

struct ShownListing {
    std::string title;                  // the window title without its blanks
    std::vector<ShownEntry> entries;    // lines with the entry layout
    std::vector<std::string> pathOnly;  // lines that hold only a directory
    std::vector<long long> totals;      // the three numbers of the totals line
};

// The listing window of a screen that waits at the end prompt; nothing when the screen shows
// none.
std::optional<ShownListing> ListingOn(const Screen& screen);
// Every end-prompt listing of a run, in order.
std::vector<ShownListing> ListingsOf(const AlvPc::Run& run);
// The screen's characters in one text with line ends.
std::string TextOf(const Screen& screen);
bool AnyScreenHas(const AlvPc::Run& run, const std::string& text);
int ScreensWith(const AlvPc::Run& run, const std::string& text);

}  // namespace kx::test
