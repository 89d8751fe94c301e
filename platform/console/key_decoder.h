// The pure key decoder: bytes from the terminal in, key codes and mouse events out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/input_event.h"
#include "platform/console/key_codes.h"

namespace kx {

// What the function keys send differs between terminal families; the rest is shared.
enum class TerminalProfile { Xterm, LinuxConsole, Rxvt };
TerminalProfile ProfileForTerm(std::string_view term);

class KeyDecoder {
  public:
    explicit KeyDecoder(TerminalProfile profile = TerminalProfile::Xterm) : profile_(profile) {}

    // Decodes the bytes that arrived. Bytes of an unfinished sequence wait for the next call;
    // with inputIdle (nothing more came for a while) they are taken for what they are, so a
    // lone Esc is Esc.
    std::vector<InputEvent> Feed(std::string_view bytes, bool inputIdle = false);
    bool HasPending() const { return !buffer_.empty(); }

  private:
    enum class Step { Done, NeedMore };
    Step DecodeOne(std::size_t& pos, bool idle, std::vector<InputEvent>& out);
    Step DecodeEscape(std::size_t& pos, bool idle, std::vector<InputEvent>& out);
    Step DecodeCsi(std::size_t& pos, std::vector<InputEvent>& out);
    Step DecodeSs3(std::size_t& pos, std::vector<InputEvent>& out);
    void MouseReport(int button, int x, int y, bool release, std::vector<InputEvent>& out);

    TerminalProfile profile_;
    std::string buffer_;
    bool havePointer_ = false;
    int pointerX_ = 0, pointerY_ = 0;
};

// Sequence tables (key_sequences.cpp).
// The key behind "CSI n ~" (n = 1..34) in the profile, with the modifiers the number itself
// implies (the Linux console and rxvt send shifted function keys as F11..F20).
struct TildeKey {
    NamedKey key;
    unsigned modifiers;
};
std::optional<TildeKey> TildeSequenceKey(int number, TerminalProfile profile);
// The key behind the final letter of "CSI 1;m X" / "SS3 X" (A-D, H, F, P-S).
std::optional<NamedKey> LetterSequenceKey(char final);
// The keypad in application mode ("SS3 j".."SS3 y", "SS3 M", "SS3 X").
std::optional<char> KeypadSequenceChar(char final);

}  // namespace kx
