/*
 * Appends Prometheus text lines to one string in call order: family writes a HELP and a TYPE line,
 * sample writes one metric line, and label escapes a label value.
 */
#include "shared/http/prometheustext.h"

void TPrometheusText::family(const char* name, const char* type, const char* help) {
  m_text += QStringLiteral("# HELP %1 %2\n# TYPE %1 %3\n")
                .arg(QLatin1String(name), QLatin1String(help), QLatin1String(type));
}

void TPrometheusText::sample(const QString& name, const QString& labels, double value) {
  m_text += name;
  if (!labels.isEmpty()) m_text += QLatin1Char('{') + labels + QLatin1Char('}');
  // The 'g' format with 15 significant digits prints 0.5 as "0.5" and 1e20 as "1e+20".
  m_text += QLatin1Char(' ') + QString::number(value, 'g', 15) + QLatin1Char('\n');
}

QString TPrometheusText::label(QString v) {
  v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  v.replace(QLatin1Char('"'), QLatin1String("\\\""));
  v.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return v;
}
