// The walk SUCHPAK and SUCHE share: their argument rules, the drive list and the descent
// through every plain directory of a drive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace kx::finder {

// A mask is one parameter, at most 12 characters.
constexpr std::size_t MaskLength = 12;

// One parameter made a mask: cut to 12 characters, then a "/" and the character after it
// taken out once ("*.ZIP/R" gives "*.ZIP").
std::string MaskOf(std::string_view parameter);

// The drive list at start: the letters of FF, or the current drive's letter when FF is empty.
std::string StartDriveList(const std::optional<std::string>& ff, char currentDrive);

// One file the search matched in the current directory.
struct FoundFile {
    DosPath name;            // 8.3, as the search returned it
    uint64_t sizeBytes = 0;  // the true size
};

// Called once for every directory the walk searches, with its full name ("C:\", "C:\DIR") and
// the matching files in directory order (possibly none).
using DirectoryVisitor =
    std::function<void(const DosPath& directory, const std::vector<FoundFile>& files)>;

// Searches each mask on each drive of the list, from the drive's root down; a parameter with
// a drive ("D:*.ZIP") makes that drive the list for itself and every later parameter.
// Parameters that leave no mask (a switch on its own) are passed over. The directory that was
// current at start is current again afterwards.
void SearchDrives(Dos& dos, const std::vector<std::string>& parameters, std::string driveList,
                  const DirectoryVisitor& visit);

// Hides the terminal's cursor while the program works and shows it again when it goes, also
// when a signal ends the program.
class HiddenCursor {
  public:
    HiddenCursor();
    ~HiddenCursor();
    HiddenCursor(const HiddenCursor&) = delete;
    HiddenCursor& operator=(const HiddenCursor&) = delete;
};

// Standard output collected into whole lines and handed to DOS in large writes: one write per
// line would cost a host call for every file found.
class LineOutput {
  public:
    explicit LineOutput(Dos& dos) : dos_(dos) {}
    ~LineOutput() { Flush(); }
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;
    // CP437 text of one line; CR LF is added.
    void Line(std::string_view cp437);
    void Flush();

  private:
    Dos& dos_;
    std::string pending_;
};

}  // namespace kx::finder
