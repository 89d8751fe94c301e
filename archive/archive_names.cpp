// Name splitting, upper-casing and the DOS file-name character set.
#include "archive/archive_names.h"

#include <cstring>

namespace kx {
namespace {

// Only ":" and "\" count here, so a name that may hold "/" has to go through SlashesToBackslashes
// first.
size_t LastSeparator(std::string_view name) {
    return name.find_last_of(":\\");
}

}  // namespace

std::string SlashesToBackslashes(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '/')
            c = '\\';
    }
    return out;
}

// A name that ends in a separator gives an empty string, which PlausibleName in the opener turns
// down.
std::string FilePart(std::string_view name) {
    size_t sep = LastSeparator(name);
    std::string_view part = sep == std::string_view::npos ? name : name.substr(sep + 1);
    return std::string(part.substr(0, 64));
}

std::string DirectoryPart(std::string_view name) {
    size_t sep = LastSeparator(name);
    if (sep == std::string_view::npos)
        return {};
    std::string dir(name.substr(0, sep + 1));
    // "C:\A\B" gives "C:\A", but "C:\B" keeps "C:\", since a bare "C:" would mean the drive's
    // current directory.
    if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':')
        dir.pop_back();
    return dir;
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The view points into the field, so the field must outlive it; without a 00 it covers all
// sizeBytes.
std::string_view ZeroTerminated(const uint8_t* field, size_t sizeBytes) {
    const void* zero = std::memchr(field, 0, sizeBytes);
    size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : sizeBytes;
    return {reinterpret_cast<const char*>(field), n};
}

bool IsAsciiFileNameChar(uint8_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    // strchr also finds the string's closing 00, so the second test is what keeps a zero byte out.
    return std::strchr("!#$%&'()-.@[]^_`{}", c) != nullptr && c != 0;
}

bool IsFileNameChar(uint8_t c) {
    return IsAsciiFileNameChar(c) || (c >= 129 && c <= 154) || (c >= 160 && c <= 165);
}

}  // namespace kx
