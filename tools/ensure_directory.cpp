// The question before a missing directory is created.
#include "tools/ensure_directory.h"

#include "launch/dos_errors.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"
#include "tools/file_ops.h"
#include "tui/message_box.h"

namespace kx {

// Tests a directory by changing into it and straight back, and only when that fails asks whether
// to create it; a yes hands the whole path to MakeDirectoryPath.
bool EnsureDirectory(Tui& tui, Dos& dos, std::string_view path) {
    if (path.empty()) return true;
    char drive = path.size() >= 2 && path[1] == ':'
                     ? static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(path[0])))
                     : dos.CurrentDrive();
    // The trial change moves the current directory of the drive the path names, so that drive's
    // directory is noted first. For "d:\x" this is D, without a prefix the current drive.
    auto before = dos.CurrentDirectoryPath(drive);
    if (before.ok() && dos.ChangeDirectory(path) == DosOk) {
        dos.ChangeDirectory(before.value);
        return true;
    }
    std::string line1 = Cp("Pfad ") + std::string(path) + Cp(" existiert nicht!");
    line1 += MarkBright;
    std::string line3 = "[J/N]";
    line3 += MarkBlink;
    uint8_t key = MessageBox(tui, 8, line1, Cp("  Soll das Verzeichnis angelegt werden?  "),
                             line3, 14, 14, 4, false, 0);
    if (!IsYesAnswer(UpperCaseGerman(key))) return false;
    DosError e = MakeDirectoryPath(dos, path);
    if (e != DosOk) {
        ShowDosError(tui, e);
        return false;
    }
    return true;
}

}  // namespace kx
