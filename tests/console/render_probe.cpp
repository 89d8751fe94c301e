// A small full-screen program for the terminal tests: a framed window with a shadow, CP437
// text, the last cell of the screen, and the code of every key read written on row 20. With
// PROBE_END_FILE set it has an exit handler, which writes the exit code into that file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/console/console.h"
#include "platform/text/cp437.h"
#include "platform/toolkit/toolkit.h"

int main() {
    kx::ConsoleOptions options = kx::ReadConsoleOptions();
    options.programName = "probe";
    kx::ConsoleOpenResult opened = kx::OpenConsole(options);
    if (!opened.console) {
        std::fprintf(stderr, "%s\n", opened.message.c_str());
        return opened.exitCode;
    }
    if (const char* endFile = std::getenv("PROBE_END_FILE")) {
        std::string path = endFile;
        opened.console->SetEndHandler([path](int code) { std::ofstream(path) << code << "\n"; });
    }
    kx::Toolkit tk(*opened.console);
    tk.FillArea(1, 1, 80, 25, ' ', kx::MakeAttr(7, 1));
    tk.OpenWindow(10, 5, 30, 9, 14, 1, 7);
    tk.WriteText(12, 7, 15, 1, kx::Utf8ToCp437("Größe ☺ ▒", kx::Cp437Mode::Screen));
    std::string last(79, '-');
    tk.WriteText(1, 25, 0, 7, last + "E");
    for (;;) {
        uint8_t key = tk.ReadKey();
        if (key == 27)
            break;
        tk.FastWrite(1, 20, 0x07, "Taste " + std::to_string(key) + "    ");
    }
    return 0;
}
