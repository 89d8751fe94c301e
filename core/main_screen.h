// KOLLIX's main screen: the status panel around the menu bar, the function keys that change
// the settings it shows, the global keys, the clock and the small dialogs of the keys.
#pragma once

#include <cstdint>
#include <string>

#include "core/kollix.h"

namespace kx {

// The texts of the panel's fields, as written (CP437).
std::string FileSpecField(std::string_view fileSpec);
std::string SourceDirField(std::string_view sourceDir);
std::string UpdateModeField(char updateMode);
// The switch line without its surrounding blanks.
std::string SwitchLineText(const KollixState& k);
// " HH:MM:SS " with the hour padded by a blank.
std::string ClockText(int hour, int minute, int second);

void DrawMainScreen(Kollix& kx);
void DrawSwitchLine(Kollix& kx);
void DrawRatioLine(Kollix& kx);

// Called by the menu for every key before the menu handles it; the key stays as it was.
void FunctionKeyHandler(Kollix& kx, uint8_t& key, int menu, int item);
// Sees every key the program reads: help pages, DOS shell, saving.
void GlobalKeyHook(Kollix& kx, uint8_t& key);
void ShowClock(Kollix& kx);
// The clock's home on the main screen and its colours.
void ClockHome(Kollix& kx);

void ChooseArchive(Kollix& kx);
void AskArchive(Kollix& kx, bool nameOnly);
void AskSourceAndSpec(Kollix& kx, bool specOnly, bool directoryOnly);
void AskExtension(Kollix& kx);
void ShowSelectionFile(Kollix& kx);
// Alt-F10: the configuration and the colours written at once, without a question.
void SaveSettingsNow(Kollix& kx);

// The small dialogs edit in blue on light grey, and F1 shows nothing in their fields; the
// input settings of the start come back when the dialog ends.
class DialogInput {
  public:
    explicit DialogInput(Kollix& kx);

  private:
    ScopedInputSettings keep_;
};

// The multitasker release calls every key handler and the clock make.
void GiveUpTimeSlice(Kollix& kx);

}  // namespace kx
