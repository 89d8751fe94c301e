// AES-128-CBC and SHA-1 through OpenSSL's libcrypto; only the key schedule's input quirk of
// long passwords is computed here.
#include "outside/rar/rar_crypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "outside/rar/rar_names.h"

namespace kx::rar {
namespace {

// Turns a password and salt into an AES key and IV, and runs bytes through the cipher in both
// directions. A Password keeps the converted text and calls DeriveKey once per salt; the resulting
// AesKey is what a DecryptingSource or an EncryptingSink is built with. The source can start at
// any block because it fetches the ciphertext before it, while the sink works strictly front to
// back, collecting bytes in pending_ and needing Finish as its last call.
uint32_t Rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

// RAR 3.x hashed a 64-byte block straight from the caller's buffer and left the message
// schedule's last sixteen words there; later rounds hash the changed bytes.
void OverwriteWithSchedule(uint8_t* block) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = static_cast<uint32_t>(block[4 * t]) << 24 |
               static_cast<uint32_t>(block[4 * t + 1]) << 16 |
               static_cast<uint32_t>(block[4 * t + 2]) << 8 | block[4 * t + 3];
    }
    for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    // Words were read high byte first but go back low byte first; the other order would change
    // what later rounds hash, and so the key.
    for (int t = 0; t < 16; ++t) {
        const uint32_t v = w[64 + t];
        block[4 * t] = static_cast<uint8_t>(v);
        block[4 * t + 1] = static_cast<uint8_t>(v >> 8);
        block[4 * t + 2] = static_cast<uint8_t>(v >> 16);
        block[4 * t + 3] = static_cast<uint8_t>(v >> 24);
    }
}

struct DigestContext {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::u16string PasswordUnits(std::string_view utf8) {
    std::u16string units = Utf8ToUtf16(utf8);
    // The limit counts UTF-16 units, so a surrogate pair uses two of the 127.
    if (units.size() > 127)
        units.resize(127);
    return units;
}

AesKey DeriveKey(std::u16string_view password, ByteView salt) {
    Bytes input;
    for (char16_t u : password) {
        input.push_back(static_cast<uint8_t>(u));
        input.push_back(static_cast<uint8_t>(u >> 8));
    }
    input.insert(input.end(), salt.begin(), salt.end());
    AesKey out;
    DigestContext sha, copy;
    EVP_DigestInit_ex(sha.ctx, EVP_sha1(), nullptr);
    uint64_t fed = 0;
    constexpr uint32_t Rounds = 0x40000;
    for (uint32_t i = 0; i < Rounds; ++i) {
        EVP_DigestUpdate(sha.ctx, input.data(), input.size());
        // Blocks that began inside the input (after its first byte) and ended inside it.
        const uint64_t begin = fed;
        const uint64_t end = fed + input.size();
        // The + 1 skips a block starting exactly at the input's first byte. With 127 units and 8
        // salt bytes the input is 262 bytes, so round 0 rewrites the blocks at 64, 128 and 192.
        // This must follow the update, since the current round hashes the bytes as they were.
        for (uint64_t block = (begin / 64 + 1) * 64; block + 64 <= end; block += 64)
            OverwriteWithSchedule(input.data() + (block - begin));
        fed = end;
        const uint8_t counter[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                    static_cast<uint8_t>(i >> 16)};
        EVP_DigestUpdate(sha.ctx, counter, sizeof counter);
        fed += sizeof counter;
        // Every 0x4000 rounds, from round 0 on, the last digest byte becomes the next of the 16 IV
        // bytes. The digest is finished on a copy, because finalising sha would end the running
        // hash.
        if (i % (Rounds / 16) == 0) {
            uint8_t digest[EVP_MAX_MD_SIZE];
            unsigned length = 0;
            EVP_MD_CTX_copy_ex(copy.ctx, sha.ctx);
            EVP_DigestFinal_ex(copy.ctx, digest, &length);
            out.iv[i / (Rounds / 16)] = digest[19];
        }
    }
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(sha.ctx, digest, &length);
    // The first four words of the digest, each byte-reversed.
    for (int w = 0; w < 4; ++w) {
        for (int j = 0; j < 4; ++j) out.key[4 * w + j] = digest[4 * w + 3 - j];
    }
    OPENSSL_cleanse(input.data(), input.size());
    return out;
}

Password::~Password() {
    OPENSSL_cleanse(units_.data(), units_.size() * sizeof(char16_t));
    for (auto& [salt, key] : keys_) OPENSSL_cleanse(&key, sizeof key);
}

std::unique_ptr<Password> Password::Clone() const {
    return std::unique_ptr<Password>(new Password(Units{}, units_));
}

// The returned reference stays valid while the Password lives, since map entries do not move. The
// map has no lock, so one Password must not serve two threads at once.
const AesKey& Password::KeyFor(ByteView salt) {
    Bytes id(salt.begin(), salt.end());
    auto it = keys_.find(id);
    if (it == keys_.end())
        it = keys_.emplace(id, DeriveKey(units_, salt)).first;
    return it->second;
}

// Headers without a salt share the one key cached under the empty id.
const AesKey& Password::KeyFor(const FileHeader& header) {
    if (header.flags & FileFlag::Salt)
        return KeyFor(ByteView(header.salt));
    return KeyFor(ByteView());
}

bool RandomSalt(Salt& salt) {
    return RAND_bytes(salt.data(), static_cast<int>(salt.size())) == 1;
}

// Defined here so that the header needs no OpenSSL types; the destructors of both streams stand in
// this file because unique_ptr needs the complete type to delete it.
struct DecryptingSource::Cipher : CipherContext {};

// The size is rounded down to whole blocks, so 100 encrypted bytes give 96 readable ones. The key
// is copied, but `source` must outlive this object.
DecryptingSource::DecryptingSource(ByteSource& source, uint64_t offset, uint64_t size,
                                   const AesKey& key)
    : source_(source),
      offset_(offset),
      size_(size / 16 * 16),
      key_(key),
      cipher_(std::make_unique<Cipher>()) {}

DecryptingSource::~DecryptingSource() {
    OPENSSL_cleanse(&key_, sizeof key_);
}

// Widens the request to whole blocks and copies out the wanted part. For offset 20 and count 10,
// first is 16 and last is 32; the IV is the ciphertext at 0, and the copy starts 4 bytes into the
// plaintext.
bool DecryptingSource::ReadAt(uint64_t offset, uint8_t* out, std::size_t count) {
    if (offset > size_ || count > size_ - offset)
        return false;
    if (count == 0)
        return true;
    const uint64_t first = offset / 16 * 16;
    const uint64_t last = PaddedToBlock(offset + count);
    // The block before the first one read is its IV.
    uint8_t iv[16];
    if (first == 0) {
        std::memcpy(iv, key_.iv.data(), 16);
    } else if (!source_.ReadAt(offset_ + first - 16, iv, 16)) {
        return false;
    }
    Bytes cipherText(static_cast<std::size_t>(last - first));
    if (!source_.ReadAt(offset_ + first, cipherText.data(), cipherText.size()))
        return false;
    Bytes plain(cipherText.size() + 16);
    int length = 0;
    EVP_CIPHER_CTX* ctx = cipher_->ctx;
    // With padding on, OpenSSL would hold back the last block until a final call, which is not
    // made here.
    if (EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key_.key.data(), iv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1 ||
        EVP_DecryptUpdate(ctx, plain.data(), &length, cipherText.data(),
                          static_cast<int>(cipherText.size())) != 1) {
        return false;
    }
    std::memcpy(out, plain.data() + (offset - first), count);
    return true;
}

struct EncryptingSink::Cipher : CipherContext {};

EncryptingSink::EncryptingSink(ByteSink& out, const AesKey& key)
    : out_(out), cipher_(std::make_unique<Cipher>()) {
    // This context carries the CBC chain from one Flush to the next, so it is set up only once.
    EVP_EncryptInit_ex(cipher_->ctx, EVP_aes_128_cbc(), nullptr, key.key.data(), key.iv.data());
    EVP_CIPHER_CTX_set_padding(cipher_->ctx, 0);
}

EncryptingSink::~EncryptingSink() = default;

bool EncryptingSink::Flush(std::size_t blocks) {
    if (blocks == 0)
        return true;
    const std::size_t bytes = blocks * 16;
    Bytes cipherText(bytes + 16);
    int length = 0;
    if (EVP_EncryptUpdate(cipher_->ctx, cipherText.data(), &length, pending_.data(),
                          static_cast<int>(bytes)) != 1 ||
        !out_.Write(cipherText.data(), static_cast<std::size_t>(length))) {
        return false;
    }
    written_ += static_cast<uint64_t>(length);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(bytes));
    return true;
}

// Below 64 KiB bytes are only collected; from there on all whole blocks go out. With 65540 bytes
// pending, 4096 blocks are written and 4 bytes stay.
bool EncryptingSink::Write(const uint8_t* data, std::size_t count) {
    pending_.insert(pending_.end(), data, data + count);
    return pending_.size() < 64 * 1024 || Flush(pending_.size() / 16);
}

// The destructor writes nothing, so without this call the pending bytes are lost. 20 pending bytes
// grow to 32; a multiple of 16, including 0, gains none.
bool EncryptingSink::Finish() {
    // Zero bytes up to the block: readers stop at UNP_SIZE or the end marker.
    pending_.resize(PaddedToBlock(pending_.size()), 0);
    return Flush(pending_.size() / 16);
}

}  // namespace kx::rar
