/*
 * Wraps OpenSSL's EVP AES-CBC for DC-09: keys come from hex digits or raw bytes, the cipher is
 * picked from the key's length, and encryption and decryption share one routine. Padding is off,
 * so callers must hand in whole 16-byte blocks.
 */
#include "gathex/dc09/dc09cipher.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// Chosen only by key length: 16 bytes give AES-128, 24 AES-192, 32 AES-256.
const EVP_CIPHER* cipherOf(const TDc09Key& key) {
  switch (key.bytes().size()) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
  }
}

bool run(bool encrypt, const TDc09Key& key, const QByteArray& in, QByteArray* out, QString* error) {
  auto fail = [&](const char* why) {
    if (error) *error = QString::fromLatin1(why);
    return false;
  };
  const EVP_CIPHER* cipher = cipherOf(key);
  if (!cipher) return fail("no valid AES key");
  // Without padding the library accepts only whole blocks; empty input is refused too.
  if (in.isEmpty() || in.size() % 16 != 0) return fail("length is not a whole number of 16-byte blocks");
  // The context is freed on every return path, failures included.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return fail("no cipher context");
  const unsigned char iv[16] = {0};
  const auto* k = reinterpret_cast<const unsigned char*>(key.bytes().constData());
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, iv, encrypt ? 1 : 0) != 1) return fail("cipher set-up failed");
  // With padding off, the final step adds nothing when encrypting and strips nothing when
  // decrypting, so output length equals input length.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // One spare block of room for what the library may write during the update and final steps.
  QByteArray result(in.size() + 16, Qt::Uninitialized);
  int n = 0, tail = 0;
  auto* dst = reinterpret_cast<unsigned char*>(result.data());
  if (EVP_CipherUpdate(ctx.get(), dst, &n, reinterpret_cast<const unsigned char*>(in.constData()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), dst + n, &tail) != 1)
    return fail("cipher failed");
  // Cut back to the bytes actually written.
  result.truncate(n + tail);
  *out = result;
  return true;
}

}  // namespace

TDc09Key TDc09Key::fromHex(const QString& text, QString* error) {
  TDc09Key k;
  QString hex = text;
  // Spaces are removed first so grouped digits such as "00 11 22 …" count.
  hex.remove(QLatin1Char(' '));
  // An empty text yields a key with no bytes, valid() false, and no error set.
  if (hex.isEmpty()) return k;
  const bool rightLength = hex.size() == 32 || hex.size() == 48 || hex.size() == 64;
  bool allHex = true;
  for (QChar c : hex)
    if (!c.isDigit() && !(c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'))) allHex = false;
  if (!rightLength || !allHex) {
    if (error) *error = QStringLiteral("an AES key is 32, 48 or 64 hexadecimal digits");
    return k;
  }
  k.m_bytes = QByteArray::fromHex(hex.toLatin1());
  return k;
}

TDc09Key TDc09Key::fromBytes(const QByteArray& bytes) {
  TDc09Key k;
  // Any length is kept; valid() tells whether it can be used.
  k.m_bytes = bytes;
  return k;
}

bool Dc09Encrypt(const TDc09Key& key, const QByteArray& plain, QByteArray* out, QString* error) {
  return run(true, key, plain, out, error);
}

bool Dc09Decrypt(const TDc09Key& key, const QByteArray& cipher, QByteArray* out, QString* error) {
  return run(false, key, cipher, out, error);
}
