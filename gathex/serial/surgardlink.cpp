/*
 * Writes the two Sur-Gard replies on a serial port. After a received line it sends a single ACK
 * byte, tried at most four times. For an outgoing line it encodes the text in CP1251 and appends
 * DC4, and the line counts as delivered only if an ACK comes back within timeoutMs.
 */
#include "gathex/serial/surgardlink.h"

#include "gathex/serial/comport.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/serialwait.h"
#include "gathex/serial/surgardline.h"
#include "shared/log/logger.h"
#include "shared/text/cp1251.h"

bool SurgardAcknowledge(QSerialPort* port, TLogger& log) {
  log.WriteLine(QStringLiteral("Даем пульту подтверждение, что посылка принята"));
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0)
      log.WriteLine(QStringLiteral("Повторная отправка подтверждения: ") + QString::number(attempt));
    // With a null port every attempt fails, so all retries are logged and false is returned.
    if (port && WriteBlock(*port, QByteArray(1, kSurgardACK))) return true;
  }
  log.WriteErrorFrom(QStringLiteral("не удалось отправить подтверждение"), QStringLiteral("Surgard"));
  return false;
}

bool SurgardSendLine(QSerialPort* port, TLogger& log, const QString& line, bool visibleLog,
                     int timeoutMs) {
  log.WriteLine(QStringLiteral("Отсылаем строку на станцию: ") + (visibleLog ? VisibleText(line) : line));
  QByteArray reply;
  const bool acked = wait_CommandResult_New(cp1251::encode(line) + kSurgardDC4,
                                            QByteArray(1, kSurgardACK), {}, log, port, false,
                                            reply, timeoutMs, QByteArrayLiteral("ERROR"));
  log.WriteLine(VisibleText(reply) + QStringLiteral("\r\n"));
  return acked;
}
