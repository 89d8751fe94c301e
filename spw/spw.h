// SPW: formats, quick-formats or empties a floppy disk in drive A: or B:.
#pragma once

#include <string>
#include <vector>

#include "platform/pc/virtual_pc.h"

namespace kx::spw {

struct SpwSwitches {
    bool size360 = false;  // /4
    bool size720 = false;  // /7
    bool verify = false;   // /P
    bool full = false;     // /K
    bool erase = false;    // /D
};

// Each switch after the drive, upper-cased and cut to 3 characters, is searched for the
// switch letters, so "/K/P", "kp" and "-P" all count; a word holding several "/" switches
// counts as those switches.
SpwSwitches ParseSwitches(const std::vector<std::string>& args);

// The disk error text with its "!" for a BIOS status or one of our own codes.
std::string DiskErrorText(uint8_t code);

// The whole program; the exit code is always 0.
int SpwMain(VirtualPc& pc);

}  // namespace kx::spw
