// One unit of input as the console hands it to the toolkit: a key code or a mouse event.
#pragma once

#include <cstdint>

namespace kx {

enum class MouseButton : uint8_t { Left = 1, Right = 2 };

struct InputEvent {
    enum class Kind : uint8_t {
        Key,         // code = the one-byte key code
        ButtonDown,  // button pressed
        ButtonUp,    // button released
        Motion,      // pointer moved by dx columns, dy rows
        Wheel,       // dy < 0 up, dy > 0 down
        DiskChange,  // the disk in floppy drive `code` ('A', 'B') changes: dx > 0 to disk dx
                     // of the drive, 0 to the next one, -1 to the one before
    };
    Kind kind = Kind::Key;
    uint8_t code = 0;
    MouseButton button = MouseButton::Left;
    int dx = 0;
    int dy = 0;

    static InputEvent Key(uint8_t code) { return {Kind::Key, code}; }
    static InputEvent Down(MouseButton b) { return {Kind::ButtonDown, 0, b}; }
    static InputEvent Up(MouseButton b) { return {Kind::ButtonUp, 0, b}; }
    static InputEvent Move(int dx, int dy) { return {Kind::Motion, 0, MouseButton::Left, dx, dy}; }
    static InputEvent Scroll(int dy) { return {Kind::Wheel, 0, MouseButton::Left, 0, dy}; }
    static InputEvent ChangeDisk(char drive, int disk) {
        return {Kind::DiskChange, static_cast<uint8_t>(drive), MouseButton::Left, disk, 0};
    }
    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace kx
