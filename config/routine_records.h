// The sixteen routine slots of F2..F9 and Ctrl-F2..Ctrl-F9 and the flag of the run of all.
#pragma once

#include <array>

#include "platform/text/text.h"

namespace kx {

inline constexpr int RoutineSlotCount = 16;

struct RoutineRecord {
    // A whole line of the routine file as read, key prefix included ("F2=<NAME> *.DOC").
    std::array<Text<127>, RoutineSlotCount> Slots{};
    // On while all routines run unattended: no window and no key wait of a routine's own.
    bool BatchRun = false;
};

}  // namespace kx
