/*
 * Hashes and checks console passwords. New hashes are PBKDF2-HMAC-SHA256 over the UTF-8 password
 * with a random salt, stored behind the "$p2$" prefix. CheckConsolePassword uses
 * StoredPasswordForm to pick the comparison for empty, plain, old MD5-of-SHA-1 or salted values,
 * and sets *upgrade when a non-salted form matched.
 */
#include "xqm6/core/passwordhash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "shared/text/cp1251.h"

namespace {

const QString kPrefix = QStringLiteral("$p2$");
// 12 salt bytes and 18 key bytes are multiples of 3, so base64 gives 16 and 24 characters without
// padding; with "$p2$" and "$" the total is 4+16+1+24 = 45.
constexpr int kIterations = 120000;
constexpr int kSaltBytes = 12;
constexpr int kKeyBytes = 18;

QByteArray derive(const QByteArray& password, const QByteArray& salt) {
  QByteArray key(kKeyBytes, '\0');
  // Returns an empty array when OpenSSL fails, which the size check in CheckConsolePassword then
  // rejects.
  if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                        kIterations, EVP_sha256(), kKeyBytes, reinterpret_cast<unsigned char*>(key.data())) != 1)
    return {};
  return key;
}

QString oldHash(const QByteArray& password) {
  // The SHA-1 is hex-encoded before the MD5, and the result is 32 lower-case hex characters, the
  // shape StoredPasswordForm tests for.
  const QByteArray sha1 = QCryptographicHash::hash(password, QCryptographicHash::Sha1).toHex();
  return QString::fromLatin1(QCryptographicHash::hash(sha1, QCryptographicHash::Md5).toHex());
}

// The server hashed the text in the connection's character set: UTF-8 here, cp1251 in older
// installations.
bool oldHashMatches(const QString& typed, const QString& stored) {
  return oldHash(typed.toUtf8()).compare(stored, Qt::CaseInsensitive) == 0 ||
         oldHash(cp1251::encode(typed)).compare(stored, Qt::CaseInsensitive) == 0;
}

}  // namespace

TStoredPasswordForm StoredPasswordForm(const QString& stored) {
  static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
  if (stored.isEmpty()) return TStoredPasswordForm::Empty;
  if (stored.startsWith(kPrefix)) return TStoredPasswordForm::Salted;
  // This runs after the prefix test, so a salted value is never taken as an old hash; any other
  // non-empty text counts as plain.
  if (kHex.match(stored).hasMatch()) return TStoredPasswordForm::OldHash;
  return TStoredPasswordForm::Plain;
}

QString HashConsolePassword(const QString& password) {
  QByteArray salt(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) {
    // If OpenSSL's generator fails, the salt is filled byte by byte from the system generator
    // instead.
    for (char& c : salt) c = static_cast<char>(QRandomGenerator::system()->generate() & 0xFF);
  }
  const QByteArray key = derive(password.toUtf8(), salt);
  return kPrefix + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool CheckConsolePassword(const QString& typed, const QString& stored, bool* upgrade) {
  if (upgrade) *upgrade = false;
  switch (StoredPasswordForm(stored)) {
    case TStoredPasswordForm::Empty:
      // An empty stored value opens only with an empty typed password and asks for no upgrade.
      return typed.isEmpty();
    case TStoredPasswordForm::Plain:
      if (typed != stored) return false;
      if (upgrade) *upgrade = true;
      return true;
    case TStoredPasswordForm::OldHash:
      if (!oldHashMatches(typed, stored)) return false;
      if (upgrade) *upgrade = true;
      return true;
    case TStoredPasswordForm::Salted: {
      const QStringList parts = stored.mid(kPrefix.size()).split(QLatin1Char('$'));
      if (parts.size() != 2) return false;
      const QByteArray salt = QByteArray::fromBase64(parts[0].toLatin1());
      const QByteArray want = QByteArray::fromBase64(parts[1].toLatin1());
      // A bad base64 part or a key that is not 18 bytes refuses the login instead of comparing.
      if (salt.isEmpty() || want.size() != kKeyBytes) return false;
      const QByteArray got = derive(typed.toUtf8(), salt);
      // CRYPTO_memcmp takes the same time wherever the bytes differ.
      return got.size() == want.size() && CRYPTO_memcmp(got.constData(), want.constData(), want.size()) == 0;
    }
  }
  return false;
}
