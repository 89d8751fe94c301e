// INT 17h printer status from the machine profile.
#include "platform/bios/printer_bios.h"

namespace kx {

uint8_t PrinterStatus(const MachineProfile& profile, std::size_t port) {
    using namespace printer_status;
    // Nothing connected to the port answers: no printer there to make ready.
    if (port >= profile.printers.size() || !profile.printerOutputs[port].Connected())
        return TimeOut | IoError;
    switch (profile.printers[port]) {
        case PrinterState::Ready:
            return NotBusy | Selected;
        case PrinterState::Offline:
            return IoError;
        case PrinterState::PaperOut:
            return PaperOut | Selected | IoError;
    }
    return TimeOut | IoError;
}

}  // namespace kx
