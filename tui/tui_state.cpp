// KOLLIX's input settings and the key sets of the fields.
#include "tui/tui_state.h"

namespace kx {

KeySet MakeKeySet(std::initializer_list<uint8_t> keys) {
    KeySet set;
    for (uint8_t k : keys) set.set(k);
    return set;
}

KeySet DefaultExitKeys() {
    return MakeKeySet({key::Enter, key::Esc, key::MouseLeft, key::MouseRight, key::AltX, key::F10});
}

InputSettings KollixInputSettings(bool mono) {
    InputSettings s;
    if (mono) {
        s.FieldForeground = 0;
        s.FieldBackground = 7;
        s.ErrorForeground = 15;
        s.ErrorBackground = 0;
    }
    return s;
}

}  // namespace kx
