// KOLLIX's start and end: the start-up sequence, the run, the exit routine, and the small
// screens and helpers of the program's own that many parts use.
#pragma once

#include "core/kollix.h"

namespace kx {

// The whole program: start-up, the run, the end. Returns the exit code.
int KollixMain(VirtualPc& pc);

// Everything from the upper-casing of the command tail to the first screen. Returns -1 to go
// on, or the exit code the program ends with.
int StartUp(Kollix& kx);
void RunMode(Kollix& kx);
void RestoreDosScreen(Kollix& kx);
void ExitHandler(Kollix& kx);

void ShowHelp(Toolkit& tk);
void ShowAbout(Kollix& kx);
void ShowMemoryError(Kollix& kx, bool withNumbers);
void FindRarExe(Kollix& kx);
// At least 66556 bytes free on the heap: a mark is returned through `mark` and a block of
// 65532 bytes taken; otherwise the memory message and false.
bool ReserveWorkBuffer(Kollix& kx, uint32_t& mark);
void WaitKeyOrSaver(Kollix& kx, int foreground, int background, int timeoutMs);
bool MouseButtonDown(Kollix& kx);
// Clears the screen before a DOS program writes to it.
void PrepareOutputScreen(Kollix& kx);
// The entry list runs RAR.EXE and ARJ.EXE through the launcher with swapping, from the
// program's directory and environment; the readers scan deep and whatever the extension.
void PrepareListing(Kollix& kx);

}  // namespace kx
