// Archiving one routine slot, and the RAR line it runs.
#pragma once

#include <string>
#include <string_view>

#include "core/kollix.h"

namespace kx {

// The archive name (between the first '<' and the next '>', blank-stripped) and the file
// specification (behind that '>', blank-stripped) of a slot; empty parts when missing.
struct RoutineJob {
    std::string Archive;
    std::string Spec;
};
RoutineJob ParseRoutineJob(std::string_view slot);

// RarExe + " u " + solid + " -y -w" + work dir + " " + the routine's subdirectory switch +
// password switch + " " + compression + " " + the routine's sfx switch + " " + archive in the
// archive directory with the extension + " " + specification.
std::string RoutineCommandLine(const KollixState& k, const RoutineJob& job,
                               std::string_view passwordSwitch);

// Archives slot 1..16 with the command word "u" whatever the update mode.
void RunRoutine(Kollix& kx, int slot);

}  // namespace kx
