// The file operations the other parts of KOLLIX share: whole directory paths, copying,
// moving, renaming and deleting files, deleting by mask and whole directory trees.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace kx {

bool FileExists(Dos& dos, std::string_view path);
// A directory that can be entered (changing into it and back succeeds).
bool DirectoryExists(Dos& dos, std::string_view path);
// The full name of `name` in the first directory of the ';'-separated list that holds it as a
// file; empty when none does.
std::string SearchAlongPath(Dos& dos, std::string_view searchPath, std::string_view name);
// The full name of `name` in the current directory, else in the program directory, else
// along the search path; empty when it is nowhere (KOLLIX.DEF and TOOLMEN.TOO are found so).
std::string FindHereOrAlongPath(Dos& dos, std::string_view programDir, std::string_view searchPath,
                                std::string_view name);

// Creates every missing level of the path; 0 or the DOS error of the first level that could
// not be made. The current drive and the current directories are as before afterwards.
DosError MakeDirectoryPath(Dos& dos, std::string_view path);

// Copies in blocks of at most 65521 bytes (less when the modelled heap has less); the target
// gets the source's date, time and attributes. Returns the first DOS error.
DosError CopyFile(Dos& dos, std::string_view source, std::string_view target,
                  uint32_t largestHeapBlock = 65521);
// Within one drive a rename (an existing target is deleted first); across drives a copy and
// then the deletion of the source.
DosError MoveFile(Dos& dos, std::string_view source, std::string_view target);
DosError RenameFile(Dos& dos, std::string_view oldName, std::string_view newName);
DosError DeleteFile(Dos& dos, std::string_view name);
// Every file matching the mask, with any attribute, in the mask's directory.
void DeleteMatching(Dos& dos, std::string_view mask);
// The directory with all its files and subdirectories. Directories that carry attribute bits
// beside "directory" (hidden, system) are not entered, so they and their parents stay.
void DeleteTree(Dos& dos, std::string_view path);

}  // namespace kx
