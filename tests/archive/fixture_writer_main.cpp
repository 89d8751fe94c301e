// Writes the synthetic archive fixtures into a directory (lsar cross-checks, fuzz seeds).
#include <cstdio>

#include "tests/archive/fixture_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: archive_fixture_writer DIR\n");
        return 2;
    }
    for (const auto& name : kx::fixtures::WriteAllFixtures(argv[1]))
        std::printf("%s\n", name.c_str());
    return 0;
}
