// The parts of KOLLIX's run that every subsystem uses: the palette, the output screen, the
// work buffer and the entry list.
#include "archive/dos_time.h"
#include "core/startup.h"

namespace kx {

BaseColours BaseColoursFor(bool mono) {
    BaseColours c;
    if (mono)
        c = BaseColours{0, 7, 7, 7, 7, 7, 15, false};
    return c;
}

void PrepareOutputScreen(Kollix& kx) {
    Toolkit& tk = kx.Tk();
    // 4DOS and NDOS colour their own output; others get light grey on blue.
    tk.SetTextAttr(kx.Launch.AltShellActive ? DefaultAttr : MakeAttr(7, kx.K.Colours.ColBlue));
    tk.ResetTextWindow();
    tk.ClrScr();
}

bool ReserveWorkBuffer(Kollix& kx, uint32_t& mark) {
    HeapModel& heap = kx.Pc.Heap();
    if (heap.MaxAvail() < 65536 + 1020) {
        ShowMemoryError(kx, false);
        return false;
    }
    mark = heap.Mark();
    heap.Take(65532);
    return true;
}

void PrepareListing(Kollix& kx) {
    ListingSetup& setup = kx.List.Setup;
    setup.DosApi = &kx.Dos_;
    setup.ProgramDir = kx.K.ProgramDir.view();
    setup.Variable = [&kx](std::string_view name) { return kx.Pc.Environment().Get(name); };
    // Always with swapping in mode 519, whatever the switches say.
    setup.Run = [&kx](std::string_view line) {
        RunProgram(kx.Launch, line, true, 519);
        return static_cast<int>(kx.Launch.LaunchError);
    };
    setup.AfterArjRun = [&kx] { kx.Tk().SetCursorShape(CursorShape::Hidden); };
    setup.Caller = ListingCaller::Kollix;
    kx.Reader.Options.DeepScan = true;
    kx.Reader.Options.AnyExtension = true;
    kx.Reader.Zone = ZoneFromVariable(kx.Pc.Environment().Get("XX"));
}

}  // namespace kx
