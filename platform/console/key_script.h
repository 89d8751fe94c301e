// The key script of KX_KEYS / KX_KEYS_FILE: text in, a list of input steps out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/input_event.h"

namespace kx {

struct ScriptStep {
    enum class Kind { Event, Wait };
    Kind kind = Kind::Event;
    InputEvent event;  // Kind::Event
    int waitMs = 0;    // Kind::Wait
    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

struct KeyScript {
    std::vector<ScriptStep> steps;
    std::string error;  // empty when the script is good; else names the offending token
    bool ok() const { return error.empty(); }
};

// Tokens separated by blanks (and line ends): Enter Esc Tab S-Tab BkSp Ins Del Home End PgUp
// PgDn Up Down Left Right F1..F12 with the modifiers S- C- A- (S-F3, C-PgUp, A-X), MouseL MouseR
// MouseUp MouseDown MouseLeft MouseRight, "text" typed key by key (UTF-8, given as CP437 codes),
// Wait:N (N ms pass without a key), #N (a raw key code 0..255).
// A mouse click is a press followed by a release; a mouse movement token moves the pointer far
// enough for every sensitivity the toolkit allows.
KeyScript ParseKeyScript(std::string_view script);

// How far a movement token of the script moves the pointer.
constexpr int ScriptMoveColumns = 20;
constexpr int ScriptMoveRows = 8;

}  // namespace kx
