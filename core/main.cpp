// KOLLIX.EXE
#include "core/startup.h"

// Hands the command line and KollixMain to RunDosProgram, whose result becomes the exit code.
int main(int argc, char** argv) { return kx::RunDosProgram(argc, argv, "kollix", kx::KollixMain); }
