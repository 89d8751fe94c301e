// INT 17h: the status byte of the PC's parallel ports, as the profile sets their printers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine/profile.h"

namespace kx {

namespace printer_status {
inline constexpr uint8_t TimeOut = 0x01;
inline constexpr uint8_t IoError = 0x08;
inline constexpr uint8_t Selected = 0x10;
inline constexpr uint8_t PaperOut = 0x20;
inline constexpr uint8_t NotBusy = 0x80;
}  // namespace printer_status

// AH=02h for port 0..2 (LPT1..LPT3): ready 90h, offline 08h, out of paper 38h. A port the
// profile connects to no file or command, and one beyond the three, answers with a time-out
// and an I/O error, as a port with no printer on it does.
uint8_t PrinterStatus(const MachineProfile& profile, std::size_t port);

}  // namespace kx
