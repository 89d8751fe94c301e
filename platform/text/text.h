// Length-limited CP437 strings and the small path and case helpers every program uses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// A CP437 string that never holds more than N bytes: assignment cuts, as the original
// length-prefixed strings did. The bytes are code page 437, never UTF-8.
template <std::size_t N>
class Text {
public:
    static constexpr std::size_t MaxLength = N;

    Text() = default;
    Text(std::string_view cp437) { assign(cp437); }
    Text(const char* cp437) { assign(cp437 ? std::string_view(cp437) : std::string_view()); }
    template <std::size_t M>
    Text(const Text<M>& other) {
        assign(other.view());
    }

    Text& operator=(std::string_view cp437) {
        assign(cp437);
        return *this;
    }
    Text& operator=(const char* cp437) {
        assign(cp437 ? std::string_view(cp437) : std::string_view());
        return *this;
    }
    Text& operator=(const std::string& cp437) {
        assign(cp437);
        return *this;
    }
    template <std::size_t M>
    Text& operator=(const Text<M>& other) {
        assign(other.view());
        return *this;
    }

    void assign(std::string_view cp437) { s_.assign(cp437.substr(0, std::min(cp437.size(), N))); }
    Text& operator+=(std::string_view more) {
        if (s_.size() < N) s_.append(more.substr(0, std::min(more.size(), N - s_.size())));
        return *this;
    }
    Text& operator+=(char c) {
        if (s_.size() < N) s_.push_back(c);
        return *this;
    }

    std::string_view view() const { return s_; }
    const std::string& str() const { return s_; }
    operator std::string_view() const { return s_; }
    std::size_t size() const { return s_.size(); }
    bool empty() const { return s_.empty(); }
    char operator[](std::size_t i) const { return s_[i]; }
    char back() const { return s_.back(); }
    void clear() { s_.clear(); }
    void resize(std::size_t n, char fill = ' ') { s_.resize(std::min(n, N), fill); }

    friend bool operator==(const Text& a, const Text& b) { return a.s_ == b.s_; }
    friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

private:
    std::string s_;
};

// a..z -> A..Z and the German/Western CP437 letters ü ä ö é ç å ñ æ -> Ü Ä Ö É Ç Å Ñ Æ.
uint8_t UpperCaseGerman(uint8_t c);
std::string UpperCaseGerman(std::string_view cp437);
template <std::size_t N>
Text<N> UpperCaseGerman(const Text<N>& t) {
    return Text<N>(UpperCaseGerman(t.view()));
}

// The entries of a ';'-separated search list such as PATH, empty entries left out.
std::vector<std::string> SplitPathList(std::string_view list);

// Directory + name with exactly one backslash between them ("C:" + "X" gives "C:X").
std::string JoinPath(std::string_view directory, std::string_view name);
// The directory of a DOS path: "C:\A\B.TXT" -> "C:\A", "C:\B.TXT" -> "C:\", "C:B" -> "C:",
// "B" -> "".
std::string DirectoryOf(std::string_view path);
// Removes one trailing backslash unless the path is a bare root ("C:\" or "\").
std::string StripTrailingBackslash(std::string_view path);
// The parameters of a command tail as a program's parameter list gives them: the words
// between blanks and tabs.
std::vector<std::string> TailWords(std::string_view tail);
// A stored name as a list line shows it: every control character (00h-1Fh, 7Fh) becomes "?",
// so a name can neither break a line nor fake one. Bytes from 80h on stay, which keeps CP437
// and UTF-8 alike.
std::string VisibleName(std::string_view name);

}  // namespace kx
