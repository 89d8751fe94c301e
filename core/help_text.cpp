// Texts of the switch help pages.
#include "core/help_text.h"

#include <array>

namespace kx {
namespace {

// Holds the lines of the switch help in a constant table that SwitchHelpLines hands out without
// copying. Row order is display order: the first 18 rows, up to /P, make page one and the other
// six page two, so a row added before /R also needs a new FirstHelpPageLines. The array size must
// follow as well, since too small a number does not compile and too large a one leaves empty rows
// at the end.
constexpr std::array<SwitchHelp, 24> Lines = {{
    {"/?", "  /?, /H    zeigt diese Hilfe an."},
    {"/#", "  /#nnn     beeinflußt Menürahmen (nnn = ASCII-Zeichen oder 0..4 = Rahmenform)."},
    {"/A", "  /A        automatischer Ablauf der Routine-Archivierungen."},
    {"/AS", "  /AS       wie /A, aber mit Einbeziehung der Unterverzeichnisse."},
    {"/ASX", "  /ASX      wie /AX, aber mit Subdirectories."},
    {"/AX", "  /AX       wie /A, aber erzeugt sfx-Dateien."},
    {"/B", "  /B        Bildschirmschoner nach Komprimierungen aktivieren."},
    {"/BM", "  /BM       Bildschirmschoner soll nicht auf Maustasten reagieren."},
    {"/COMPAT", "  /COMPAT   Kompatibilitätsparameter; Verzicht auf alle \"Tricks\"."},
    {"/DEBUG", "  /DEBUG    zeigt, was RAR gerade tut (nur bei Standardfunktionen)."},
    {"/DSWAP", "  /DSWAP    Programmauslagern nur auf Disk (nicht in EMS oder XMS)."},
    {"/ISFX=", "  /ISFX=    Name der Install-Sfx-Datei von RAR"},
    {"/K", "  /K        zeigt Archiv-Kompressionsstatus an."},
    {"/NOCLOCK", "  /NOCLOCK  kein Einblenden der Uhrzeit in rechter, oberer Ecke."},
    {"/NOEMS", "  /NOEMS    keine Benutzung von EMS-Speicher."},
    {"/NOSWAP", "  /NOSWAP   kein Programmauslagern bei Aufruf externer Programme (RAR etc.)."},
    {"/NOXMS", "  /NOXMS    keine Benutzung von XMS-Speicher."},
    {"/P", "  /P        startet im Paßwort-Modus."},
    {"/R", "  /R        direkter Aufruf des Routine-Menüs statt des Hauptmenüs."},
    {"/S", "  /S        automatisches Sichern der Einstellungen bei Programmende."},
    {"/SFX", "  /SFX      stellt den Sfx-Modus ein (entspricht Taste [F3])."},
    {"/T", "  /T        schaltet ständigen Virentest bei (De-)Komprimierungen ein."},
    {"/V", "  /V        führt Viren-Selbsttest aus."},
    {"/WARTEN", "  /WARTEN   bei <Extras><Alle> auf Tastendruck für Diskwechsel warten."},
}};

}  // namespace

// The span points at static data, so it stays valid for the whole run.
std::span<const SwitchHelp> SwitchHelpLines() { return Lines; }

}  // namespace kx
