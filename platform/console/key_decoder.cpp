// Decoding terminal input: CSI and SS3 sequences with xterm modifiers, the Linux console and
// rxvt forms, SGR and X10 mouse reports, Alt as an Esc prefix, UTF-8 to CP437.
#include "platform/console/key_decoder.h"

#include "platform/text/cp437.h"

namespace kx {
namespace {

constexpr char Esc = 0x1B;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// xterm: parameter = 1 + Shift + 2 Alt + 4 Ctrl (+ 8 Meta, taken as Alt).
unsigned ModifiersFromParam(int param) {
    if (param <= 1)
        return 0;
    unsigned bits = static_cast<unsigned>(param - 1);
    unsigned mods = bits & (ModShift | ModAlt | ModCtrl);
    if (bits & 8)
        mods |= ModAlt;
    return mods;
}

void EmitNamed(NamedKey key, unsigned mods, std::vector<InputEvent>& out) {
    // Ctrl-F12 puts the next disk into drive A:, Ctrl-F11 the one before; with Shift the same
    // for B:. No program of the suite uses these keys; they never reach one.
    if ((key == NamedKey::F11 || key == NamedKey::F12) && (mods & ModCtrl) && !(mods & ModAlt)) {
        out.push_back(InputEvent::ChangeDisk((mods & ModShift) ? 'B' : 'A',
                                             key == NamedKey::F12 ? 0 : -1));
        return;
    }
    if (auto code = NamedKeyCode(key, mods))
        out.push_back(InputEvent::Key(*code));
}

// A character key with modifiers, as xterm's modifyOtherKeys ("CSI 27;m;c~") and the
// "CSI c;m u" form report it.
void EmitCharacter(int c, unsigned mods, std::vector<InputEvent>& out) {
    switch (c) {
        case 9:
            return EmitNamed(NamedKey::Tab, mods, out);
        case 13:
            return EmitNamed(NamedKey::Enter, mods, out);
        case 27:
            return EmitNamed(NamedKey::Esc, mods, out);
        case 8:
        case 127:
            return EmitNamed(NamedKey::Backspace, mods, out);
        default:
            break;
    }
    if (c < 0x20)
        return;
    if (mods & ModAlt) {
        if (c < 0x80) {
            if (auto code = AltKeyCode(static_cast<char>(c)))
                out.push_back(InputEvent::Key(*code));
        }
        return;
    }
    if (mods & ModCtrl) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out.push_back(InputEvent::Key(static_cast<uint8_t>(c & 0x1F)));
        }
        return;
    }
    if (auto cp = UnicodeToCp437(static_cast<char32_t>(c), Cp437Mode::Text)) {
        out.push_back(InputEvent::Key(*cp));
    }
}

// Length of a UTF-8 sequence from its lead byte; 0 for a byte that cannot lead one.
int Utf8Length(unsigned char b) {
    if (b < 0x80)
        return 1;
    if ((b >> 5) == 6)
        return 2;
    if ((b >> 4) == 14)
        return 3;
    if ((b >> 3) == 30)
        return 4;
    return 0;
}

}  // namespace

std::vector<InputEvent> KeyDecoder::Feed(std::string_view bytes, bool inputIdle) {
    buffer_.append(bytes);
    std::vector<InputEvent> out;
    std::size_t pos = 0;
    while (pos < buffer_.size()) {
        if (DecodeOne(pos, inputIdle, out) == Step::NeedMore)
            break;
    }
    buffer_.erase(0, pos);
    return out;
}

KeyDecoder::Step KeyDecoder::DecodeOne(std::size_t& pos, bool idle, std::vector<InputEvent>& out) {
    auto b = static_cast<unsigned char>(buffer_[pos]);
    if (b == Esc)
        return DecodeEscape(pos, idle, out);
    if (b < 0x80) {
        ++pos;
        if (b == 0x7F) {
            out.push_back(InputEvent::Key(8));  // the Backspace key of most terminals
        } else if (b != 0) {
            out.push_back(InputEvent::Key(b));  // Ctrl-@ (NUL) has no code
        }
        return Step::Done;
    }
    int len = Utf8Length(b);
    if (len == 0) {
        ++pos;
        return Step::Done;
    }
    if (buffer_.size() - pos < static_cast<std::size_t>(len)) {
        if (!idle)
            return Step::NeedMore;
        ++pos;  // a torn character: drop its lead byte, the rest falls out the same way
        return Step::Done;
    }
    std::string_view rest(buffer_.data() + pos, static_cast<std::size_t>(len));
    std::string_view probe = rest;
    char32_t u = NextUtf8(probe);
    pos += rest.size() - probe.size();
    if (auto cp = UnicodeToCp437(u, Cp437Mode::Text); cp && u != 0xFFFD) {
        out.push_back(InputEvent::Key(*cp));
    }
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::DecodeEscape(std::size_t& pos, bool idle,
                                          std::vector<InputEvent>& out) {
    std::size_t avail = buffer_.size() - pos;
    if (avail == 1) {
        if (!idle)
            return Step::NeedMore;
        out.push_back(InputEvent::Key(27));
        ++pos;
        return Step::Done;
    }
    auto next = static_cast<unsigned char>(buffer_[pos + 1]);
    if (next == '[' || next == 'O') {
        std::size_t start = pos;
        Step step = next == '[' ? DecodeCsi(pos, out) : DecodeSs3(pos, out);
        if (step == Step::Done)
            return step;
        if (!idle)
            return step;
        // An unfinished sequence after a pause: "ESC [" or "ESC O" alone was Alt with that key,
        // anything longer is dropped.
        pos = start;
        if (avail == 2) {
            if (auto code = AltKeyCode(static_cast<char>(next))) {
                out.push_back(InputEvent::Key(*code));
            }
        }
        pos = buffer_.size();
        return Step::Done;
    }
    if (next < 0x20 || next == 0x7F) {
        // Esc followed by Esc, Enter, Tab, Backspace ...: two keys typed quickly (Alt with
        // those keys has no code).
        out.push_back(InputEvent::Key(27));
        ++pos;
        return Step::Done;
    }
    if (next < 0x80) {
        // Alt-x arrives as Esc x.
        if (auto code = AltKeyCode(static_cast<char>(next)))
            out.push_back(InputEvent::Key(*code));
        pos += 2;
        return Step::Done;
    }
    // Alt with a non-ASCII character has no code: drop the Esc and the whole character.
    int len = Utf8Length(next);
    if (len == 0) {
        pos += 2;
        return Step::Done;
    }
    if (avail < static_cast<std::size_t>(1 + len)) {
        if (!idle)
            return Step::NeedMore;
        pos = buffer_.size();
        return Step::Done;
    }
    pos += static_cast<std::size_t>(1 + len);
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::DecodeCsi(std::size_t& pos, std::vector<InputEvent>& out) {
    std::size_t i = pos + 2;
    std::size_t end = buffer_.size();
    if (i >= end)
        return Step::NeedMore;

    // Linux console F1-F5: ESC [ [ A .. ESC [ [ E.
    if (buffer_[i] == '[') {
        if (i + 1 >= end)
            return Step::NeedMore;
        char f = buffer_[i + 1];
        if (f >= 'A' && f <= 'E')
            EmitNamed(static_cast<NamedKey>(f - 'A'), 0, out);
        pos = i + 2;
        return Step::Done;
    }
    // X10 mouse: ESC [ M b x y, each byte offset by 32.
    if (buffer_[i] == 'M') {
        if (i + 3 >= end)
            return Step::NeedMore;
        int b = static_cast<unsigned char>(buffer_[i + 1]) - 32;
        int x = static_cast<unsigned char>(buffer_[i + 2]) - 32;
        int y = static_cast<unsigned char>(buffer_[i + 3]) - 32;
        pos = i + 4;
        MouseReport(b, x, y, (b & 3) == 3 && !(b & 64), out);
        return Step::Done;
    }

    bool sgrMouse = buffer_[i] == '<';
    if (sgrMouse)
        ++i;
    std::vector<int> params;
    bool haveDigits = false;
    int current = 0;
    for (; i < end; ++i) {
        char c = buffer_[i];
        if (IsDigit(c)) {
            current = current * 10 + (c - '0');
            if (current > 100000)
                current = 100000;
            haveDigits = true;
        } else if (c == ';' || c == ':') {
            params.push_back(haveDigits ? current : -1);
            current = 0;
            haveDigits = false;
        } else if (c >= 0x3C && c <= 0x3F) {
            // private markers (<, =, >, ?) do not belong to key reports
        } else {
            break;
        }
    }
    if (i >= end)
        return Step::NeedMore;
    params.push_back(haveDigits ? current : -1);
    char final = buffer_[i];
    // rxvt ends shifted keys with '$', which otherwise would be an intermediate byte.
    if (final != '$') {
        while (i < end && static_cast<unsigned char>(buffer_[i]) >= 0x20 &&
               static_cast<unsigned char>(buffer_[i]) <= 0x2F) {
            ++i;
        }
        if (i >= end)
            return Step::NeedMore;
        final = buffer_[i];
    }
    auto fb = static_cast<unsigned char>(final);
    if ((fb < 0x40 || fb > 0x7E) && final != '$') {
        // Broken off by a control byte: drop what came before it, decode it on its own.
        pos = i;
        return Step::Done;
    }
    pos = i + 1;
    auto param = [&](std::size_t n, int fallback) {
        return n < params.size() && params[n] >= 0 ? params[n] : fallback;
    };

    if (sgrMouse) {
        if (final == 'M' || final == 'm') {
            MouseReport(param(0, 0), param(1, 1), param(2, 1), final == 'm', out);
        }
        return Step::Done;
    }
    if (final == 'Z') {
        EmitNamed(NamedKey::Tab, ModShift, out);
        return Step::Done;
    }
    if (auto key = LetterSequenceKey(final)) {
        // "CSI 1;m X"; some terminals send "CSI m X" for the function keys.
        int modParam = params.size() >= 2 ? param(1, 1) : param(0, 1);
        EmitNamed(*key, ModifiersFromParam(modParam), out);
        return Step::Done;
    }
    if (final >= 'a' && final <= 'd' && params.size() == 1 && params[0] < 0) {
        // rxvt: Shift with an arrow key.
        const NamedKey arrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
        EmitNamed(arrows[final - 'a'], ModShift, out);
        return Step::Done;
    }
    if (final == 'u') {
        EmitCharacter(param(0, 0), ModifiersFromParam(param(1, 1)), out);
        return Step::Done;
    }
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        int number = param(0, 0);
        if (final == '~' && number == 27) {
            EmitCharacter(param(2, 0), ModifiersFromParam(param(1, 1)), out);
            return Step::Done;
        }
        auto tilde = TildeSequenceKey(number, profile_);
        if (!tilde)
            return Step::Done;
        unsigned mods = tilde->modifiers | ModifiersFromParam(param(1, 1));
        if (final == '$')
            mods |= ModShift;  // rxvt
        if (final == '^')
            mods |= ModCtrl;
        if (final == '@')
            mods |= ModCtrl | ModShift;
        // rxvt's and the Linux console's F11/F12 numbers are already the shifted F1/F2; a
        // further Shift (rxvt "23$") means Shift-F11/F12.
        if (profile_ != TerminalProfile::Xterm && (number == 23 || number == 24) && final == '$') {
            EmitNamed(number == 23 ? NamedKey::F11 : NamedKey::F12, ModShift, out);
            return Step::Done;
        }
        EmitNamed(tilde->key, mods, out);
        return Step::Done;
    }
    return Step::Done;  // focus reports, answers and the like: not keys
}

KeyDecoder::Step KeyDecoder::DecodeSs3(std::size_t& pos, std::vector<InputEvent>& out) {
    std::size_t i = pos + 2;
    int modParam = 1;
    bool haveDigits = false;
    int digits = 0;
    while (i < buffer_.size() && IsDigit(buffer_[i])) {
        digits = digits * 10 + (buffer_[i] - '0');
        if (digits > 1000)
            digits = 1000;
        haveDigits = true;
        ++i;
    }
    if (i >= buffer_.size())
        return Step::NeedMore;
    if (haveDigits)
        modParam = digits;
    char final = buffer_[i];
    if (static_cast<unsigned char>(final) < 0x40 || static_cast<unsigned char>(final) > 0x7E) {
        // Not a key sequence after all: it was Alt-O.
        if (auto code = AltKeyCode('O'))
            out.push_back(InputEvent::Key(*code));
        pos += 2;
        return Step::Done;
    }
    pos = i + 1;
    unsigned mods = ModifiersFromParam(modParam);
    if (auto key = LetterSequenceKey(final)) {
        EmitNamed(*key, mods, out);
    } else if (final >= 'a' && final <= 'd') {
        // rxvt: Ctrl with an arrow key.
        const NamedKey arrows[] = {NamedKey::Up, NamedKey::Down, NamedKey::Right, NamedKey::Left};
        EmitNamed(arrows[final - 'a'], ModCtrl, out);
    } else if (auto ch = KeypadSequenceChar(final)) {
        if (*ch == '\r') {
            EmitNamed(NamedKey::Enter, mods, out);
        } else {
            out.push_back(InputEvent::Key(static_cast<uint8_t>(*ch)));
        }
    }
    return Step::Done;
}

void KeyDecoder::MouseReport(int button, int x, int y, bool release, std::vector<InputEvent>& out) {
    if (havePointer_ && (x != pointerX_ || y != pointerY_)) {
        out.push_back(InputEvent::Move(x - pointerX_, y - pointerY_));
    }
    havePointer_ = true;
    pointerX_ = x;
    pointerY_ = y;
    if (button & 64) {  // wheel: 64 up, 65 down (66/67 sideways are ignored)
        if (!release && (button & 3) < 2)
            out.push_back(InputEvent::Scroll(button & 1 ? 1 : -1));
        return;
    }
    if (button & 32)
        return;  // motion only
    int which = button & 3;
    if (which == 3) {
        // X10 release: it does not say which button.
        out.push_back(InputEvent::Up(MouseButton::Left));
        out.push_back(InputEvent::Up(MouseButton::Right));
        return;
    }
    if (which == 1)
        return;  // the middle button has no code
    MouseButton b = which == 0 ? MouseButton::Left : MouseButton::Right;
    out.push_back(release ? InputEvent::Up(b) : InputEvent::Down(b));
}

}  // namespace kx
