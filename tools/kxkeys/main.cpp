// kxkeys: shows the key code the programs receive for every key pressed, to check a terminal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/key_decoder.h"
#include "platform/console/terminal.h"
#include "platform/console/terminal_input.h"

namespace {

// Prints a number for each key or mouse action that has one, so that a terminal's key handling can
// be checked by eye. The main loop polls TerminalInput for decoded events and, with --bytes, for
// the raw bytes behind them, which go out first as a line of hex. Two Esc codes in a row end the
// program, as does a poll that reports failure.
std::string HexBytes(const std::string& bytes) {
    std::string out = "bytes";
    char buf[8];
    // The unsigned type matters: a plain char above 7F could be negative and would print as
    // ffffffc3 instead of c3.
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, " %02x", b);
        out += buf;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool showBytes = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bytes") == 0) {
            showBytes = true;
        } else {
            std::fprintf(stderr,
                         "Aufruf: kxkeys [--bytes]\n"
                         "Zeigt zu jeder gedrückten Taste den Tastencode (\"key 187\" für F1);\n"
                         "zweimal Esc hintereinander beendet. --bytes zeigt auch die Bytes,\n"
                         "die das Terminal geschickt hat.\n");
            return 2;
        }
    }
    std::string error;
    auto terminal = kx::Terminal::Open(kx::TerminalSetup{false, true}, error);
    if (!terminal) {
        std::fprintf(stderr, "kxkeys: Eingabe und Ausgabe müssen ein Terminal sein (%s).\n",
                     error.c_str());
        return 2;
    }
    const char* term = std::getenv("TERM");
    kx::TerminalInput input(*terminal, kx::ProfileForTerm(term ? term : ""));
    terminal->Write("kxkeys: Tasten drücken; zweimal Esc hintereinander beendet.\r\n");

    bool lastWasEsc = false;
    for (;;) {
        std::vector<kx::InputEvent> events;
        std::string raw;
        if (!input.Poll(1000, events, showBytes ? &raw : nullptr))
            break;
        // One poll can deliver several events, so a line of bytes may stand before more than one
        // key line.
        if (showBytes && !raw.empty())
            terminal->Write(HexBytes(raw) + "\r\n");
        for (const kx::InputEvent& e : events) {
            // -1 marks an event without a code.
            int code = -1;
            switch (e.kind) {
                case kx::InputEvent::Kind::Key:
                    code = e.code;
                    break;
                case kx::InputEvent::Kind::ButtonDown:
                    code = e.button == kx::MouseButton::Left ? 133 : 141;
                    break;
                case kx::InputEvent::Kind::Wheel:
                    code = e.dy < 0 ? 127 : 128;
                    break;
                default:
                    break;  // releases and pointer movement have no code of their own
            }
            // Skipping here leaves lastWasEsc alone, so a mouse movement between two Esc presses
            // does not break the pair.
            if (code < 0)
                continue;
            // The second Esc ends the program before its code is written; any other code in
            // between resets the pair.
            if (code == 27 && lastWasEsc)
                return 0;
            lastWasEsc = code == 27;
            terminal->Write("key " + std::to_string(code) + "\r\n");
        }
    }
    return 0;
}
