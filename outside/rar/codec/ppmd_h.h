// The PPMd variant H model with the range coder of unpack-29 PPM blocks.
#pragma once

#include <cstdint>
#include <memory>

#include "outside/rar/codec/codec_io.h"

namespace kx::rar::codec {

class PpmdH {
  public:
    PpmdH();
    ~PpmdH();
    PpmdH(const PpmdH&) = delete;
    PpmdH& operator=(const PpmdH&) = delete;

    // Starts a PPM block at a byte boundary: its parameter bytes, then the coder. A block
    // without the reset flag continues the model of the block before. False when it cannot.
    bool StartBlock(BitReader& in, int& escChar);
    // The next byte, or -1 for data no encoder wrote.
    int DecodeChar(BitReader& in);

  private:
    struct Model;
    std::unique_ptr<Model> model_;
};

}  // namespace kx::rar::codec
