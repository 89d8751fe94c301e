// KXSETUP.EXE
#include "kxsetup/setup.h"

// Hands the command line and SetupMain to RunDosProgram, returning its result.
int main(int argc, char** argv) {
    return kx::RunDosProgram(argc, argv, "kxsetup", kx::setup::SetupMain);
}
