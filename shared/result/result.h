#pragma once
#include <QString>

// The outcome of a call across a library boundary: success, or an error text and its source
// (the routine or file that failed). Callers show error() to the operator and log text().
class [[nodiscard]] TResult {
 public:
  TResult() = default;  // success
  static TResult Fail(const QString& source, const QString& error) { return TResult(source, error); }

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const QString& source() const { return m_source; }
  const QString& error() const { return m_error; }
  // "source: error"; empty on success.
  QString text() const {
    if (!m_failed) return QString();
    return m_source.isEmpty() ? m_error : m_source + QStringLiteral(": ") + m_error;
  }

 private:
  TResult(const QString& source, const QString& error) : m_failed(true), m_source(source), m_error(error) {}

  bool m_failed = false;
  QString m_source;
  QString m_error;
};
