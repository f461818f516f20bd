/*
 * Turns one modem ring report into call events. The comma-separated report is split, the call type
 * and caller number are read by position, and one call event is written for kServerObjectId. When
 * the drop flag of that call kind is set, the optional hangUp callback runs and a second,
 * dropped-call event is written.
 */
#include "gathex/intake/intakering.h"

#include <QStringList>

#include "gathex/core/messageids.h"
#include "gathex/intake/intake.h"
#include "shared/log/logger.h"

namespace {
// Fields are numbered from 1, and a field past the end reads as empty. One leading and one
// trailing double quote are stripped, so a quoted 0 reads as the plain type 0.
QString field(const QStringList& fields, int n) {
  QString f = fields.value(n - 1).trimmed();
  if (f.startsWith(QLatin1Char('"'))) f.remove(0, 1);
  if (f.endsWith(QLatin1Char('"'))) f.chop(1);
  return f;
}
}  // namespace

bool MyWriteRingToDataBase(TDBConnection& conn, TLogger& log, const QString& report,
                           bool dropDigital, bool dropAnalogue, const QString& port,
                           const std::function<void()>& hangUp) {
  const QStringList fields = report.split(QLatin1Char(','));
  const QString number = field(fields, 6);
  const QString type = field(fields, 4);
  log.WriteLine(QStringLiteral("Телефон: ") + number);
  log.WriteLine(QStringLiteral("Тип соединения: ") + type);
  auto write = [&](int messageId) {
    MyWriteEventToDataBase(conn, log, port, number, QString(), messageId, kServerObjectId);
  };
  // Always returns true, which becomes the caller's dropped-call result; an empty hangUp is
  // skipped.
  auto drop = [&](const QString& line, int messageId) {
    if (hangUp) hangUp();
    log.WriteLine(line);
    write(messageId);
    return true;
  };
  if (type == QLatin1String("0")) {
    log.WriteLine(QStringLiteral("Входящий вызов: Аналоговый"));
    write(kMsgAnalogueCall);
    if (dropAnalogue)
      return drop(QStringLiteral("ВНИМАНИЕ: Отменили аналоговое соединение без поднятия трубки"),
                  kMsgAnalogueCallDropped);
    return false;
  }
  if (type == QLatin1String("1") || type == QLatin1String("9")) {
    log.WriteLine(type == QLatin1String("1") ? QStringLiteral("Входящий вызов: Цифровой (v30)")
                                             : QStringLiteral("Входящий вызов: Цифровой (v100)"));
    write(kMsgDigitalCall);
    if (dropDigital)
      return drop(QStringLiteral("ВНИМАНИЕ: Отменили цифровое соединение без поднятия трубки"),
                  kMsgDigitalCallDropped);
    return false;
  }
  log.WriteLine(QStringLiteral("Входящий вызов: тип не определен"));
  write(kMsgUnknownCall);
  return false;
}
