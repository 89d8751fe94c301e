// A headless PC for the dialog tests: console, toolkit and dialog state under a key script,
// with the screen kept at every wait for a key so a test can look at what a dialog showed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/text/cp437.h"
#include "tui/tui_state.h"

namespace kx::test {

struct TuiPc {
    explicit TuiPc(std::string_view script = "", bool mono = false)
        : console(MakeHeadlessConsole(script)), tk(*console), tui(tk, mono) {
        tk.SetIdleHook([this] { waits.push_back(console->TextScreen().Image()); });
    }
    Screen& screen() { return console->TextScreen(); }
    int bells() const { return console->BellCount(); }
    // The screen as it was at the first wait for a key.
    Screen FirstWait() const {
        Screen s;
        if (!waits.empty())
            s.SetImage(waits.front());
        return s;
    }
    // Some screen seen while waiting showed this text on the row.
    bool SomeWaitShows(int row, const std::string& utf8) const {
        for (const ScreenImage& image : waits) {
            Screen s;
            s.SetImage(image);
            if (s.RowText(row).find(utf8) != std::string::npos)
                return true;
        }
        return false;
    }

    std::unique_ptr<Console> console;
    Toolkit tk;
    Tui tui;
    std::vector<ScreenImage> waits;
};

}  // namespace kx::test
