/*
 * Checks the DC-09 AES-CBC helpers. A TDc09Key parsed from hex feeds Dc09Encrypt and Dc09Decrypt,
 * which round-trip whole 16-byte blocks. They refuse other lengths or an invalid key, and give the
 * reason through an optional error string.
 */
#include <gtest/gtest.h>

#include "gathex/dc09/dc09cipher.h"

// With a zero initial vector the first CBC block is the block cipher itself, so the known answers
// of the AES standard (FIPS-197, appendix C) hold for each key size.
TEST(Dc09Cipher, KnownAnswersForEachKeySize) {
  struct Case {
    const char* key;
    const char* cipher;
  };
  const Case kCases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    const TDc09Key key = TDc09Key::fromHex(QString::fromLatin1(c.key));
    // Each key text has 32, 48 or 64 hex digits, that is 16, 24 or 32 bytes, so each must read as
    // valid before encryption is tried.
    ASSERT_TRUE(key.valid());
    QByteArray out, back;
    ASSERT_TRUE(Dc09Encrypt(key, plain, &out));
    EXPECT_EQ(out.toHex(), QByteArray(c.cipher));
    ASSERT_TRUE(Dc09Decrypt(key, out, &back));
    EXPECT_EQ(back, plain);
  }
}

TEST(Dc09Cipher, BlocksAreChained) {
  const TDc09Key key = TDc09Key::fromHex("000102030405060708090a0b0c0d0e0f");
  // Two identical 16-byte blocks: the second cipher block can only differ from the first if it
  // depends on the block before it.
  const QByteArray twice = QByteArray(16, 'a') + QByteArray(16, 'a');
  QByteArray out, back;
  ASSERT_TRUE(Dc09Encrypt(key, twice, &out));
  ASSERT_EQ(out.size(), 32);
  EXPECT_NE(out.left(16), out.mid(16));  // CBC: equal blocks do not encrypt alike
  ASSERT_TRUE(Dc09Decrypt(key, out, &back));
  EXPECT_EQ(back, twice);
}

TEST(Dc09Cipher, BadKeysAndLengthsAreRefused) {
  struct Case {
    const char* hex;
    bool valid;
  };
  const Case kKeys[] = {
      {"", false},
      {"0011", false},
      {"000102030405060708090a0b0c0d0e0", false},    // 31 digits
      {"000102030405060708090a0b0c0d0e0g", false},   // not hexadecimal
      {"00010203 04050607 08090a0b 0c0d0e0f", true}, // spaces allowed
      {"00112233445566778899AABBCCDDEEFF0011223344556677", true},
  };
  for (const Case& c : kKeys) {
    SCOPED_TRACE(c.hex);
    QString error;
    const TDc09Key k = TDc09Key::fromHex(QString::fromLatin1(c.hex), &error);
    EXPECT_EQ(k.valid(), c.valid);
    // Only a refused non-empty key must leave an error text; the empty key is checked for validity
    // alone.
    if (!c.valid && c.hex[0]) EXPECT_FALSE(error.isEmpty());
  }
  const TDc09Key key = TDc09Key::fromHex("000102030405060708090a0b0c0d0e0f");
  QByteArray out;
  QString error;
  // Encryption takes only whole blocks, so 15 bytes is refused. Decryption refuses 17 bytes, no
  // bytes at all, and a default TDc09Key.
  EXPECT_FALSE(Dc09Encrypt(key, QByteArray(15, 'x'), &out, &error));
  EXPECT_FALSE(Dc09Decrypt(key, QByteArray(17, 'x'), &out, &error));
  EXPECT_FALSE(Dc09Decrypt(key, QByteArray(), &out, &error));
  EXPECT_FALSE(Dc09Decrypt(TDc09Key(), QByteArray(16, 'x'), &out, &error));
  // One error string is shared by the four calls, so this only shows that at least one of them
  // wrote a reason.
  EXPECT_FALSE(error.isEmpty());
}
