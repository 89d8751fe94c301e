// AES of RAR 3.x: key derivation (with the long-password quirk) and the CBC streams.
#include "outside/rar/rar_crypt.h"

#include <gtest/gtest.h>

#include "tests/rar/rar_test_util.h"

namespace kx::rar {
namespace {

TEST(RarCrypt, KeysDependOnPasswordSaltAndEveryCharacterOfLongPasswords) {
    const Salt salt = {1, 2, 3, 4, 5, 6, 7, 8};
    const Salt other = {1, 2, 3, 4, 5, 6, 7, 9};
    const AesKey a = DeriveKey(PasswordUnits("geheim"), ByteView(salt));
    EXPECT_EQ(a.key, DeriveKey(PasswordUnits("geheim"), ByteView(salt)).key);
    EXPECT_NE(a.key, DeriveKey(PasswordUnits("geheim"), ByteView(other)).key);
    // The initialisation vector comes from the password too, and case matters. Comparing only the
    // key would not show a vector that stays the same.
    EXPECT_NE(a.iv, DeriveKey(PasswordUnits("Geheim"), ByteView(salt)).iv);
    // Past 28 characters the input is rewritten between rounds; the last character counts.
    const std::string longer(40, 'x');
    EXPECT_NE(DeriveKey(PasswordUnits(longer), ByteView(salt)).key,
              DeriveKey(PasswordUnits(longer + "y"), ByteView(salt)).key);
    // Longer passwords are cut to 127 units, so characters beyond that have no effect on the key.
    EXPECT_EQ(PasswordUnits(std::string(200, 'a')).size(), 127u);
}

TEST(RarCrypt, EncryptedDataDecryptsAtAnyOffset) {
    const AesKey key = DeriveKey(PasswordUnits("pw"), ByteView());
    const Bytes plain = test::Pattern(1000, 3);
    MemorySink cipherText;
    EncryptingSink enc(cipherText, key);
    // Odd pieces: the sink cuts blocks itself.
    ASSERT_TRUE(enc.Write(plain.data(), 7));
    // 7 + 993 bytes make 62 full blocks and 8 bytes over. Finish fills the last block with zeros,
    // which gives 63 * 16 = 1008; without that call the rest would stay unwritten.
    ASSERT_TRUE(enc.Write(plain.data() + 7, plain.size() - 7));
    ASSERT_TRUE(enc.Finish());
    EXPECT_EQ(cipherText.bytes.size(), 1008u);
    EXPECT_EQ(enc.Written(), 1008u);
    EXPECT_NE(Bytes(cipherText.bytes.begin(), cipherText.bytes.begin() + 16),
              Bytes(plain.begin(), plain.begin() + 16));
    // Six bytes in front make the encrypted range start off a block boundary of the underlying
    // source. Block positions must count from the start of the range, not of the file.
    Bytes framed = test::ToBytes("vorher");
    framed.insert(framed.end(), cipherText.bytes.begin(), cipherText.bytes.end());
    MemorySource source(framed);
    DecryptingSource dec(source, 6, cipherText.bytes.size(), key);
    ASSERT_EQ(dec.Size(), 1008u);
    // In CBC each block needs the encrypted block before it, or the vector for the first. The
    // offsets cover that first block, a start inside a block, an exact boundary, and with 31 a
    // read that crosses one.
    for (std::size_t offset : {0u, 5u, 16u, 31u, 500u, 990u}) {
        Bytes got(10);
        ASSERT_TRUE(dec.ReadAt(offset, got.data(), got.size())) << offset;
        EXPECT_EQ(got, Bytes(plain.begin() + offset, plain.begin() + offset + 10)) << offset;
    }
    Bytes tail(8);
    ASSERT_TRUE(dec.ReadAt(1000, tail.data(), tail.size()));
    EXPECT_EQ(tail, Bytes(8, 0));
    // 1005 + 8 passes the end at 1008. The read fails as a whole and does not return a short
    // piece.
    EXPECT_FALSE(dec.ReadAt(1005, tail.data(), tail.size()));
}

}  // namespace
}  // namespace kx::rar
