// Volume names: what follows NAME.000, NAME.RAR or NAME.part1.rar.
#pragma once

#include <string>

namespace kx::rar {

// The volume after `name`: NAME.000 -> NAME.001, NAME.RAR -> NAME.R00 -> NAME.R01 (NAME.EXE
// -> NAME.r00, the name unrar and 7-Zip look for after a self-extracting volume),
// .R99 -> .S00; with `newNumbering` NAME.part1.rar -> NAME.part2.rar (the digits keep their
// count). Letters follow the case of the name's own extension.
std::string NextVolumeName(const std::string& name, bool newNumbering = false);

}  // namespace kx::rar
