// KOLLIX's settings of the file selection window and the picks made with them.
#include "core/file_pick.h"

namespace kx {

// Runs the general file picker with KOLLIX's colours, frame, dialogs and heap, and leaves its
// result code in kx.PickCode. PickFile uses kx.Picker as it stands, so ResetDirectoryWindow
// belongs before it.
PickerSettings KollixPickerSettings(const Kollix& kx) {
    PickerSettings s;
    s.FrameStyle = PickerFrameStyle(kx.K.Switches.FrameArg);
    const ColourSet& c = kx.Colours;
    s.FrameFg = c[ColourItem::DirFrame].Foreground;
    s.FrameBg = c[ColourItem::DirFrame].Background;
    s.WindowFg = c[ColourItem::DirWindow].Foreground;
    s.WindowBg = c[ColourItem::DirWindow].Background;
    s.DirFg = c[ColourItem::DirDirectories].Foreground;
    s.DirBg = c[ColourItem::DirDirectories].Background;
    s.BarFg = c[ColourItem::DirBar].Foreground;
    s.BarBg = c[ColourItem::DirBar].Background;
    s.HighlightFg = kx.K.Colours.ColourAdapter ? 14 : 15;
    return s;
}

void ResetDirectoryWindow(Kollix& kx) {
    // The hook runs first because the settings below copy the directory colours; it may be empty.
    if (kx.ResetDirColours)
        kx.ResetDirColours();
    kx.Picker = KollixPickerSettings(kx);
}

std::string PickFile(Kollix& kx, std::string_view mask) {
    FilePicker picker{kx.Dialogs(), kx.Dos_, kx.Pc.Heap(), kx.Picker};
    std::string name = PickFile(picker, mask);
    kx.PickCode = picker.PickResult;
    return name;
}

std::string PickFileLoop(Kollix& kx) {
    FilePicker picker{kx.Dialogs(), kx.Dos_, kx.Pc.Heap(), kx.Picker};
    std::string name = PickFileLoop(picker, KollixPickerSettings(kx));
    kx.PickCode = picker.PickResult;
    // Keeps the settings the picker ended with, so a following PickFile without a reset starts
    // from them.
    kx.Picker = picker.Settings;
    return name;
}

}  // namespace kx
