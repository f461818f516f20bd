/*
 * Pins TZ to /etc/localtime when TZ is unset and that file exists.
 */
#include "shared/log/localzone.h"

#include <QFile>
#include <QtGlobal>
#include <ctime>

void PinLocalTimeZone() {
  if (qEnvironmentVariableIsSet("TZ") || !QFile::exists(QStringLiteral("/etc/localtime"))) return;
  qputenv("TZ", ":/etc/localtime");
  tzset();
}
