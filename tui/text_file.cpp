// Reading DOS text files line by line.
#include "tui/text_file.h"

namespace kx {

DosResult<std::vector<std::string>> ReadTextLines(Dos& dos, std::string_view path) {
    DosResult<std::vector<std::string>> result;
    auto handle = dos.Open(path, OpenAccess::Read);
    if (!handle.ok()) {
        result.error = handle.error;
        return result;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        auto got = dos.Read(handle.value, buffer, sizeof buffer);
        if (!got.ok()) {
            result.error = got.error;
            break;
        }
        if (got.value == 0)
            break;
        text.append(buffer, got.value);
    }
    dos.Close(handle.value);
    if (!result.ok())
        return result;
    if (auto eof = text.find('\x1A'); eof != std::string::npos)
        text.resize(eof);
    // CR LF, a lone LF and a lone CR each end a line, as DOS text reading takes them; a lone
    // CR left inside a line would end up in a path or a switch.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        result.value.push_back(text.substr(start, end - start));
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return result;
}

std::string_view TrimBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace kx
