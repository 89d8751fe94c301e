// SUCHE's own texts, UTF-8 here and turned into CP437 where they are written.
#pragma once

#include <string_view>

namespace kx::suche {

inline constexpr std::string_view BytesText = " Bytes.";
inline constexpr std::string_view FilesText = " Dateien ";
inline constexpr std::string_view FoundText = "gefunden.";
inline constexpr std::string_view DeletedText = "gelöscht.";
inline constexpr std::string_view TotalText = " Gesamtgröße: ";
inline constexpr std::string_view TotalBytesText = " Bytes ( = ";
inline constexpr std::string_view TotalKbText = " kBytes.)";
inline constexpr std::string_view SizeFileName = "GROESSE.DAT";

}  // namespace kx::suche
