#pragma once
#include <QString>

// Passwords of console users (web_users.pass). New and changed passwords are stored salted and
// slow: "$p2$" + base64 salt (12 bytes) + "$" + base64 PBKDF2-HMAC-SHA256 key (18 bytes), 45
// characters, which the 50-character column holds. Older databases hold the plain text or the
// lower-case hex MD5 of the hex SHA-1 of the password; both still log in and are replaced by the
// new form at the next successful login.

enum class TStoredPasswordForm { Empty, Plain, OldHash, Salted };

TStoredPasswordForm StoredPasswordForm(const QString& stored);

// The stored form of a password typed by an administrator.
QString HashConsolePassword(const QString& password);

// Whether a typed password opens an account. Only the plain-text form matches by equality: a
// stored hash typed as the password is refused. *upgrade tells the caller to store a new hash.
bool CheckConsolePassword(const QString& typed, const QString& stored, bool* upgrade = nullptr);
