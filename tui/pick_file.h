// The file selection window: a framed listing of a directory's subdirectories and the files
// matching a mask, in columns or zoomed with size, date and attributes, sortable five ways,
// with drive, directory and mask changes, name typing and a help window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/exec/heap_model.h"
#include "tui/tui_state.h"

namespace kx {

enum class PickSort : uint8_t { Dos = 1, Name, Ext, Size, Time };

struct PickerSettings {
    int Column = 0;     // left edge; 0 (or above 80) centres the window
    int TopRow = 2;     // 0, or beyond the screen's last rows, means 5
    int ListRows = 12;  // 1..23, otherwise 8
    uint8_t SearchAttr = 0x31;
    bool InfoArea = true;
    PickSort StartSort = PickSort::Name;
    bool Ascending = true;
    bool StartZoomed = false;
    int Columns = 5;
    int EnlargedBottom = 24;
    uint8_t FrameStyle = 6;
    bool HelpAllowed = true, EnlargeAllowed = true, SortAllowed = true, DriveChangeAllowed = true,
         TypingAllowed = true, ZoomAllowed = true, ReturnDirOnEnter = false, RestoreScreen = true;
    uint8_t FrameFg = 7, FrameBg = 1;
    uint8_t HighlightFg = 14;
    uint8_t WindowFg = 0, WindowBg = 7;
    uint8_t DirFg = 1, DirBg = 7;
    uint8_t BarFg = 14, BarBg = 4;
};

// The values the directory-choosing loop works with.
PickerSettings LoopPickerSettings(const PickerSettings& base);

// The frame style of the window for the /# argument: 1..4 get a shadow, 0 and 5..9 a frame of
// blanks, anything else is the frame character itself.
uint8_t PickerFrameStyle(uint8_t frameArg);

// One listed directory entry as find-first/next gave it.
struct PickEntry {
    std::string Name;  // without extension; ".." for the parent
    std::string Ext;
    uint32_t Size = 0;
    uint32_t Time = 0;  // DOS date in the high word
    uint8_t Attributes = 0;
    uint16_t Order = 0;
    bool IsDirectory() const { return Attributes == 0x10; }
    std::string FullName() const { return Ext.empty() ? Name : Name + "." + Ext; }
};

// Shell sort with the halving gap, repeating each gap while a pass swapped; always ascending.
void SortEntries(std::vector<PickEntry>& entries, PickSort key);

// Everything a pick needs from the program: the dialog layer, DOS, the modelled heap, the
// settings in force and the result the caller reads afterwards.
struct FilePicker {
    Tui& Dialogs;
    Dos& Dos_;
    HeapModel& Heap;
    PickerSettings Settings;
    uint8_t PickResult = 0;
};

// Result codes (PickResult).
namespace pick {
constexpr uint8_t Chosen = 0, Escaped = 1, NoMemory = 2, EmptyList = 3, Root = 4, Directory = 5,
                  Unreadable = 6, NoSubdirs = 7, NoCurrentDirectory = 99;
}

// Lets the user choose one name; gives it with its directory (or empty) and leaves the code in
// picker.PickResult. Every entry's heap is given back before it returns.
std::string PickFile(FilePicker& picker, std::string_view mask);

// The directory picker: PickFile on "*.*" with the loop values until a code of 1..7 or 99,
// then the chosen directory becomes current. Settings are back at `home` afterwards.
std::string PickFileLoop(FilePicker& picker, const PickerSettings& home);

}  // namespace kx
