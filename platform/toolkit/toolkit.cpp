// Fast writing, cursor, key and mouse reading, idle time and sound of the toolkit.
#include "platform/toolkit/toolkit.h"

#include <sched.h>

#include <algorithm>

namespace kx {

// Stands between the programs and the console: writing calls change the text screen and present
// it, reading calls turn console events into one-byte key codes. The key reads run an event loop
// and pass its result through Hooked, so the key hook sees mouse buttons as well as keys. Movement
// is measured from a home position, to which each read first returns the pointer. A button press
// is reported after WaitForRelease has seen the button let go.
Toolkit::Toolkit(Console& console) : console_(console) {}

void Toolkit::FastWrite(int column, int row, uint8_t attr, std::string_view cp437) {
    TextScreen().Write(column, row, cp437, attr);
    console_.Present();
}

void Toolkit::WriteCentred(int row, int left, int right, uint8_t attr, std::string_view cp437) {
    int width = right - left + 1;
    if (width <= 0)
        return;
    // Cutting first keeps the difference below from going negative.
    std::string_view text = cp437.substr(0, static_cast<std::size_t>(width));
    // An odd remainder goes to the right: 5 characters in columns 1..10 start at 1 + 5 / 2 = 3,
    // with two blanks before and three after.
    int column = left + (width - static_cast<int>(text.size())) / 2;
    FastWrite(column, row, attr, text);
}

void Toolkit::FillArea(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr) {
    TextScreen().Fill(left, top, right, bottom, ch, attr);
    console_.Present();
}

void Toolkit::SetAttrArea(int left, int top, int right, int bottom, uint8_t attr) {
    TextScreen().FillAttr(left, top, right, bottom, attr);
    console_.Present();
}

uint8_t Toolkit::ReadCharAt(int column, int row) const {
    return console_.TextScreen().CharAt(column, row);
}

uint8_t Toolkit::ReadAttrAt(int column, int row) const {
    return console_.TextScreen().AttrAt(column, row);
}

void Toolkit::SetCursorPos(int column, int row) {
    TextScreen().SetCursor(column, row);
}
int Toolkit::CursorColumn() const {
    return console_.TextScreen().CursorColumn();
}
int Toolkit::CursorRow() const {
    return console_.TextScreen().CursorRow();
}
void Toolkit::SetCursorShape(CursorShape shape) {
    TextScreen().SetCursorShape(shape);
}
CursorShape Toolkit::GetCursorShape() const {
    return console_.TextScreen().Cursor();
}

// --- keys and mouse ---

void Toolkit::SetMouseHome(int column, int row) {
    homeColumn_ = std::clamp(column, 1, ScreenColumns);
    homeRow_ = std::clamp(row, 1, ScreenRows);
}

void Toolkit::SetMouseSensitivity(int columns, int rows) {
    // Negative values count as 0, and with 0 a single step away from home is already reported.
    sensitivityColumns_ = std::max(columns, 0);
    sensitivityRows_ = std::max(rows, 0);
}

void Toolkit::ResetMouse() {
    MouseState& m = console_.Mouse();
    m.leftDown = m.rightDown = false;
    m.column = homeColumn_;
    m.row = homeRow_;
}

uint8_t Toolkit::ReadKey() {
    return Hooked(ReadKeyWith(true));
}
uint8_t Toolkit::ReadKeyNoMove() {
    return Hooked(ReadKeyWith(false));
}

// A timeout's 0 bypasses the hook. The inKeyHook_ flag lets the hook read keys itself without
// being called for them, and since it gets the code by reference, its change is what the caller
// receives.
uint8_t Toolkit::Hooked(uint8_t code) {
    if (code == 0 || !keyHook_ || inKeyHook_)
        return code;
    inKeyHook_ = true;
    keyHook_(code);
    inKeyHook_ = false;
    return code;
}

uint8_t Toolkit::ReadKeyWith(bool movement) {
    console_.BeginKeyWait();
    MouseState& mouse = console_.Mouse();
    // Starting from home makes the comparisons below measure this read's movement alone. With the
    // default row 13 and sensitivity 1, rows 12 to 14 stay quiet and 11 or 15 is reported.
    mouse.column = homeColumn_;
    mouse.row = homeRow_;
    for (;;) {
        std::optional<InputEvent> e = console_.NextEvent(-1);
        if (!e)
            continue;
        switch (e->kind) {
            case InputEvent::Kind::Key:
                return e->code;
            case InputEvent::Kind::ButtonDown:
                WaitForRelease(e->button);
                return e->button == MouseButton::Left ? key::MouseLeft : key::MouseRight;
            case InputEvent::Kind::Wheel:
                if (movement)
                    return e->dy < 0 ? key::MouseMoveUp : key::MouseMoveDown;
                break;
            case InputEvent::Kind::DiskChange:  // the console handles it
                break;
            case InputEvent::Kind::Motion:
                if (!movement)
                    break;
                // Vertical movement is looked at first, as the menus move by rows.
                if (mouse.row < homeRow_ - sensitivityRows_)
                    return key::MouseMoveUp;
                if (mouse.row > homeRow_ + sensitivityRows_)
                    return key::MouseMoveDown;
                if (mouse.column > homeColumn_ + sensitivityColumns_)
                    return key::MouseMoveRight;
                if (mouse.column < homeColumn_ - sensitivityColumns_)
                    return key::MouseMoveLeft;
                break;
            case InputEvent::Kind::ButtonUp:
                break;
        }
    }
}

uint8_t Toolkit::ReadKeyTimeout(int timeoutMs) {
    return Hooked(ReadKeyTimeoutWith(timeoutMs));
}

uint8_t Toolkit::ReadKeyTimeoutWith(int timeoutMs) {
    console_.BeginKeyWait();
    MouseState& mouse = console_.Mouse();
    mouse.column = homeColumn_;
    mouse.row = homeRow_;
    // The wait goes in steps of 100 ms, so it lasts the time limit rounded up to a step.
    int64_t totalMs = (std::max(timeoutMs, 0) + 99) / 100 * 100;
    int64_t start = console_.SystemClock().TicksMs();
    for (;;) {
        // A limit of 250 was rounded to 300 above, and 0 or less to 0. Taking the rest from the
        // start time each turn keeps mouse movement from prolonging the wait.
        int64_t left = totalMs - (console_.SystemClock().TicksMs() - start);
        std::optional<InputEvent> e =
            console_.NextEvent(static_cast<int>(std::max<int64_t>(left, 0)));
        if (!e)
            return 0;
        if (e->kind == InputEvent::Kind::Key)
            return e->code;
        if (e->kind == InputEvent::Kind::ButtonDown) {
            WaitForRelease(e->button);
            return e->button == MouseButton::Left ? key::MouseLeft : key::MouseRight;
        }
        // With the time used up, an event that does not count ends the read too; otherwise steady
        // mouse movement could keep the loop going.
        if (left <= 0)
            return 0;
    }
}

void Toolkit::WaitForRelease(MouseButton button) {
    // A held button must not be reported again and again.
    Delay(200);
    MouseState& mouse = console_.Mouse();
    // Looks at the console's live state through the reference, so the loop ends once the button's
    // flag drops.
    auto held = [&] { return button == MouseButton::Left ? mouse.leftDown : mouse.rightDown; };
    std::vector<InputEvent> keep;  // keys typed meanwhile stay in the buffer
    while (held()) {
        std::optional<InputEvent> e = console_.NextEvent(100);
        if (!e)
            continue;
        if (e->kind == InputEvent::Kind::Key || e->kind == InputEvent::Kind::ButtonDown) {
            // Repeated presses of the awaited button are dropped, while a press of the other one
            // is kept for the next read.
            if (e->kind == InputEvent::Kind::ButtonDown && e->button == button)
                continue;
            keep.push_back(*e);
        }
    }
    // Handed back last to first, so that the earliest key is the next one read: A, B goes back as
    // B, then A.
    for (auto it = keep.rbegin(); it != keep.rend(); ++it) console_.UngetEvent(*it);
}

bool Toolkit::KeyPressed() {
    return console_.KeyPending();
}

void Toolkit::FlushKeys() {
    console_.FlushInput();
}

bool Toolkit::MouseButtonDown() {
    const MouseState& m = console_.Mouse();
    return m.leftDown || m.rightDown || console_.ButtonPending();
}

void Toolkit::ReleaseTimeSlice() {
    if (!console_.IsHeadless())
        ::sched_yield();
}

void Toolkit::Delay(int ms) {
    // What was written before the pause has to be visible while it lasts.
    console_.Present();
    console_.Sleep(ms);
}

void Toolkit::Tone(int frequencyHz, int durationMs) {
    // No speaker to tune: the terminal bell stands for every tone.
    (void)frequencyHz;
    console_.Bell();
    Delay(durationMs);
}

}  // namespace kx
