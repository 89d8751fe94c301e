// KOLLIX.DEF: reading the quoted lines, hot letters, and the checks made before the menu runs.
#include <algorithm>

#include "platform/console/screen.h"
#include "platform/exec/heap_model.h"
#include "platform/text/cp437.h"
#include "tui/menu.h"
#include "tui/menu_geometry.h"
#include "tui/message_box.h"
#include "tui/text_file.h"

namespace kx {

namespace {

// Turns the raw text of the menu file into numbered lines, then into titles with their items, and
// turns down a definition that breaks the limits. ReadMenuDefinitionFile hands the file's lines to
// ParseMenuDefinition, which keeps the quoted ones and appends the end marker; CheckMenuDefinition
// walks those lines until it meets that marker. The two hot-letter functions share one search, and
// no state is kept between calls.
constexpr std::size_t FileLineMax = 79;
constexpr std::size_t MaxTitleSlots = 10;  // nine titles and the end marker
constexpr std::size_t MaxItems = 22;
constexpr int MinTitles = 2;

bool IsTitleLine(std::string_view line) {
    return !line.empty() && line.front() == '\\';
}

}  // namespace

MenuDefinition ParseMenuDefinition(const std::vector<std::string>& fileLines) {
    MenuDefinition def;
    for (const std::string& raw : fileLines) {
        // The last slot belongs to the end marker; a longer file is cut here.
        if (def.Lines.size() >= MenuDefinitionSlots - 1)
            break;
        // The cut to 79 characters comes before the trimming, so a closing quote further right is
        // lost and the line then counts as unclosed.
        std::string_view line = TrimBlanks(std::string_view(raw).substr(0, FileLineMax));
        if (line.empty() || line.front() != '\'')
            continue;
        line.remove_prefix(1);
        // 'Datei' gives Datei; a line without its closing quote keeps all of its text.
        std::size_t close = line.rfind('\'');
        if (close != std::string_view::npos && close >= 1)
            line = line.substr(0, close);
        def.Lines.emplace_back(line);
    }
    // The marker goes in even when no line was quoted. Such a definition passes the check on its
    // first line and fails later for having fewer than two titles.
    def.Lines.emplace_back(MenuEndMarker);
    return def;
}

bool ReadMenuDefinitionFile(Tui& tui, Dos& dos, std::string_view path, MenuDefinition& def) {
    DosResult<std::vector<std::string>> lines;
    if (!path.empty())
        lines = ReadTextLines(dos, path);
    // An empty path leaves `lines` unread, so it is tested by itself before the result is asked.
    if (path.empty() || !lines.ok()) {
        MessageBox(tui, 11, Cp("  Menüdefinitionsdatei KOLLIX.DEF nicht gefunden !  "),
                   "Kann nicht weitermachen...", "", tui.AlertFrame, tui.AlertFrame,
                   tui.AlertBackground, true, 0);
        return false;
    }
    def = ParseMenuDefinition(lines.value);
    return true;
}

std::size_t HotLetterPosition(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, the umlauts 142, 153 and 154 would be negative without this cast
        // and never match.
        auto c = static_cast<uint8_t>(text[i]);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == 142 || c == 153 || c == 154)
            return i;
    }
    return std::string_view::npos;
}

uint8_t HotLetter(std::string_view text) {
    std::size_t at = HotLetterPosition(text);
    return at == std::string_view::npos ? 0 : static_cast<uint8_t>(text[at]);
}

MenuCheck CheckMenuDefinition(const MenuDefinition& def, const MenuSettings& settings,
                              uint32_t freeHeapBytes) {
    MenuCheck check;
    // Drops the titles gathered so far, so a failed check never hands out half a menu.
    auto fail = [&check](const char* utf8) {
        check.Message = Cp(utf8);
        check.Titles.clear();
        return check;
    };
    // This guarantees that a title exists before the first item line, which Titles.back() below
    // relies on.
    if (def.Lines.empty() || !IsTitleLine(def.Lines.front().view()))
        return fail("Menü-Definiton muß mit Main (\"\\\") beginnen");

    std::size_t slots = 0;
    bool ended = false;
    for (const Text<40>& text : def.Lines) {
        std::string_view line = text.view();
        if (line.empty())
            continue;
        if (!IsTitleLine(line)) {
            MenuTitle& title = check.Titles.back();
            if (title.Items.size() == MaxItems)
                return fail("Zu viele Untermenüpunkte.");
            title.Items.emplace_back(line);
            title.WidestItem = std::max(title.WidestItem, line.size());
            continue;
        }
        if (line.size() < 2)
            return fail("Hauptmenü-Definition muß wenigstens 1 Zeichen lang sein");
        // The end marker takes a slot too: with ten titles the marker is number 11 and fails here.
        if (++slots > MaxTitleSlots)
            return fail("Zu viele Hauptmenüpunkte.");
        if (line == MenuEndMarker) {
            ended = true;
            break;
        }
        check.Titles.push_back(MenuTitle{std::string(line.substr(1)), {}, 0});
    }
    if (!ended)
        return fail("Kein Menüendezeichen gefunden");
    if (check.Titles.size() < MinTitles)
        return fail("Es müssen mindestens 2 Hauptmenüpunkte definiert sein");
    if (!BarFits(check.Titles, settings))
        return fail("Hauptmenü paßt nicht in 80 Spalten");
    // A row of the saved screen takes 160 bytes, a character and an attribute for each of 80
    // columns.
    if (freeHeapBytes < static_cast<uint32_t>(ScreenRows) * 160)
        return fail("Kein Heap mehr, um Bildschirm zu sichern");
    return check;
}

}  // namespace kx
