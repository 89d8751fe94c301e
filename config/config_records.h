// The records of the configuration files that live beside the program state: the colours in
// use and the values the settings dialog gives back to an emptied field.
#pragma once

#include "config/colours.h"
#include "platform/text/text.h"

namespace kx {

// Taken when the configuration has been read (or the defaults set); an accepted entry in the
// settings dialog becomes the new restore value.
struct ConfigRestoreValues {
    Text<79> ArchiveDir, Printer, Editor, Lister, Scanner, ArchiveName;
    Text<127> FileSpec;
    Text<79> SourceDir;
};

}  // namespace kx
