// The PPMd variant H model and its range decoder.
#include "outside/rar/codec/ppmd_h.h"

namespace kx::rar::codec {

struct PpmdH::Model {};

PpmdH::PpmdH() = default;
PpmdH::~PpmdH() = default;

bool PpmdH::StartBlock(BitReader&, int&) {
    return false;
}

int PpmdH::DecodeChar(BitReader&) {
    return -1;
}

}  // namespace kx::rar::codec
