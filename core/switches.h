// Evaluation of KOLLIX's command-line switches into the program-wide records.
#pragma once

#include <string_view>

#include "core/state.h"

namespace kx {

// The /# frame rule: the byte that `Switches.FrameArg` takes from the command tail.
uint8_t FrameArgFromTail(std::string_view commandTail);
uint8_t FrameStyleFor(uint8_t frameArg);

// The switches start-up itself decides before the configuration is read: debug, swapping,
// compatibility, ratio display and the frame.
void EvaluateStartSwitches(KollixState& k);
// Sfx, password and routine switches and the install module name (after the defaults are set).
void EvaluateArchiveSwitches(KollixState& k);
// /COMPAT and /S, which win over what the configuration said.
void EvaluateOverridingSwitches(KollixState& k);
// The switches of the run itself: waiting for disks, the screen saver, the virus test.
void EvaluateRunSwitches(KollixState& k);

}  // namespace kx
