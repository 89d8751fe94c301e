// The table from the one-byte key codes back to terminal keys.
#include "platform/exec/child_keys.h"

#include <vterm.h>

#include <array>

#include "platform/console/key_codes.h"
#include "platform/text/cp437.h"

namespace kx {
namespace {

// Turns one-byte key codes into terminal key presses through a 256-entry table. BuildTable fills
// it in passes that may overwrite one another: CP437 characters, four control keys, named keys
// with modifiers, Alt combinations and last the preferred letters. Their order decides which key
// owns a code that several share. VTermKeyOf supplies the libvterm key for the named ones, and
// ChildKeyFor only looks the result up.
int VTermKeyOf(NamedKey k) {
    switch (k) {
        case NamedKey::Home:
            return VTERM_KEY_HOME;
        case NamedKey::Up:
            return VTERM_KEY_UP;
        case NamedKey::PgUp:
            return VTERM_KEY_PAGEUP;
        case NamedKey::Left:
            return VTERM_KEY_LEFT;
        case NamedKey::Right:
            return VTERM_KEY_RIGHT;
        case NamedKey::End:
            return VTERM_KEY_END;
        case NamedKey::Down:
            return VTERM_KEY_DOWN;
        case NamedKey::PgDn:
            return VTERM_KEY_PAGEDOWN;
        case NamedKey::Ins:
            return VTERM_KEY_INS;
        case NamedKey::Del:
            return VTERM_KEY_DEL;
        case NamedKey::Tab:
            return VTERM_KEY_TAB;
        case NamedKey::Enter:
            return VTERM_KEY_ENTER;
        case NamedKey::Esc:
            return VTERM_KEY_ESCAPE;
        case NamedKey::Backspace:
            return VTERM_KEY_BACKSPACE;
        default:
            // Whatever has no case above counts as a function key numbered from F1: F1 gives 1,
            // the value four after it gives 5. So the F keys must stay consecutive in NamedKey,
            // and a key of another sort needs its own case.
            return VTERM_KEY_FUNCTION(static_cast<int>(k) - static_cast<int>(NamedKey::F1) + 1);
    }
}

// Letters that share their code with an Alt key or a function key and go as letters.
constexpr uint8_t PreferredLetters[] = {129, 132, 142, 148, 153, 154, 225, 144, 145, 146, 147,
                                        149, 150, 151, 152, 160, 161, 162, 163, 164, 165};

std::array<ChildKey, 256> BuildTable() {
    std::array<ChildKey, 256> table{};
    auto named = [](NamedKey k, unsigned mods) {
        ChildKey key;
        key.kind = ChildKey::Kind::Named;
        key.namedKey = VTermKeyOf(k);
        // Goes into the ChildKey unchanged, so the Mod constants must have the bit values of
        // VTermModifier.
        key.modifiers = mods;
        return key;
    };
    auto character = [](char32_t c, unsigned mods) {
        ChildKey key;
        key.kind = ChildKey::Kind::Character;
        key.character = c;
        key.modifiers = mods;
        return key;
    };
    for (int code = 1; code < 256; ++code) {
        table[code] = character(Cp437ToUnicode(static_cast<uint8_t>(code), Cp437Mode::Text), 0);
    }
    table[key::Backspace] = named(NamedKey::Backspace, 0);
    table[key::Tab] = named(NamedKey::Tab, 0);
    table[key::Enter] = named(NamedKey::Enter, 0);
    table[key::Esc] = named(NamedKey::Esc, 0);
    // Fewer modifiers first, so a code that several combinations give keeps the plain key.
    constexpr unsigned ModOrder[] = {0,
                                     ModShift,
                                     ModCtrl,
                                     ModAlt,
                                     ModShift | ModCtrl,
                                     ModShift | ModAlt,
                                     ModCtrl | ModAlt,
                                     ModShift | ModCtrl | ModAlt};
    // Codes already claimed by a key combination; the first claim wins, both in the loop below and
    // in the Alt pass.
    std::array<bool, 256> extended{};
    for (unsigned mods : ModOrder) {
        for (int k = static_cast<int>(NamedKey::F1); k <= static_cast<int>(NamedKey::Backspace);
             ++k) {
            auto code = NamedKeyCode(static_cast<NamedKey>(k), mods);
            // Codes below 128 keep the character or control key set above, even when a named key
            // with modifiers yields one.
            if (!code || *code < 128 || extended[*code])
                continue;
            table[*code] = named(static_cast<NamedKey>(k), mods);
            extended[*code] = true;
        }
    }
    for (char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789-=")) {
        auto code = AltKeyCode(c);
        if (!code || extended[*code])
            continue;
        table[*code] = character(static_cast<char32_t>(c), ModAlt);
        extended[*code] = true;
    }
    // Must run last, and ignores the claims: if the Alt pass put Alt-T at 148, that entry becomes
    // a plain ö here.
    for (uint8_t letter : PreferredLetters) {
        table[letter] = character(Cp437ToUnicode(letter, Cp437Mode::Text), 0);
    }
    return table;
}

}  // namespace

ChildKey ChildKeyFor(uint8_t keyCode) {
    // Built on the first call and then kept; a uint8_t index cannot leave the 256 entries.
    static const std::array<ChildKey, 256> table = BuildTable();
    return table[keyCode];
}

}  // namespace kx
