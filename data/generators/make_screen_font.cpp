// Build tool: the glyph sheets, the accent table and the drawn families become SCRNFONT.VGA.
#include <cstdio>
#include <string>
#include <vector>

#include "data/generators/gen_io.h"
#include "data/generators/screen_font.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kx_make_screen_font --compose FILE --out FILE SHEET...\n");
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kx_make_screen_font: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string composePath, outPath;
    std::vector<std::string> sheets;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--compose" || arg == "--out") && i + 1 < argc) {
            (arg == "--compose" ? composePath : outPath) = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            sheets.push_back(arg);
        }
    }
    if (composePath.empty() || outPath.empty() || sheets.empty())
        return Usage();

    kx::ScreenFont font;
    std::string text, error;
    for (const std::string& sheet : sheets) {
        if (!kx::ReadTextFile(sheet, text, error))
            return Fail(error);
        if (!kx::ReadGlyphSheet(text, sheet, font, error))
            return Fail(error);
    }
    // Accents go on after the sheets, so their bases are known; the drawn families last, so
    // a sheet that also gives one of them is reported instead of silently replaced.
    if (!kx::ReadTextFile(composePath, text, error))
        return Fail(error);
    if (!kx::ReadComposeTable(text, composePath, font, error))
        return Fail(error);
    if (!kx::DrawGeneratedGlyphs(font, error))
        return Fail(error);

    std::string bytes;
    if (!kx::SerializeScreenFont(font, bytes, error))
        return Fail(error);
    if (!kx::WriteFileAtomically(outPath, bytes, error))
        return Fail(error);
    return 0;
}
