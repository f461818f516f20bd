#include "shared/text/sqlquote.h"

QString MySqlEscape(const QString& text) {
  QString s = text;
  s.replace(QLatin1String("\\"), QLatin1String("\\\\"));
  s.replace(QLatin1String("'"), QLatin1String("\\'"));
  s.replace(QLatin1String("\""), QLatin1String("\\\""));
  // MySQL reads \0 and \Z as NUL and Ctrl-Z; a "\x00" would be stored as the text "x00".
  s.replace(QChar(0), QLatin1String("\\0"));
  s.replace(QLatin1String("\r"), QLatin1String("\\r"));
  s.replace(QLatin1String("\n"), QLatin1String("\\n"));
  s.replace(QChar(26), QLatin1String("\\Z"));
  return s;
}

QString MySqlQuoted(const QString& text) {
  return QLatin1Char('\'') + MySqlEscape(text) + QLatin1Char('\'');
}
