// The terminal renderer: keeps a copy of what the terminal shows and sends only the cells
// that changed, in SGR colours and as Unicode glyphs.
#include <optional>

#include "platform/console/display.h"
#include "platform/console/terminal.h"
#include "platform/text/cp437.h"

namespace kx {
namespace {

// DOS colour numbers (blue = 1, green = 2, cyan = 3, red = 4 ...) in ANSI order (red = 1,
// green = 2, yellow = 3, blue = 4 ...).
constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Accepts each call and draws nothing, so a program can run the same display code without a
// terminal.
class HeadlessDisplay final : public Display {
  public:
    void Show(const Screen&) override {}
    void Bell() override {}
    void Suspend() override {}
    void Resume() override {}
    void Restore() override {}
};

// Owns the terminal together with a record of what was last sent to it: cells, attribute and
// cursor shape. Show sends the difference from that record, and Invalidate drops the record
// whenever the terminal may hold something else.
class TerminalDisplay final : public Display {
  public:
    TerminalDisplay(std::unique_ptr<Terminal> terminal, bool mono, std::string programName)
        : terminal_(std::move(terminal)), mono_(mono), programName_(std::move(programName)) {}
    ~TerminalDisplay() override { Restore(); }

    void Show(const Screen& screen) override;
    void Bell() override {
        if (!restored_)
            terminal_->Write("\a");
    }
    void Suspend() override {
        terminal_->Suspend();
        suspended_ = true;
    }
    void Resume() override {
        terminal_->Resume();
        suspended_ = false;
        // Whatever ran meanwhile may have changed cells, colour and cursor, so the next Show must
        // send all 2000 cells again.
        Invalidate();
    }
    void Restore() override {
        if (restored_)
            return;
        // The flag makes a second call, such as the one from the destructor, do nothing, and stops
        // Show and Bell from writing to a terminal already handed back.
        restored_ = true;
        terminal_->Restore();
    }
    Terminal* HostTerminal() override { return terminal_.get(); }
    bool Visible() const override { return !tooSmallShown_; }

  private:
    void Invalidate() {
        // The bytes in shown_ can stay, since Show ignores them while this is false.
        shownValid_ = false;
        shownAttr_.reset();
        shownShape_.reset();
    }

    std::unique_ptr<Terminal> terminal_;
    bool mono_;
    std::string programName_;
    ScreenImage shown_{};
    bool shownValid_ = false;
    bool tooSmallShown_ = false;
    std::optional<uint8_t> shownAttr_;
    std::optional<CursorShape> shownShape_;
    bool suspended_ = false;
    bool restored_ = false;
};

void TerminalDisplay::Show(const Screen& screen) {
    if (suspended_ || restored_)
        return;
    // Both flags are cleared by reading them, so they are tested one after the other. Joined with
    // ||, a continue would leave the resize for a later call, and the size check below would use
    // the old columns and rows.
    if (terminal_->TakeContinued())
        Invalidate();
    if (terminal_->TakeResized())
        Invalidate();
    if (terminal_->Columns() < ScreenColumns || terminal_->Rows() < ScreenRows) {
        if (!tooSmallShown_) {
            // Nothing is drawn until the terminal is large enough again (SIGWINCH redraws).
            // Autowrap just for the message, so a narrow terminal shows all of it.
            std::string msg =
                "\x1b[0m\x1b[?25l\x1b[H\x1b[2J\x1b[?7h" +
                TerminalTooSmallMessage(programName_, terminal_->Columns(), terminal_->Rows()) +
                "\x1b[?7l";
            terminal_->Write(msg);
            tooSmallShown_ = true;
        }
        // The message replaced the picture, so the first Show with enough room must draw
        // everything.
        Invalidate();
        return;
    }
    std::string out;
    if (tooSmallShown_) {
        // Colours are reset before clearing because many terminals fill erased cells with the
        // current background. The clear also removes message text lying outside the 80x25 area.
        out += "\x1b[0m\x1b[H\x1b[2J";
        tooSmallShown_ = false;
    }
    const ScreenImage& image = screen.Image();
    bool drew = false;
    int atColumn = 0, atRow = 0;  // where the terminal's cursor stands after our writes
    for (int row = 1; row <= ScreenRows; ++row) {
        for (int col = 1; col <= ScreenColumns; ++col) {
            std::size_t i = static_cast<std::size_t>(((row - 1) * ScreenColumns + col - 1) * 2);
            if (shownValid_ && shown_[i] == image[i] && shown_[i + 1] == image[i + 1])
                continue;
            if (!drew) {
                out += "\x1b[?25l";  // no cursor flicker while cells change
                drew = true;
            }
            // Writing a glyph moves the cursor one column on, so neighbouring cells need no move.
            // Changes in row 3 at columns 5, 6 and 9 send positions for 5 and 9 only. After column
            // 80 atColumn is 81, which matches no cell, so a new row gets its own move.
            if (atRow != row || atColumn != col) {
                out += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
            }
            // The last attribute is remembered across calls too, so a run of cells in one colour
            // costs a single sequence.
            if (!shownAttr_ || *shownAttr_ != image[i + 1]) {
                out += SgrForAttr(image[i + 1], mono_);
                shownAttr_ = image[i + 1];
            }
            AppendUtf8(out, Cp437ToUnicode(image[i], Cp437Mode::Screen));
            shown_[i] = image[i];
            shown_[i + 1] = image[i + 1];
            atRow = row;
            atColumn = col + 1;
        }
    }
    shownValid_ = true;
    if (screen.Cursor() == CursorShape::Hidden) {
        if (drew || shownShape_ != CursorShape::Hidden)
            out += "\x1b[?25l";
    } else {
        // Sent even when no cell changed: the cursor may have moved alone, and drawing leaves it
        // behind the last cell written.
        out += "\x1b[" + std::to_string(screen.CursorRow()) + ";" +
               std::to_string(screen.CursorColumn()) + "H";
        if (shownShape_ != screen.Cursor())
            out += CursorShapeSequence(screen.Cursor());
        out += "\x1b[?25h";
    }
    shownShape_ = screen.Cursor();
    terminal_->Write(out);
}

}  // namespace

std::string SgrForAttr(uint8_t attr, bool mono) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    bool blink = attr & 0x80;
    // The leading 0 resets everything, so no blink or underline lingers from the cell before. In
    // colour, 1Eh gives foreground 90 + 3 and background 40 + 4, that is "0;93;44".
    std::string s = "\x1b[0";
    if (mono) {
        // The monochrome adapter knows no colours: 70h reverse, x1h underline, 00h and 08h
        // invisible, everything else normal; bit 3 is intensity.
        bool bright = fg & 0x08;
        // The intensity bit is masked out, so 78h is reverse as well as 70h.
        if (bg == 7 && (fg & 7) == 0) {
            s += ";30;47";
        } else if ((fg & 7) == 0 && bg == 0) {
            s += ";30;40";
        } else {
            // Any other background is dropped: 17h looks like 07h, while 01h becomes "37;40;4" and
            // 0Fh "97;40".
            s += bright ? ";97;40" : ";37;40";
            if ((fg & 7) == 1)
                s += ";4";
        }
    } else {
        s += fg < 8 ? ";" + std::to_string(30 + AnsiColour[fg])
                    : ";" + std::to_string(90 + AnsiColour[fg - 8]);
        s += ";" + std::to_string(40 + AnsiColour[bg]);
    }
    if (blink)
        s += ";5";
    return s + "m";
}

std::string CursorShapeSequence(CursorShape shape) {
    switch (shape) {
        case CursorShape::Normal:
            return "\x1b[3 q";  // blinking underline
        case CursorShape::Insert:
            return "\x1b[1 q";  // blinking block: no half block exists
        case CursorShape::Hidden:
            return "\x1b[?25l";
    }
    return {};
}

std::string TerminalTooSmallMessage(const std::string& programName, int columns, int rows) {
    return programName + ": Das Terminal muss mindestens 80x25 Zeichen groß sein (jetzt " +
           std::to_string(columns) + "x" + std::to_string(rows) + ").";
}

std::unique_ptr<Display> MakeHeadlessDisplay() {
    return std::make_unique<HeadlessDisplay>();
}

std::unique_ptr<Display> MakeTerminalDisplay(std::unique_ptr<Terminal> terminal, bool mono,
                                             std::string programName) {
    return std::make_unique<TerminalDisplay>(std::move(terminal), mono, std::move(programName));
}

}  // namespace kx
