// Switch rules: every switch is a plain substring of the upper-cased tail, so a longer switch
// also sets any shorter one it contains (/SFX sets /S, /BM sets /B).
#include "core/switches.h"

#include <cctype>

namespace kx {

// Turns the upper-cased command tail into fields of the shared state. The evaluation is split into
// four functions because configuration is read in between: start and archive switches are set
// before it, overriding switches after it, and run switches when RunMode begins. A later function
// can therefore replace what an earlier one or a file has set.
uint8_t FrameArgFromTail(std::string_view tail) {
    auto p = tail.find("/#");
    if (p == std::string_view::npos || p + 2 >= tail.size() ||
        !std::isdigit(static_cast<unsigned char>(tail[p + 2])))
        return 1;
    // At most three characters count, and trailing non-digits are dropped: "/#12 /K" gives "12 "
    // and then "12".
    std::string digits(tail.substr(p + 2, 3));
    while (!digits.empty() && !std::isdigit(static_cast<unsigned char>(digits.back())))
        digits.pop_back();
    // Leading zeros go, so "007" becomes "7", but a single "0" is kept as a valid value.
    if (digits != "0") {
        while (!digits.empty() && digits.front() == '0') digits.erase(0, 1);
    }
    // Anything but digits left in the middle ("1A2") makes the conversion fail, as does an
    // empty text ("000").
    if (digits.empty()) return 1;
    unsigned value = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 1;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Three digits can exceed a byte, and the low eight bits are kept: 300 becomes 44.
    return static_cast<uint8_t>(value & 0xFF);
}

// Arguments 1 to 4 become styles 6 to 9; others, 0 included, pass unchanged. The default argument
// 1 thus gives style 6.
uint8_t FrameStyleFor(uint8_t frameArg) {
    return frameArg >= 1 && frameArg <= 4 ? static_cast<uint8_t>(frameArg + 5) : frameArg;
}

void EvaluateStartSwitches(KollixState& k) {
    SwitchRecord& s = k.Switches;
    s.Debug = HasSwitch(k, "/DEBUG");
    s.SwapAllowed = !HasSwitch(k, "/NOSWAP");
    s.DiskSwapOnly = HasSwitch(k, "/DSWAP");
    s.NoEms = HasSwitch(k, "/NOEMS");
    s.Compat = HasSwitch(k, "/COMPAT");
    // The order sets the priority: disk swapping beats /NOEMS, which beats /NOXMS.
    if (s.DiskSwapOnly || s.Compat)
        s.SwapMode = 516;
    else if (s.NoEms)
        s.SwapMode = 518;
    else if (HasSwitch(k, "/NOXMS"))
        s.SwapMode = 517;
    else
        s.SwapMode = 519;
    s.ShowRatio = HasSwitch(k, "/K");
    s.FrameArg = FrameArgFromTail(k.CommandTail.view());
    k.FrameStyle = FrameStyleFor(s.FrameArg);
    k.Redraw = false;
}

void EvaluateArchiveSwitches(KollixState& k) {
    StateRecord& st = k.State;
    st.SfxSwitch = HasSwitch(k, "/SFX") ? "-sfx" : "";
    st.PasswordMode = HasSwitch(k, "/P");
    st.RoutineSfxSwitch = HasSwitch(k, "/AX") || HasSwitch(k, "/ASX") ? "-sfx" : "";
    k.Settings.InstallSfxModule.clear();
    std::string_view tail = k.CommandTail.view();
    auto p = tail.find("/ISFX=");
    if (p != std::string_view::npos) {
        // Six is the length of "/ISFX=". The name ends at a blank, at the next switch or at the
        // end of the tail: "/ISFX=WIN.SFX /K" gives "WIN.SFX" and the switch "-sfxWIN.SFX".
        std::string_view rest = tail.substr(p + 6);
        auto end = rest.find_first_of(" /");
        k.Settings.InstallSfxModule = rest.substr(0, end);
    }
    if (!k.Settings.InstallSfxModule.empty()) {
        Text<79> sfx("-sfx");
        sfx += k.Settings.InstallSfxModule.view();
        st.SfxSwitch = sfx;
    }
}

// Runs after ReadConfig, so /COMPAT and /S win over stored settings. Without /S, AutoSave keeps
// its value.
void EvaluateOverridingSwitches(KollixState& k) {
    if (HasSwitch(k, "/COMPAT")) {
        k.Switches.Compat = true;
        k.Switches.NoEms = true;
        k.Switches.SwapMode = 516;
        k.Switches.ScreenSaver = false;
        k.Switches.SaverIgnoresMouse = true;
    }
    if (HasSwitch(k, "/S")) k.Settings.AutoSave = true;
}

void EvaluateRunSwitches(KollixState& k) {
    k.Switches.WaitForDisk = HasSwitch(k, "/WARTEN");
    // In compatibility mode the saver settings made by EvaluateOverridingSwitches must stand, so
    // /B and /BM are not looked at.
    if (!k.Switches.Compat) {
        k.Switches.ScreenSaver = HasSwitch(k, "/B");
        k.Switches.SaverIgnoresMouse = HasSwitch(k, "/BM");
    }
    k.Switches.AlwaysScan = HasSwitch(k, "/T");
}

}  // namespace kx
