// KOLLIX's start: from the screen layer to the first screen, and the small screens of its own
// that start-up shows (help pages, about box).
#pragma once

#include "core/state.h"
#include "platform/pc/virtual_pc.h"

namespace kx {

// The whole program: start-up, the run, the end. Returns the exit code.
int KollixMain(VirtualPc& pc);

// "C:\KOLLIX\KOLLIX.EXE" -> "C:\KOLLIX"; "C:\KOLLIX.EXE" -> "C:\".
std::string ProgramDirOf(std::string_view programPath);

void ShowHelp(Toolkit& tk);
void ShowAbout(Toolkit& tk, const KollixState& k);

}  // namespace kx
