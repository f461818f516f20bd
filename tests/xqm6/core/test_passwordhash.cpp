/*
 * Checks the console password hashing. HashConsolePassword gives a salted "$p2$" string of at most
 * 50 characters that differs on every call. CheckConsolePassword accepts plain text exactly, and
 * the old MD5-of-SHA-1-hex form in any case, including one made from cp1251 bytes. It sets the
 * upgrade flag only when a non-salted form matches.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "shared/text/cp1251.h"
#include "tests/support/qtprint.h"
#include "xqm6/core/passwordhash.h"

namespace {
// Builds the old stored form: the hex MD5 of the hex SHA-1 text of the bytes.
QString oldForm(const QByteArray& bytes) {
  return QCryptographicHash::hash(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex(),
                                  QCryptographicHash::Md5)
      .toHex();
}
}  // namespace

TEST(PasswordHash, NewFormIsSaltedAndFitsTheColumn) {
  const QString a = HashConsolePassword("секрет'\\");
  const QString b = HashConsolePassword("секрет'\\");
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.startsWith("$p2$"));
  EXPECT_LE(a.size(), 50);
  EXPECT_EQ(StoredPasswordForm(a), TStoredPasswordForm::Salted);
  EXPECT_FALSE(a.contains("секрет"));
}

TEST(PasswordHash, EachStoredFormAndWhatOpensIt) {
  const QString salted = HashConsolePassword("Secret1");
  const QString old = oldForm("Secret1");
  struct Case {
    const char* what;
    QString stored;
    QString typed;
    bool ok;
    bool upgrade;
  };
  const Case kCases[] = {
      {"plain text", "plain-pass", "plain-pass", true, true},
      {"plain text, wrong case", "plain-pass", "Plain-pass", false, false},
      {"old hash", old, "Secret1", true, true},
      {"old hash in upper case", old.toUpper(), "Secret1", true, true},
      {"old hash of cp1251 bytes", oldForm(cp1251::encode("Пароль")), "Пароль", true, true},
      {"old hash typed as the password", old, old, false, false},
      {"new hash", salted, "Secret1", true, false},
      {"new hash, wrong password", salted, "secret1", false, false},
      {"new hash typed as the password", salted, salted, false, false},
      {"damaged new hash", "$p2$abc", "Secret1", false, false},
      {"empty stored, empty typed", "", "", true, false},
      {"empty stored, something typed", "", "x", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Preset to the opposite of the expected value, so each case proves that CheckConsolePassword
    // writes the flag either way.
    bool upgrade = !c.upgrade;
    EXPECT_EQ(CheckConsolePassword(c.typed, c.stored, &upgrade), c.ok);
    EXPECT_EQ(upgrade, c.upgrade);
  }
}
