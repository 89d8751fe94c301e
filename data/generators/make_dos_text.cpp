// Build tool: a UTF-8 source becomes a DOS text file of the program folder (CP437, CR LF).
// A character that code page 437 cannot hold stops the build at its line.
#include <cstdio>
#include <string>

#include "data/generators/gen_io.h"
#include "platform/text/cp437.h"

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "--out") {
        std::fprintf(stderr, "usage: kx_make_dos_text --out FILE SOURCE\n");
        return 2;
    }
    const std::string outPath = argv[2], sourcePath = argv[3];
    std::string text, error;
    if (!kx::ReadTextFile(sourcePath, text, error)) {
        std::fprintf(stderr, "kx_make_dos_text: %s\n", error.c_str());
        return 1;
    }
    std::string out;
    int lineNo = 0;
    for (std::string_view line : kx::SplitLines(text)) {
        ++lineNo;
        bool lossless = true;
        out += kx::Utf8ToCp437(line, kx::Cp437Mode::Text, '?', &lossless);
        out += "\r\n";
        if (!lossless) {
            std::fprintf(stderr, "%s:%d: character outside code page 437\n", sourcePath.c_str(),
                         lineNo);
            return 1;
        }
    }
    if (!kx::WriteFileAtomically(outPath, out, error)) {
        std::fprintf(stderr, "kx_make_dos_text: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
