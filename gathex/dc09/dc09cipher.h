#pragma once
#include <QByteArray>
#include <QString>

// AES in CBC mode with an all-zero initial vector and no padding of its own, as DC-09 encrypts:
// the sender pads the text to whole 16-byte blocks with random characters in front, so the
// first block differs every time. Keys are 128, 192 or 256 bits.
class TDc09Key {
 public:
  TDc09Key() = default;
  // From 32, 48 or 64 hexadecimal digits (spaces ignored); an empty text is "no key".
  static TDc09Key fromHex(const QString& text, QString* error = nullptr);
  static TDc09Key fromBytes(const QByteArray& bytes);

  bool valid() const { return m_bytes.size() == 16 || m_bytes.size() == 24 || m_bytes.size() == 32; }
  int bits() const { return static_cast<int>(m_bytes.size()) * 8; }
  const QByteArray& bytes() const { return m_bytes; }

 private:
  QByteArray m_bytes;
};

// Whole blocks in, whole blocks out; false (with a reason) for a bad key, a length that is not
// a multiple of 16, or a failure inside the library.
bool Dc09Encrypt(const TDc09Key& key, const QByteArray& plain, QByteArray* out, QString* error = nullptr);
bool Dc09Decrypt(const TDc09Key& key, const QByteArray& cipher, QByteArray* out, QString* error = nullptr);
