// MORE: a text shown a screen at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/command/interpreter.h"

namespace kx {

// Hands a DOS file to `piece` in the order read; false when it cannot be opened (a name with
// wildcards names no one file), and then `error` gets the DOS error.
bool ReadDosFile(Dos& dos, const std::string& name,
                 const std::function<void(std::string_view)>& piece, DosError* error = nullptr);

// MORE < file, MORE file, or at the end of a pipe. On the console it stops before the screen
// would scroll away the first line of a page, shows "-- Fortsetzung --" and goes on at any
// key (Ctrl-C ends it); written to a file or a pipe, the text passes unchanged.
int More(Interpreter& in, std::string_view args, const CommandIo& io);

// The text cut into the lines a screen `columns` wide shows: each line's bytes and whether a
// line end closed it (a line of full width wraps by itself). Tabs go to the next multiple of
// 8, a carriage return back to the start of the line; Ctrl-Z ends a DOS text.
struct ScreenLine {
    std::string text;
    bool lineEnd = false;
};
std::vector<ScreenLine> ScreenLinesOf(std::string_view cp437, int columns);

}  // namespace kx
