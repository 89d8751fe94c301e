// The environment block and the DOS rule for changing it.
#include "platform/exec/environment_block.h"

#include <algorithm>

#include "platform/text/text.h"

namespace kx {

// Keeps environment variables as one byte image of fixed size: zero-terminated NAME=value strings,
// closed by an empty string. The readers walk it from the start and stop at that empty string or
// at the end of the block. Get and Set look for the upper-cased name with its '=' attached. Set
// edits the image in place and never enlarges it, so a change can fail for lack of room.
EnvironmentBlock EnvironmentBlock::FromEntries(
    const std::vector<std::pair<std::string, std::string>>& vars, std::size_t sizeBytes) {
    std::string bytes;
    for (const auto& [name, value] : vars) {
        if (name.empty())
            continue;
        bytes += name;
        bytes += '=';
        bytes += value;
        bytes += '\0';
    }
    bytes += '\0';
    // The size asked for is a minimum: A=1 takes 5 bytes with both zeros, so a request for 4 still
    // gives 5 and nothing is cut.
    return FromBytes(bytes, std::max(sizeBytes, bytes.size()));
}

EnvironmentBlock EnvironmentBlock::FromBytes(std::string_view bytes, std::size_t sizeBytes) {
    EnvironmentBlock block(sizeBytes);
    // Bytes beyond sizeBytes are dropped, perhaps with the closing zeros, which is why the walks
    // below also test for the end of the block.
    std::copy_n(bytes.begin(), std::min(bytes.size(), sizeBytes), block.bytes_.begin());
    return block;
}

std::size_t EnvironmentBlock::EndOffset() const {
    std::size_t pos = 0;
    while (pos < bytes_.size() && bytes_[pos] != 0) {
        while (pos < bytes_.size() && bytes_[pos] != 0) ++pos;
        ++pos;
    }
    // A last string without its zero leaves pos one past the size.
    return std::min(pos, bytes_.size());
}

std::size_t EnvironmentBlock::FreeBytes() const {
    if (bytes_.empty())
        return 0;
    std::size_t end = EndOffset();
    // Leaves out the closing zero but not the zero a new entry needs: 16 bytes holding only A=1
    // have their end at 4 and 11 free, enough for an entry of 10 characters.
    return end + 1 >= bytes_.size() ? 0 : bytes_.size() - end - 1;
}

std::vector<std::string> EnvironmentBlock::Entries() const {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < bytes_.size() && bytes_[pos] != 0) {
        std::size_t end = pos;
        while (end < bytes_.size() && bytes_[end] != 0) ++end;
        out.emplace_back(bytes_.begin() + static_cast<std::ptrdiff_t>(pos),
                         bytes_.begin() + static_cast<std::ptrdiff_t>(end));
        pos = end + 1;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> EnvironmentBlock::Variables() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& entry : Entries()) {
        // Splits at the first '=', so a value may contain more of them: A=B=C gives A and B=C.
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            out.emplace_back(entry, std::string());
        } else {
            out.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        }
    }
    return out;
}

std::optional<std::string> EnvironmentBlock::Get(std::string_view name) const {
    std::string key = UpperCaseGerman(name);
    if (key.empty())
        return std::nullopt;
    // With the '=' in the key, PATH does not match an entry PATHEXT=. A caller may also pass the
    // '=' itself.
    if (key.back() != '=')
        key += '=';
    for (const std::string& entry : Entries()) {
        if (entry.compare(0, key.size(), key) == 0)
            return entry.substr(key.size());
    }
    return std::nullopt;
}

bool EnvironmentBlock::Set(std::string_view name, std::string_view value) {
    if (bytes_.empty() || name.empty())
        return false;
    std::string key = UpperCaseGerman(name);
    if (key.back() != '=')
        key += '=';

    const std::size_t size = bytes_.size();
    std::size_t pos = 0;
    std::size_t found = std::string::npos;
    std::size_t oldLength = 0;
    while (pos < size && bytes_[pos] != 0) {
        std::size_t end = pos;
        while (end < size && bytes_[end] != 0) ++end;
        if (found == std::string::npos && end - pos >= key.size() &&
            std::equal(key.begin(), key.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos))) {
            found = pos;
            oldLength = end - pos;
        }
        pos = end + 1;
    }
    std::size_t used = std::min(pos, size);

    // The new entry, its zero and the zero that ends the list must stay inside the block.
    if (!value.empty()) {
        std::size_t need = used + key.size() + value.size() + (found == std::string::npos ? 1 : 0);
        // Tested before anything is changed, so a refusal leaves the block as it was. A replaced
        // entry gives back its length: in 6 bytes holding A=1, setting A to 12 needs 4+2+2=8,
        // below 6+3=9, and fits; 123 needs 9 and is refused.
        if (need >= size + oldLength)
            return false;
    }
    if (found != std::string::npos) {
        // The entry goes with its zero, unless it runs up to the end of the block and has none.
        std::size_t gone = std::min(oldLength + 1, size - found);
        auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(found);
        std::copy(first + static_cast<std::ptrdiff_t>(gone), bytes_.end(), first);
        used -= gone;
    }
    if (!value.empty()) {
        std::string entry = key + std::string(value);
        std::copy(entry.begin(), entry.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(used));
        used += entry.size();
    }
    // Supplies the zero after the new entry and the one closing the list, and wipes what the move
    // to the left has left behind.
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(used), bytes_.end(), 0);
    return true;
}

}  // namespace kx
