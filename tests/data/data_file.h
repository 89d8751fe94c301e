// Reading the built data files and their sources for the data tests.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kx::test {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline std::filesystem::path ProgramDirFile(const char* name) {
    return std::filesystem::path(KX_BUILD_DIR) / "pc" / "KOLLIX" / name;
}

// The page sources in the order the build puts them into KOLLIX.GEN.
inline std::vector<std::filesystem::path> HelpPageSources() {
    std::vector<std::filesystem::path> pages;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(KX_SOURCE_DIR) / "data/help")) {
        std::string name = entry.path().filename().string();
        if (name.rfind("page", 0) == 0 && entry.path().extension() == ".txt") {
            pages.push_back(entry.path());
        }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

}  // namespace kx::test
