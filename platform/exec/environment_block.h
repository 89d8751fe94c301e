// A DOS environment block: "NAME=value" entries, each ending in a zero byte, the list ending in
// an empty entry, inside a block of fixed size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

// The bytes are CP437. A default-made block is the empty environment record (no block at all),
// which refuses every change.
class EnvironmentBlock {
  public:
    EnvironmentBlock() = default;
    explicit EnvironmentBlock(std::size_t sizeBytes) : bytes_(sizeBytes, 0) {}
    // The entries in order, in a block of at least sizeBytes (grown so that they fit).
    static EnvironmentBlock FromEntries(
        const std::vector<std::pair<std::string, std::string>>& vars, std::size_t sizeBytes = 0);
    // A block holding these bytes (cut or padded with zeros to sizeBytes).
    static EnvironmentBlock FromBytes(std::string_view bytes, std::size_t sizeBytes);

    bool Empty() const { return bytes_.empty(); }
    std::size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    // Offset of the empty entry that ends the list.
    std::size_t EndOffset() const;
    // Size - the end offset - 1; 0 for the empty record.
    std::size_t FreeBytes() const;

    // "NAME=value" texts in block order.
    std::vector<std::string> Entries() const;
    std::vector<std::pair<std::string, std::string>> Variables() const;
    // The value of an entry whose name matches (upper-cased) exactly.
    std::optional<std::string> Get(std::string_view name) const;

    // The DOS rule for changing a block: the name is upper-cased, an older entry of the name is
    // removed and the new one appended; an empty value only removes. False (nothing changed)
    // for the empty record, an empty name or when the entry does not fit.
    bool Set(std::string_view name, std::string_view value);

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace kx
