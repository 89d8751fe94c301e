// ALV.EXE
#include "alv/viewer.h"

// Passes the arguments and AlvMain to RunDosProgram, whose result becomes the exit code.
int main(int argc, char** argv) {
    return kx::RunDosProgram(argc, argv, "alv", kx::alv::AlvMain);
}
