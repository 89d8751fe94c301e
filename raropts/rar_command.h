// Turning the settings into RAR command lines and running them: the standard switch tail,
// the /DEBUG report, the archive, extract and delete commands, and the password handling.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/kollix.h"

namespace kx {

// " " + solid + " " + sfx + " " + compression + subdirectories + " -w" + work directory;
// with sfx off two blanks stand between the solid and the compression switch.
std::string StandardTail(const KollixState& k);

// The line as the /DEBUG report shows it: every character of the password behind " -p" as
// "*". `password` is the one asked for (empty: none); any other -p switch of the line is
// masked up to the next blank.
std::string MaskPassword(std::string_view line, std::string_view password);
// A RAR variable as the report shows it: whatever follows a "-p" up to the next blank as "*".
std::string MaskRarVariable(std::string_view value);

// RarExe + " " + command text + StandardTail, run in the source directory when one is set.
void RunRarCommand(Kollix& kx, std::string_view commandText);

// 'a', 'u', 'f', 'm' archive; 'x', 'e' extract; 'd' deletes from the current archive.
void ArchiveCommand(Kollix& kx, char letter);

// The password twice, until both entries agree; empty when the user left with Esc, F10 or
// the right button (the dialog layer's LastEditKey tells which).
std::string AskPassword(Kollix& kx);

// True when the key ends an entry without taking it: Esc, F10, the right button.
constexpr bool IsAbortKey(uint8_t key) {
    return key == key::Esc || key == key::F10 || key == key::MouseRight;
}

// The check nearly every operation makes before it builds its line: clears PasswordSwitch,
// reads the archive's entry list until an encrypted entry, its end or an odd name, and asks
// for the password when askFor(encrypted) holds. False when the user left the question with
// Esc, F10 or the right button: the operation ends then without running RAR.
bool PasswordProbe(Kollix& kx, std::string_view archiveFile,
                   const std::function<bool(bool encrypted)>& askFor);

// Letters, digits and the punctuation DOS allows in names: what an entry's name begins with.
bool IsNameStart(uint8_t c);

// Current drive and directory, taken now and put back by Restore (or when the object goes).
class DirectoryReturn {
  public:
    explicit DirectoryReturn(Dos& dos);
    ~DirectoryReturn() { Restore(); }
    DirectoryReturn(const DirectoryReturn&) = delete;
    DirectoryReturn& operator=(const DirectoryReturn&) = delete;
    void Restore();

  private:
    Dos& dos_;
    std::string dir_;
};

// Makes a directory current, its drive too; 0 or the DOS error.
DosError EnterDirectory(Dos& dos, std::string_view path);

}  // namespace kx
