// KOLLIX.COL: the colour record read, edited and written.
#include "config/colour_file.h"

#include "config/main_config.h"
#include "core/kollix.h"
#include "platform/text/cp437.h"
#include "tools/file_ops.h"
#include "tui/message_box.h"
#include "tui/pick_list.h"

namespace kx {
namespace {

// Moves the nineteen colour pairs between the file, the record and the colours in use. Reading
// fills both copies from the file or, when there is none, only the record; the editor changes both
// item by item, and writing saves the record alone. A change to the colours in use therefore
// reaches the file only if the record gets it too. The list window works from its own copy in
// ListSet, which ApplyListColours must refresh after the colours in use have changed.
constexpr int MissingNoticeMs = 1000;

// Indexed by item number, so the order must follow ColourItem. A forgotten entry would still
// compile and leave a null pointer to be passed to Cp.
const char* const Prompts[ColourItemCount] = {
    " Hauptmenü: ",
    " Hauptmenürahmen: ",
    " Erster Buchstabe: ",
    " Leuchtbalken, Hauptmenü: ",
    " Leuchtbalken, Untermenü: ",
    " Hintergrund: ",
    " Statusüberschrift: ",
    " Datei-/Archivanzeige: ",
    " Kompression stark/gering: ",
    " Sfx lang/Sfx kurz: ",
    " Statuszeilen: ",
    " Listenfenster, Rahmen: ",
    " Listenfenster: ",
    " Listenfenster, Leuchtbalken: ",
    " Listenfenster, Überschrift: ",
    " Directoryfenster, Rahmen: ",
    " Directoryfenster: ",
    " Directoryfenster, Verzeichnisse: ",
    " Directoryfenster, Leuchtbalken: ",
};

bool Mono(const Kollix& kx) {
    return !kx.K.Colours.ColourAdapter;
}

// The whole record, or nothing: a shorter file is no colour file.
std::optional<ColourRecordImage> ReadRecord(Dos& dos, std::string_view path) {
    auto h = dos.Open(path, OpenAccess::Read);
    if (!h.ok())
        return std::nullopt;
    ColourRecordImage bytes{};
    auto n = dos.Read(h.value, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Closed before the result is looked at, so the handle is released after a failed or short
    // read too. Only the first 38 bytes are asked for, so a longer file is accepted.
    dos.Close(h.value);
    if (!n.ok() || n.value != bytes.size())
        return std::nullopt;
    return bytes;
}

}  // namespace

ColourRecordImage ColourRecordBytesOf(const ColourSet& record) {
    ColourRecordImage bytes{};
    for (std::size_t i = 0; i < ColourItemCount; ++i) {
        // Item i takes bytes 2i and 2i+1: HotLetter, number 2, has its foreground in byte 4 and
        // its background in byte 5.
        bytes[2 * i] = record.Items[i].Foreground;
        bytes[2 * i + 1] = record.Items[i].Background;
    }
    return bytes;
}

ColourSet ColourSetOf(const ColourRecordImage& bytes) {
    ColourSet set;
    for (std::size_t i = 0; i < ColourItemCount; ++i)
        set.Items[i] = {bytes[2 * i], bytes[2 * i + 1]};
    return set;
}

void ReadColours(Kollix& kx, bool offerChoice) {
    KollixState& k = kx.K;
    Dos& dos = kx.Dos_;
    Toolkit& tk = kx.Tk();
    if (offerChoice) {
        // An aborted or empty pick reads the current file again.
        std::string picked;
        if (kx.PickFile && kx.PickFile(JoinPath(k.ProgramDir.view(), "*.COL"), picked) &&
            !picked.empty())
            k.ColourFile = picked;
    }
    std::optional<ColourRecordImage> bytes;
    if (!k.ColourFile.empty() && FileExists(dos, k.ColourFile.view()))
        bytes = ReadRecord(dos, k.ColourFile.view());
    if (bytes) {
        k.ColoursMissing = false;
        kx.ColourRecord = ColourSetOf(*bytes);
        kx.Colours = kx.ColourRecord;
        // Set here because ApplyListColours leaves the hot letter alone.
        kx.ListSet.HotLetter = kx.Colours[ColourItem::HotLetter].Foreground;
        ApplyListColours(kx);
        return;
    }
    tk.TextScreen().Clear(DefaultAttr);
    tk.WriteCentred(12, 1, ScreenColumns, MakeAttr(12, 0),
                    Cp("■■■ Farbdatei nicht gefunden! Benutze Standardeinstellungen. ■■■"));
    k.ColoursMissing = true;
    tk.ReadKeyTimeout(MissingNoticeMs);
    const ColourSet defaults = DefaultColourSet(Mono(kx));
    // The colours in use are copied first, then six items are overwritten with defaults. The
    // directory items are not among the six, which is why ResetDirectoryColours goes to the
    // defaults itself while ColoursMissing is set.
    kx.ColourRecord = kx.Colours;
    for (auto item : {ColourItem::Background, ColourItem::Heading, ColourItem::Value,
                      ColourItem::Compression, ColourItem::Sfx, ColourItem::StatusLines})
        kx.ColourRecord[item] = defaults[item];
    tk.TextScreen().Clear(DefaultAttr);
}

void EditColours(Kollix& kx) {
    Tui& tui = kx.Dialogs();
    tui.EditAborted = false;
    for (std::size_t i = 0; i < ColourItemCount && !tui.EditAborted; ++i) {
        AttributePickColours colours;
        colours.Frame = kx.Colours[ColourItem::MenuFrame];
        colours.List = kx.Colours[ColourItem::ListWindow];
        const ColourPair now = kx.Colours.Items[i];
        bool skipped = false;
        uint8_t a =
            PickAttribute(tui, colours, Cp(Prompts[i]), now.Foreground, now.Background, skipped);
        if (tui.EditAborted) {
            // Picks made before the abort stay in force, and the save question still follows.
            kx.Tk().CloseWindow();
            break;
        }
        if (skipped)
            continue;
        // The blink bit stays with the foreground.
        ColourPair chosen{static_cast<uint8_t>(a & 0x8F), static_cast<uint8_t>((a / 16) & 7)};
        // An attribute of 0x9E arrives here as foreground 0x8E (14 plus blink) and background 1.
        // Both copies take it: one is drawn from, the other is what WriteColours saves.
        kx.Colours.Items[i] = chosen;
        kx.ColourRecord.Items[i] = chosen;
    }
    // Cleared so that an aborted picker does not carry over into the save question.
    tui.EditAborted = false;
    ApplyListColours(kx);

    const ColourPair submenuBar = kx.Colours[ColourItem::SubmenuBar];
    const ColourPair bar = kx.Colours[ColourItem::ListBar];
    std::string question = "  Einstellungen sichern [J/N] ?  ";
    question += MarkBlueGrey;
    if (!AskYesNo(tui, kx.K.LastAnswer, 11, question, "", "", submenuBar.Foreground, bar.Foreground,
                  bar.Background))
        return;
    uint8_t end = AskConfigName(kx, ".COL");
    if (end == key::Enter || end == key::MouseLeft)
        WriteColours(kx);
}

void WriteColours(Kollix& kx) {
    Dos& dos = kx.Dos_;
    if (kx.K.ColourFile.empty())
        return;
    auto h = dos.Create(kx.K.ColourFile.view());
    if (!h.ok())
        return;
    ColourRecordImage bytes = ColourRecordBytesOf(kx.ColourRecord);
    dos.Write(h.value, bytes.data(), static_cast<uint32_t>(bytes.size()));
    dos.Close(h.value);
}

void ApplyListColours(Kollix& kx) {
    ListSettings& s = kx.ListSet;
    s.Frame = kx.Colours[ColourItem::ListFrame];
    s.List = kx.Colours[ColourItem::ListWindow];
    s.Bar = kx.Colours[ColourItem::ListBar];
    s.TitleColours = kx.Colours[ColourItem::ListTitle];
    s.FrameStyle = kx.K.Switches.FrameArg;
}

void ResetDirectoryColours(Kollix& kx) {
    const ColourSet source = kx.K.ColoursMissing ? DefaultColourSet(Mono(kx)) : kx.ColourRecord;
    for (auto item : {ColourItem::DirFrame, ColourItem::DirWindow, ColourItem::DirDirectories,
                      ColourItem::DirBar})
        kx.Colours[item] = source[item];
}

}  // namespace kx
