// ALV's own texts, UTF-8 here and turned into CP437 where they are shown.
#pragma once

#include <string_view>

namespace kx::alv {

// Holds the German wording of the listing window, its prompts, messages and totals; the displayed
// texts go through Cp before output.
inline constexpr std::string_view HeadingText =
    "  Dateiname:       Datum:     Original:   Komp.:    Rate:        Methode:  ";
// Esc leaves only the current archive, F10 ends the whole run, and other keys continue the
// listing.
inline constexpr std::string_view PagePromptText = " Mehr? (ESC = Nächste, F10 = Abbruch) ... ";
inline constexpr std::string_view EndPromptText = " Bitte Taste drücken (F10 = Abbruch)... ";
inline constexpr std::string_view NotAnArchiveText = " : keine bekannte Archiv-Datei !";
inline constexpr std::string_view NotAnArchiveKeyText =
    "  Bitte Taste drücken (F10 = Abbruch)...  ";
inline constexpr std::string_view NoMatchText = "  Keine entsprechende(n) Datei(en) gefunden !  ";
// Taken when the command tail is empty; it goes straight to ListOne, without a wildcard search.
inline constexpr std::string_view DefaultArchive = "NAMENLOS.ZIP";

inline constexpr std::string_view TotalsOrigText = "Größe, unkomp.: ";
inline constexpr std::string_view TotalsPackedText = "   Größe, komp.: ";
inline constexpr std::string_view TotalsRateText = "   Rate: ";
inline constexpr std::string_view TotalsPercentText = " %";

}  // namespace kx::alv
