// Keyboard and mouse input from the terminal: poll with a time limit, decode, and take a lone
// Esc for Esc once the input has gone idle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console/input_event.h"
#include "platform/console/key_decoder.h"

namespace kx {

class Terminal;

class TerminalInput {
  public:
    // How long an unfinished sequence (a lone Esc) waits for the rest.
    static constexpr int EscDelayMs = 40;

    TerminalInput(Terminal& terminal, TerminalProfile profile)
        : terminal_(terminal), decoder_(profile) {}

    // Waits at most timeoutMs (0: no wait) for input and appends what it decodes to. Returns
    // false when the terminal has gone (end of input). rawBytes, when given, receives the bytes
    // read.
    bool Poll(int timeoutMs, std::vector<InputEvent>& out, std::string* rawBytes = nullptr);

  private:
    Terminal& terminal_;
    KeyDecoder decoder_;
    int64_t lastByteMs_ = 0;
};

}  // namespace kx
