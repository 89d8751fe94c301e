// Reading and checking the screen font file.
#include "tui/screen_font.h"

#include <array>

namespace kx {

constexpr uint32_t MaxFontFileBytes = 8192;
constexpr int NormalCharHeight = 16;
constexpr int MonoCharHeight = 14;

VideoFont VideoFont::ForProfile(const MachineProfile& profile) {
    VideoFont f;
    if (profile.video == VideoKind::Mono) {
        f.EgaOrVga = false;
        f.CharHeight = MonoCharHeight;
    }
    return f;
}

void VideoFont::Reset() {
    Patterns.clear();
    CharHeight = EgaOrVga ? NormalCharHeight : MonoCharHeight;
}

bool LoadScreenFont(Dos& dos, std::string_view fileName, VideoFont& font) {
    if (!font.EgaOrVga || font.CharHeight != NormalCharHeight)
        return false;
    auto h = dos.Open(fileName, OpenAccess::Read);
    if (!h.ok())
        return false;
    std::array<uint8_t, MaxFontFileBytes> buffer{};
    auto r = dos.Read(h.value, buffer.data(), MaxFontFileBytes);
    dos.Close(h.value);
    if (!r.ok())
        return false;
    // The height comes from what was read, so a file longer than the buffer can never make
    // the character generator take more lines than there are patterns.
    int height = static_cast<int>(r.value / 256);
    if (height == 0)
        return false;
    font.Patterns.assign(buffer.begin(), buffer.begin() + height * 256);
    font.CharHeight = height;
    return true;
}

}  // namespace kx
