// Working on the entries of the current archive: extracting, deleting and viewing the ones
// marked in a list, showing, listing, printing and testing, with RAR's output captured into
// a file for the lister where one can show it.
#pragma once

#include <string>
#include <vector>

#include "core/kollix.h"

namespace kx {

inline constexpr std::string_view CaptureFileName = "KOLLIX.TMP";
inline constexpr std::string_view MarkListFileName = "KOLLIX.$$$";

void ExtractMarked(Kollix& kx);
void DeleteMarked(Kollix& kx);
void ViewMarked(Kollix& kx);
void ViewFiles(Kollix& kx);
void ListArchive(Kollix& kx);
void ListArchiveVerbose(Kollix& kx);
void PrintFiles(Kollix& kx);
void TestArchive(Kollix& kx);

// Settings.Lister names an existing file or is found along the search path.
bool ListerAvailable(Kollix& kx);
// RAR's output can be captured and shown: a lister, or 4DOS/NDOS with its LIST command.
bool CaptureCapable(Kollix& kx);
// The directory and name of RarExe without its extension, as a redirected line starts.
std::string RarProgramWord(const KollixState& k);

// One line of the marking list and the stored name RAR is given for it.
struct MarkingLine {
    std::string Text;  // name, size, date and time
    std::string Name;  // directory and name as stored
};
// The archive's entries as the marking list shows them; false when the archive cannot be
// listed or is no RAR archive. Comments and entries with odd names are left out.
bool ReadMarkingLines(Kollix& kx, std::string_view archiveFile, std::vector<MarkingLine>& lines,
                      bool& outOfMemory);

}  // namespace kx
