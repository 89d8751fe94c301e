// What the RAR operations keep between the steps of one operation and from a file selection
// to the RAR run that honours it.
#pragma once

#include "platform/text/text.h"

namespace kx {

struct RarRecord {
    Text<36> Password;        // the last password typed
    Text<41> PasswordSwitch;  // " -p" + Password, or empty; set afresh by every operation
    // The directory of the last file selection; the next RAR operation runs in it and then
    // clears it.
    Text<79> SelectedDir;
    bool SelectionWithSubdirs = false;  // the selection took a whole directory with " -r"
};

}  // namespace kx
