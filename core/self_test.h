// The /V self-test: does the program file still have the fingerprint it was built with?
#pragma once

#include <string>
#include <string_view>

#include "core/kollix.h"

namespace kx {

enum class SelfTestResult { Unchanged, Changed, NoFingerprint, Unreadable };

// SHA-256 of the program file, compared with the hex digest at the start of the fingerprint
// file beside it (KOLLIX.CHK, written when the program is built).
SelfTestResult CheckProgramFile(Dos& dos, std::string_view programFile,
                                std::string_view fingerprintFile);
// The test in a window; waits for a key when something is wrong, else shows the result for a
// moment.
void RunSelfTest(Kollix& kx);

}  // namespace kx
