// The AES-128 encryption of RAR 3.x archives: key derivation from the password and salt, and
// byte streams that decrypt or encrypt a data area (or a header) in CBC mode.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "outside/rar/rar_codec.h"
#include "outside/rar/rar_io.h"

namespace kx::rar {

using Salt = std::array<uint8_t, 8>;

struct AesKey {
    std::array<uint8_t, 16> key{};
    std::array<uint8_t, 16> iv{};
};

// The password as the format hashes it: UTF-16LE without terminator, at most 127 characters.
std::u16string PasswordUnits(std::string_view utf8);
// 2^18 rounds of SHA-1 over password and salt; passwords longer than 28 characters are
// hashed the way RAR 3.x's own SHA-1 code did it, which changed its input as it went.
// `salt` holds 8 bytes, or none for entries written without one.
AesKey DeriveKey(std::u16string_view password, ByteView salt);

// A password and the keys derived from it, one per salt met.
class Password {
  public:
    explicit Password(std::string utf8) : units_(PasswordUnits(utf8)) {}
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;
    ~Password();
    const AesKey& KeyFor(ByteView salt);
    // The key of a file header: its salt when it has one.
    const AesKey& KeyFor(const FileHeader& header);
    // The same password with keys of its own: each thread derives through its own holder.
    std::unique_ptr<Password> Clone() const;

  private:
    struct Units {};
    Password(Units, std::u16string units) : units_(std::move(units)) {}

    std::u16string units_;
    std::map<Bytes, AesKey> keys_;
};

// Fresh random salt from the system's generator; false when it has none to give.
bool RandomSalt(Salt& salt);

inline uint64_t PaddedToBlock(uint64_t size) {
    return (size + 15) / 16 * 16;
}

// The plaintext of `size` encrypted bytes at `offset` of `source`, read at any position
// (CBC decrypts each block with the one before it).
class DecryptingSource : public ByteSource {
  public:
    DecryptingSource(ByteSource& source, uint64_t offset, uint64_t size, const AesKey& key);
    ~DecryptingSource() override;
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, uint8_t* out, std::size_t count) override;

  private:
    ByteSource& source_;
    uint64_t offset_;
    uint64_t size_;
    AesKey key_;
    struct Cipher;
    std::unique_ptr<Cipher> cipher_;
};

// Encrypts what passes through into `out`; Finish pads the last block with zero bytes.
class EncryptingSink : public ByteSink {
  public:
    EncryptingSink(ByteSink& out, const AesKey& key);
    ~EncryptingSink() override;
    bool Write(const uint8_t* data, std::size_t count) override;
    bool Finish();
    uint64_t Written() const { return written_; }  // ciphertext bytes given to `out`

  private:
    bool Flush(std::size_t blocks);

    ByteSink& out_;
    struct Cipher;
    std::unique_ptr<Cipher> cipher_;
    Bytes pending_;
    uint64_t written_ = 0;
};

}  // namespace kx::rar
