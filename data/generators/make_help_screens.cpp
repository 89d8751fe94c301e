// Build tool: the page sources and their style sheet become the screen file KOLLIX.GEN.
#include <cstdio>
#include <string>
#include <vector>

#include "data/generators/gen_io.h"
#include "data/generators/help_page.h"

namespace {

// Builds the screen file from one style sheet and a list of page sources. The sheet is parsed
// once, and every page is then read and built against it, its image appended in memory. The first
// failure ends the run with status 1, wrong usage with 2.
int Usage() {
    std::fprintf(stderr, "usage: kx_make_help_screens --styles FILE --out FILE PAGE...\n");
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "kx_make_help_screens: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string stylesPath, outPath;
    std::vector<std::string> pages;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option given last, without its value, fails this test and falls through to the usage
        // message.
        if ((arg == "--styles" || arg == "--out") && i + 1 < argc) {
            (arg == "--styles" ? stylesPath : outPath) = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            pages.push_back(arg);
        }
    }
    if (stylesPath.empty() || outPath.empty() || pages.empty())
        return Usage();

    std::string text, error;
    if (!kx::ReadTextFile(stylesPath, text, error))
        return Fail(error);
    kx::StyleSheetResult sheet = kx::ParseStyleSheet(text, stylesPath);
    if (!sheet.ok)
        return Fail(sheet.error);

    std::string file;
    // Images are stored in command-line order without a header, so a page's place in the arguments
    // fixes its number in the file.
    for (const std::string& page : pages) {
        if (!kx::ReadTextFile(page, text, error))
            return Fail(error);
        kx::HelpPageResult built = kx::BuildHelpPage(text, sheet.sheet, page);
        if (!built.ok)
            return Fail(built.error);
        file.append(reinterpret_cast<const char*>(built.image.data()), built.image.size());
    }
    // Reached after all pages were built, so a faulty source leaves an existing output file
    // untouched.
    if (!kx::WriteFileAtomically(outPath, file, error))
        return Fail(error);
    return 0;
}
