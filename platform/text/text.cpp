// Case mapping and path joining on CP437 text.
#include "platform/text/text.h"

namespace kx {

// Upper-cases, splits and joins text held as CP437 bytes, without looking at any disk. The
// functions keep no state and return new values, so they can be called in any order. Case mapping
// works byte by byte through a fixed table, and the string form runs each byte through the
// single-byte form, which keeps the length unchanged. The path functions treat only the backslash
// as a separator and keep "C:" apart from "C:\", since DOS reads the first as the current folder
// of the drive and the second as its root.
uint8_t UpperCaseGerman(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    switch (c) {
        case 0x81: return 0x9A;  // ü -> Ü
        case 0x84: return 0x8E;  // ä -> Ä
        case 0x94: return 0x99;  // ö -> Ö
        case 0x82: return 0x90;  // é -> É
        case 0x87: return 0x80;  // ç -> Ç
        case 0x86: return 0x8F;  // å -> Å
        case 0xA4: return 0xA5;  // ñ -> Ñ
        case 0x91: return 0x92;  // æ -> Æ
        default: return c;
    }
}

std::string UpperCaseGerman(std::string_view cp437) {
    std::string out(cp437);
    for (char& ch : out) ch = static_cast<char>(UpperCaseGerman(static_cast<uint8_t>(ch)));
    return out;
}

std::vector<std::string> SplitPathList(std::string_view list) {
    std::vector<std::string> entries;
    while (!list.empty()) {
        auto semi = list.find(';');
        std::string_view entry = list.substr(0, semi);
        // Empty entries are dropped, so "A;;B" gives just "A" and "B".
        if (!entry.empty()) entries.emplace_back(entry);
        // Without this exit the last entry would repeat forever: npos + 1 wraps to 0, and nothing
        // would be removed from the list.
        if (semi == std::string_view::npos) break;
        list.remove_prefix(semi + 1);
    }
    return entries;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
    std::string out(directory);
    // A bare "C:" gets no backslash, because "C:X" and "C:\X" name different files. An empty
    // directory returns the name alone.
    bool bareDrive = out.size() == 2 && out[1] == ':';
    if (!out.empty() && out.back() != '\\' && !bareDrive) out.push_back('\\');
    out.append(name);
    return out;
}

std::string DirectoryOf(std::string_view path) {
    auto slash = path.rfind('\\');
    if (slash == std::string_view::npos) {
        if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
        return {};
    }
    std::string dir(path.substr(0, slash));
    // A root keeps its backslash: "C:\A.TXT" gives "C:\", while "C:\DOS\A.TXT" gives "C:\DOS".
    if (dir.empty() || (dir.size() == 2 && dir[1] == ':')) dir += '\\';
    return dir;
}

std::string StripTrailingBackslash(std::string_view path) {
    std::string out(path);
    // "\" and "C:\" stay whole, as cutting them would change the folder they name. From other
    // paths one backslash at most is taken.
    bool root = out == "\\" || (out.size() == 3 && out[1] == ':' && out[2] == '\\');
    if (!root && !out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

std::string VisibleName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        // The unsigned copy matters where char is signed: bytes from 80h up would otherwise be
        // negative and count as control codes.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            c = '?';
    }
    return out;
}

std::vector<std::string> TailWords(std::string_view tail) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < tail.size()) {
        // Runs of blanks and tabs count as one gap, and a tail of nothing else gives no words.
        // Quotes have no special meaning and stay in the words.
        std::size_t start = tail.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        std::size_t end = tail.find_first_of(" \t", start);
        if (end == std::string_view::npos)
            end = tail.size();
        words.emplace_back(tail.substr(start, end - start));
        at = end;
    }
    return words;
}

}  // namespace kx
