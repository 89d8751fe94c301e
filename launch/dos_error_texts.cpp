// The error number -> text table.
#include <string_view>
#include <utility>

#include "launch/dos_errors.h"
#include "platform/text/cp437.h"

namespace kx {
namespace {

// Codes 2..35 and 80 are DOS error codes; 100..106 and 150..162 the codes the run time's
// input and output checks report for file-system and critical errors.
constexpr std::pair<int, std::string_view> Texts[] = {
    {2, "Datei nicht gefunden"},
    {3, "Suchweg nicht gefunden"},
    {4, "Zuviele Dateien geöffnet"},
    {5, "Dateizugriff verweigert"},
    {6, "Handle nicht definiert/ungültig"},
    {7, "MCBs zerstört"},
    {8, "Nicht genügend Speicher frei"},
    {9, "Ungültige Speicherblockadresse"},
    {10, "Ungültiges Environment"},
    {11, "Ungültiges Format"},
    {12, "Ungültiger Dateimodus"},
    {13, "Ungültige Daten"},
    {15, "Laufwerksnummer unzulässig"},
    {16, "Standarddirectory nicht löschbar"},
    {17, "Rename kann nicht kopieren"},
    {18, "Keine weiteren Dateien"},
    {19, "Schreibgeschützte Diskette"},
    {20, "Unbekannte Einheit"},
    {21, "Laufwerk nicht bereit"},
    {22, "Unbekannter Befehl"},
    {23, "CRC-Fehler"},
    {24, "Fehlerhafte Länge der Aufrufstruktur"},
    {25, "Seek-Fehler"},
    {26, "Unbekannter Typ des Speichermediums"},
    {27, "Sektor nicht gefunden"},
    {28, "Drucker hat kein Papier"},
    {29, "Schreibfehler"},
    {30, "Lesefehler"},
    {31, "Allgemeiner Fehler"},
    {35, "Kein FCB verfügbar"},
    {80, "Datei existiert bereits"},
    {100, "Disketten/Festplatten-Lesefehler"},
    {101, "Disketten/Festplatten-Schreibfehler"},
    {102, "Dateivariable nicht zugeordnet"},
    {103, "Datei ist nicht offen"},
    {104, "Leseoperationen nicht erlaubt"},
    {105, "Schreiboperationen nicht erlaubt"},
    {106, "Ungültiges numerisches Format"},
    {150, "Diskette ist schreibgeschützt"},
    {151, "Peripheriegerät nicht bekannt"},
    {152, "Laufwerk nicht betriebsbereit"},
    {153, "Ungültiger DOS-Funktionscode"},
    {154, "Prüfsummen-Fehler"},
    {155, "Ungültiger Disk-Parameterblock"},
    {156, "Kopf-Positionierungsfehler"},
    {157, "Unbekanntes Sektorformat"},
    {158, "Sektor nicht gefunden"},
    {159, "Drucker nicht bereit"},
    {160, "Schreibfehler"},
    {161, "Lesefehler"},
    {162, "Allgemeiner Fehler"},
};

}  // namespace

// Walks Texts from the top and compares numbers, so the table needs no particular order. The
// literals go through Cp on the way out, and the caller gets a string of its own that it may
// extend, as ShowDosError does with the exclamation mark.
std::string DosErrorTexts(int code) {
    for (const auto& [number, text] : Texts) {
        // The whole number has to match. A status word with something in its high byte finds no
        // entry: launch::RedirectionError with DOS error 2 is 0x0602, or 1538, and does not reach
        // the text of code 2.
        if (number == code)
            return Cp(text);
    }
    // Codes in the gaps, such as 1, 14 or 32 to 34, end here, as do 0 and negative numbers, so an
    // unlisted code still gives a text that can be shown.
    return Cp("Unbekannter Fehler");
}

}  // namespace kx
