// SPW.EXE
#include "spw/spw.h"

// Runs SpwMain as the DOS program "spw" and returns its result.
int main(int argc, char** argv) {
    return kx::RunDosProgram(argc, argv, "spw", kx::spw::SpwMain);
}
