// KOLLIX.CNF: reading and writing the main configuration, the settings dialog, the RAR
// variable and what it switches, and the file name prompt of the three configuration files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"

namespace kx {

struct Kollix;

// Reads ConfigFile into Settings (with offerChoice the user first picks the file), or sets
// the defaults with a message when there is no such file; records the restore values and
// applies the RAR variable.
void ReadConfig(Kollix& kx, bool offerChoice);
// Writes ConfigFile (the 30 lines) behind a notice window; a DOS error is shown and nothing
// written. With no ConfigFile yet the file is KOLLIX.CNF in the program directory.
void WriteConfig(Kollix& kx);
// The settings dialog (menu 2, item 7).
void EditSettings(Kollix& kx);
// The dialog for the RAR variable (menu 2, item 6).
void EditRarVariable(Kollix& kx);
// Takes compression, work directory, subdirectories, sfx and password mode out of the RAR
// variable and sets RAR in the environment every started program inherits.
void ApplyRarVariable(Kollix& kx);
// Lets the user rename the configuration file of the extension (".CNF", ".ROU", ".COL");
// returns the key that ended the entry: callers write nothing after Esc, the right button or
// F10.
uint8_t AskConfigName(Kollix& kx, std::string_view extension);
// Which configuration to load again: main, routines or colours (menu 2, item 11).
void LoadOtherConfig(Kollix& kx);

// The nine-character name of a compression switch ("-m3" gives " normal  ").
std::string_view CompressionLevelName(std::string_view compressionSwitch);

// --- the file format, for the reader, the writer and their tests

// The key lines of the file (CP437, without line ends) into the records: keys count only at
// the very start of the upper-cased, blank-stripped line; the last of repeated keys wins.
void ParseConfigLines(const std::vector<std::string>& lines, SettingsRecord& settings,
                      StateRecord& state);
// After reading: the printer rule, the archive directory in front of the archive name, no
// trailing backslash on the source directory.
void FinishConfigRead(SettingsRecord& settings);
// "LPT"n gives port n-1 (and the name cut to four characters), "PRN" port 0, a file 255.
void ApplyPrinterRule(SettingsRecord& settings);
// The 30 lines the writer produces, CP437, without line ends.
std::vector<std::string> ConfigFileLines(const SettingsRecord& settings, const StateRecord& state);
// Compression, work directory, subdirectories, sfx and password mode of the RAR variable
// (everything of ApplyRarVariable but the environment).
void ApplyRarSwitches(KollixState& k);

}  // namespace kx
