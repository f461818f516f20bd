/*
 * Splits the command line into the socmode flag and positional connection values, which are
 * counted after socmode is removed.
 */
#include "tabulon/core/tabulonargs.h"

TTabulonArgs ParseTabulonArgs(const QStringList& arguments, const QProcessEnvironment& env) {
  TTabulonArgs a;
  QStringList values;
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i].compare(QLatin1String("socmode"), Qt::CaseInsensitive) == 0) a.socMode = true;
    else values << arguments[i];
  }
  if (values.size() < 3) return a;
  a.haveDatabase = true;
  a.params.database = values[0];
  a.params.user = values[1];
  a.params.password = values[2];
  if (a.params.password.isEmpty()) a.params.password = env.value(QLatin1String(kTabulonPasswordVariable));
  if (values.size() >= 5) {
    a.mysql = true;
    a.params.host = values[3];
    bool ok = false;
    const int port = values[4].toInt(&ok);
    // A port that is not a number or is out of range falls back to 3306, so "0" and "70000" both
    // give 3306.
    a.params.port = ok && port > 0 && port < 65536 ? port : 3306;
  }
  return a;
}
