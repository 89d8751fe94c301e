// SUCHE.EXE
#include "suche/suche.h"

int main(int argc, char** argv) {
    return kx::RunDosProgram(argc, argv, "suche", kx::suche::SucheMain);
}
