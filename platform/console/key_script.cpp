// Reading the key script: blank-separated tokens, quoted text, waits and raw codes.
#include "platform/console/key_script.h"

#include <array>
#include <cctype>
#include <charconv>

#include "platform/console/key_codes.h"
#include "platform/text/cp437.h"

namespace kx {
namespace {

struct NamedToken {
    std::string_view name;
    NamedKey key;
};

// One entry for each NamedKey, 26 in all. The array size is fixed, so a new key needs both a row
// and a larger size; rows left out would compile as entries with an empty name.
constexpr std::array<NamedToken, 26> NamedTokens = {{
    {"F1", NamedKey::F1},     {"F2", NamedKey::F2},          {"F3", NamedKey::F3},
    {"F4", NamedKey::F4},     {"F5", NamedKey::F5},          {"F6", NamedKey::F6},
    {"F7", NamedKey::F7},     {"F8", NamedKey::F8},          {"F9", NamedKey::F9},
    {"F10", NamedKey::F10},   {"F11", NamedKey::F11},        {"F12", NamedKey::F12},
    {"Home", NamedKey::Home}, {"Up", NamedKey::Up},          {"PgUp", NamedKey::PgUp},
    {"Left", NamedKey::Left}, {"Right", NamedKey::Right},    {"End", NamedKey::End},
    {"Down", NamedKey::Down}, {"PgDn", NamedKey::PgDn},      {"Ins", NamedKey::Ins},
    {"Del", NamedKey::Del},   {"Tab", NamedKey::Tab},        {"Enter", NamedKey::Enter},
    {"Esc", NamedKey::Esc},   {"BkSp", NamedKey::Backspace},
}};

// ASCII names match in either case, so "pgup" finds "PgUp". The lengths must agree before the
// loop, since it indexes b with a's positions; the casts keep bytes above 127 from reaching
// tolower as negative values.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Succeeds only if the whole text is a decimal number in 0..maxValue. from_chars stops quietly at
// the first foreign character, so "12x" is caught by comparing end, and "-3" parses but fails the
// lower bound. value may already be overwritten when the result is false.
bool ParseNumber(std::string_view text, int maxValue, int& value) {
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= 0 && value <= maxValue;
}

void AddKey(KeyScript& script, uint8_t code) {
    script.steps.push_back({ScriptStep::Kind::Event, InputEvent::Key(code)});
}

// The constant true lets ParseToken append its event and report success in one return statement.
bool AddEvent(KeyScript& script, InputEvent event) {
    script.steps.push_back({ScriptStep::Kind::Event, event});
    return true;
}

std::string Quoted(std::string_view token) {
    return "\"" + std::string(token) + "\"";
}

// One token without quotes; false with script.error set when it is not a key.
bool ParseToken(std::string_view token, KeyScript& script) {
    int number = 0;
    if (token.substr(0, 5) == "Wait:" || token.substr(0, 5) == "wait:") {
        if (!ParseNumber(token.substr(5), 100000000, number)) {
            script.error = "ungültige Wartezeit " + Quoted(token);
            return false;
        }
        script.steps.push_back({ScriptStep::Kind::Wait, {}, number});
        return true;
    }
    // Disk:A next disk in A:, Disk:A- the one before, Disk:A3 its third disk; B likewise.
    if (token.substr(0, 5) == "Disk:" || token.substr(0, 5) == "disk:") {
        std::string_view rest = token.substr(5);
        // Clearing bit 0x20 turns 'a' (0x61) into 'A' (0x41), so the drive letter may be in either
        // case. An empty rest gives 0, which the check below rejects.
        char drive = rest.empty() ? 0 : static_cast<char>(rest[0] & ~0x20);
        rest = rest.empty() ? rest : rest.substr(1);
        // Stays 0 when nothing follows the drive letter, which stands for the next disk; -1 is the
        // one before. An explicit number must be 1..99, so "Disk:A0" is an error and not another
        // spelling of "Disk:A".
        int disk = 0;
        bool good = drive == 'A' || drive == 'B';
        if (good && rest == "-")
            disk = -1;
        else if (good && !rest.empty())
            good = ParseNumber(rest, 99, disk) && disk >= 1;
        if (!good) {
            script.error = "ungültiger Diskettenwechsel " + Quoted(token);
            return false;
        }
        return AddEvent(script, InputEvent::ChangeDisk(drive, disk));
    }
    // Reading token[0] needs a non-empty token, which ParseKeyScript ensures by calling only at a
    // non-blank character. A lone "#" fails here for want of digits; the character itself is
    // written "#" in quotes or as #35.
    if (token[0] == '#') {
        if (!ParseNumber(token.substr(1), 255, number)) {
            script.error = "ungültiger Tastencode " + Quoted(token);
            return false;
        }
        AddKey(script, static_cast<uint8_t>(number));
        return true;
    }
    const int cols = ScriptMoveColumns, rows = ScriptMoveRows;
    // Mouse names are compared before modifiers are stripped, so "S-MouseL" ends as an unknown
    // symbol.
    if (SameName(token, "MouseL") || SameName(token, "MouseR")) {
        MouseButton b = SameName(token, "MouseL") ? MouseButton::Left : MouseButton::Right;
        AddEvent(script, InputEvent::Down(b));
        return AddEvent(script, InputEvent::Up(b));
    }
    if (SameName(token, "MouseUp"))
        return AddEvent(script, InputEvent::Move(0, -rows));
    if (SameName(token, "MouseDown"))
        return AddEvent(script, InputEvent::Move(0, rows));
    if (SameName(token, "MouseLeft"))
        return AddEvent(script, InputEvent::Move(-cols, 0));
    if (SameName(token, "MouseRight"))
        return AddEvent(script, InputEvent::Move(cols, 0));

    unsigned mods = 0;
    std::string_view base = token;
    // Strips one prefix per round, in any order: "S-C-F1" leaves "F1" with Shift and Ctrl set.
    // Requiring more than two characters leaves something after the prefix, so "A--" is Alt with
    // '-', while "A-" alone is no key.
    while (base.size() > 2 && base[1] == '-') {
        char m = static_cast<char>(std::toupper(static_cast<unsigned char>(base[0])));
        if (m == 'S') {
            mods |= ModShift;
        } else if (m == 'C') {
            mods |= ModCtrl;
        } else if (m == 'A') {
            mods |= ModAlt;
        } else {
            // An unknown prefix stays in base, which then matches no name and is longer than one
            // character, so the token is reported as unknown.
            break;
        }
        base.remove_prefix(2);
    }
    for (const NamedToken& named : NamedTokens) {
        if (!SameName(base, named.name))
            continue;
        if (auto code = NamedKeyCode(named.key, mods)) {
            AddKey(script, *code);
            return true;
        }
        script.error = "Tastenkombination ohne Tastencode " + Quoted(token);
        return false;
    }
    if (base.size() == 1 && base[0] > 0x20 && base[0] < 0x7F) {
        char ch = base[0];
        std::optional<uint8_t> code;
        // Alt wins over Ctrl and Ctrl over Shift, the order NamedKeyCode is declared to use; the
        // weaker modifiers are ignored.
        if (mods & ModAlt) {
            code = AltKeyCode(ch);
        } else if (mods & ModCtrl) {
            // Ctrl has codes for letters only: 'c' (0x63) & 0x1F gives 3. For other characters
            // code stays empty and the token is refused below.
            if (std::isalpha(static_cast<unsigned char>(ch)))
                code = ch & 0x1F;
        } else if (mods & ModShift) {
            code = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(ch)));
        } else {
            code = static_cast<uint8_t>(ch);
        }
        if (code) {
            AddKey(script, *code);
            return true;
        }
        script.error = "Tastenkombination ohne Tastencode " + Quoted(token);
        return false;
    }
    script.error = "unbekanntes Tastensymbol " + Quoted(token);
    return false;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Stops at the first fault and returns the error with no steps, so a caller never gets the first
// half of a bad script. Empty or blank text gives a good script without steps.
KeyScript ParseKeyScript(std::string_view text) {
    KeyScript script;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (IsBlank(text[pos])) {
            ++pos;
            continue;
        }
        // A quote opens text only where a token starts; inside a token such as ab"c it is an
        // ordinary character. There is no escape, so the next quote always closes the text, and a
        // quote key itself has to be given as #34.
        if (text[pos] == '"') {
            std::size_t close = text.find('"', pos + 1);
            if (close == std::string_view::npos) {
                script.error =
                    "Anführungszeichen nicht geschlossen: " + std::string(text.substr(pos, 40));
                script.steps.clear();
                return script;
            }
            std::string_view quoted = text.substr(pos + 1, close - pos - 1);
            bool lossless = true;
            std::string cp437 = Utf8ToCp437(quoted, Cp437Mode::Text, '?', &lossless);
            // A character without a CP437 form fails the whole script, so the '?' put in its place
            // is never typed.
            if (!lossless) {
                script.error = "Zeichen ohne Codepage-437-Form in " + Quoted(quoted);
                script.steps.clear();
                return script;
            }
            // One step per CP437 byte, not per UTF-8 byte. An empty pair of quotes adds nothing.
            for (char ch : cp437) AddKey(script, static_cast<uint8_t>(ch));
            // No blank is needed after the closing quote: "dir"Enter types the text and then
            // presses Enter.
            pos = close + 1;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        if (!ParseToken(text.substr(pos, end - pos), script)) {
            script.steps.clear();
            return script;
        }
        pos = end;
    }
    return script;
}

}  // namespace kx
