#pragma once
#include <QByteArray>
#include <string>

// Writes a number the way PDF reads it: at most `decimals` decimals (0..6), trailing zeros
// dropped; buf holds at least 32 chars. Returns the length. Written by hand: a long report
// writes millions of numbers, and general formatting would cost more than the rest of the page.
int FormatPdfNumber(char* buf, double value, int decimals);
void AppendPdfNumber(QByteArray& out, double value, int decimals = 2);

// A content stream being built: numbers followed by a space, operators followed by a new line.
// Kept in a std::string, whose appends cost less than QByteArray's on this hot path.
class TPdfContent {
 public:
  TPdfContent& num(double v, int decimals = 2) {
    char buf[32];
    const int n = FormatPdfNumber(buf, v, decimals);
    buf[n] = ' ';
    m_data.append(buf, size_t(n) + 1);
    return *this;
  }
  // A resource name such as /F1, followed by a space.
  TPdfContent& name(char prefix, int number) {
    char buf[36];
    buf[0] = '/';
    buf[1] = prefix;
    const int n = FormatPdfNumber(buf + 2, number, 0) + 2;
    buf[n] = ' ';
    m_data.append(buf, size_t(n) + 1);
    return *this;
  }
  TPdfContent& op(const char* text) {
    m_data.append(text);
    m_data.push_back('\n');
    return *this;
  }
  TPdfContent& raw(const char* text) {
    m_data.append(text);
    return *this;
  }
  TPdfContent& raw(const QByteArray& bytes) {
    m_data.append(bytes.constData(), size_t(bytes.size()));
    return *this;
  }
  const std::string& data() const { return m_data; }
  void clear() { m_data.clear(); }
  void reserve(size_t n) { m_data.reserve(n); }

 private:
  std::string m_data;
};
