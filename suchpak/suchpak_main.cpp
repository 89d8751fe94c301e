// SUCHPAK.EXE
#include "suchpak/suchpak.h"

int main(int argc, char** argv) {
    return kx::RunDosProgram(argc, argv, "suchpak", kx::suchpak::SuchpakMain);
}
