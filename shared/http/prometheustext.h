#pragma once
#include <QByteArray>
#include <QString>

// Builds a page in the Prometheus text format (version 0.0.4).
class TPrometheusText {
 public:
  static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

  void family(const char* name, const char* type, const char* help);
  void sample(const QString& name, const QString& labels, double value);
  QByteArray bytes() const { return m_text.toUtf8(); }

  // A label value: backslash, double quote and line feed escaped.
  static QString label(QString value);

 private:
  QString m_text;
};
