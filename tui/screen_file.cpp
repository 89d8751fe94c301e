// Reading and appending screen images, and keeping the DOS screen over the program's run.
#include "tui/screen_file.h"

#include <vector>

namespace kx {

constexpr uint16_t DosScreenXmsKb = 4;

void ShowScreenPage(Dos& dos, Toolkit& tk, std::string_view fileName, int n) {
    if (n < 1)
        return;
    auto h = dos.Open(fileName, OpenAccess::Read);
    if (!h.ok())
        return;
    ScreenImage image{};
    int64_t offset = int64_t{n - 1} * static_cast<int64_t>(ScreenImageBytes);
    bool whole = offset <= INT32_MAX &&
                 dos.Seek(h.value, static_cast<int32_t>(offset), SeekOrigin::Start).ok();
    if (whole) {
        auto r = dos.Read(h.value, image.data(), static_cast<uint32_t>(image.size()));
        // A page past the end of the file would show whatever the buffer held.
        whole = r.ok() && r.value == image.size();
    }
    dos.Close(h.value);
    if (!whole)
        return;
    tk.TextScreen().SetImage(image);
    tk.GetConsole().Present();
}

DosError AppendScreen(Dos& dos, const Screen& screen, std::string_view fileName) {
    auto h = dos.Open(fileName, OpenAccess::ReadWrite);
    if (h.error == DosFileNotFound)
        h = dos.Create(fileName);
    if (!h.ok())
        return h.error;
    DosError e = dos.Seek(h.value, 0, SeekOrigin::End).error;
    if (!e) {
        const ScreenImage& image = screen.Image();
        auto w = dos.Write(h.value, image.data(), static_cast<uint32_t>(image.size()));
        e = !w.ok() ? w.error : w.value != image.size() ? DosWriteFault : DosOk;
    }
    dos.Close(h.value);
    return e;
}

namespace {

// A fresh hidden file holding exactly this screen, readable by its owner only. A leftover of
// a crashed run is replaced; a link someone put at the name is removed, never followed.
bool WriteDosScreenFile(Dos& dos, const Screen& screen, std::string_view fileName) {
    auto h = dos.CreatePrivate(fileName, AttrHidden);
    if (!h.ok())
        return false;
    const ScreenImage& image = screen.Image();
    auto w = dos.Write(h.value, image.data(), static_cast<uint32_t>(image.size()));
    bool ok = w.ok() && w.value == image.size();
    ok = dos.Close(h.value) == DosOk && ok;
    if (!ok)
        dos.Delete(fileName);
    return ok;
}

}  // namespace

DosScreenSave SaveDosScreen(Dos& dos, Xms& xms, const Screen& screen,
                            std::string_view dosScreenFile, uint16_t swapMode) {
    DosScreenSave saved;
    if (swapMode != SwapModeNoXms && xms.LargestFreeKb() >= DosScreenXmsKb) {
        uint16_t handle = xms.Alloc(DosScreenXmsKb);
        if (handle != 0 && xms.MemToXms(handle, 0, screen.Image())) {
            saved.XmsHandle = handle;
            return saved;
        }
        if (handle != 0)
            xms.Free(handle);
    }
    saved.InFile = WriteDosScreenFile(dos, screen, dosScreenFile);
    return saved;
}

void RestoreDosScreen(Dos& dos, Xms& xms, Toolkit& tk, VideoFont& font,
                      std::string_view dosScreenFile, const DosScreenSave& saved) {
    // Setting the mode clears the screen and brings back the adapter's font and cursor.
    Screen& s = tk.TextScreen();
    s.Clear(DefaultAttr);
    s.SetCursor(1, 1);
    s.SetCursorShape(CursorShape::Normal);
    font.Reset();
    if (saved.XmsHandle != 0) {
        ScreenImage image{};
        if (xms.XmsToMem(saved.XmsHandle, 0, image))
            s.SetImage(image);
        xms.Free(saved.XmsHandle);
    } else if (saved.InFile) {
        ShowScreenPage(dos, tk, dosScreenFile, 1);
        dos.Delete(dosScreenFile);
    }
    tk.GetConsole().Present();
}

}  // namespace kx
