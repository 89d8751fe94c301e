// Little-endian fields and the name functions every directory reader shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

inline uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t Le32Signed(const uint8_t* p) {
    return static_cast<int32_t>(Le32(p));
}
inline uint64_t Le64(const uint8_t* p) {
    return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

// Every "/" of a stored name becomes "\" (archives made on Unix use "/").
std::string SlashesToBackslashes(std::string_view name);
// The text after the last ":" or "\", at most 64 characters.
std::string FilePart(std::string_view name);
// The text before the last ":" or "\"; the "\" itself is dropped unless it follows a ":",
// and a directory part of one character ("\" alone) stays whole.
std::string DirectoryPart(std::string_view name);
// a..z to A..Z; every other byte stays.
std::string UpperAscii(std::string_view text);
// The bytes up to the first 00 within the field.
std::string_view ZeroTerminated(const uint8_t* field, size_t sizeBytes);

// Characters a DOS file name may hold: ! # $ % & ' ( ) - . 0-9 @ A-Z [ ] ^ _ ` a-z { } and the
// CP437 letters 129-154 and 160-165. ALV uses the ASCII part alone.
bool IsFileNameChar(uint8_t c);
bool IsAsciiFileNameChar(uint8_t c);

}  // namespace kx
