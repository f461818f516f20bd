#include "gathex/serial/clcc.h"

#include <QList>

bool ParseClcc(const QByteArray& reply, QString* number, QString* mode) {
  const int at = reply.indexOf("+CLCC:");
  if (at < 0) return false;
  QByteArray line = reply.mid(at);
  const int end = line.indexOf('\r') >= 0 ? line.indexOf('\r') : line.indexOf('\n');
  if (end >= 0) line.truncate(end);
  if (const int lf = line.indexOf('\n'); lf >= 0) line.truncate(lf);
  const QList<QByteArray> fields = line.split(',');
  *mode = QString::fromLatin1(fields.value(3)).trimmed();
  // The number goes into SQL parameters and log lines: no quotes, whatever the modem sent.
  *number = QString::fromLatin1(fields.value(5)).remove(QLatin1Char('"')).trimmed();
  return true;
}
