/*
 * Turns a stored Contact ID event text into a C-Nord receiver line. CNordKey cuts the lookup key,
 * SurgardToCNord fetches the two-character code for that key from CNORD, and CNordLine joins
 * account and code. A bad key or a failed query gives the keep-alive line instead.
 */
#include "gathex/serial/cnordline.h"

#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"

namespace {
const QString kCodeSql = QStringLiteral("select CNord from CNORD where ContactId=:ContactID limit 1");
}

QString CNordKey(const QString& contactId) {
  if (contactId.size() < 15) return {};
  return contactId.mid(6, 4) + QStringLiteral("XX") + contactId.mid(12, 3);
}

QString CNordLine(const QString& account, const QString& code) {
  // The account check and the code check are independent, so one line can carry both fallbacks,
  // "37997----" and "XE".
  const QString head = account.size() == 4 ? QStringLiteral("3") + account + QStringLiteral("----")
                                           : QStringLiteral("37997----");
  return head + (code.size() == 2 ? code : QStringLiteral("XE"));
}

QString SurgardToCNord(TDBConnection& db, TLogger& log, const QString& contactId) {
  log.WriteLine(QStringLiteral("BEGIN: SurgardToCNord"));
  QString line;
  const QString key = CNordKey(contactId);
  TIterator rows;
  if (key.isEmpty()) {
    log.WriteErrorFrom(QStringLiteral("неверное событие: ") + contactId, QStringLiteral("SurgardToCNord"));
    line = kCNordKeepAlive;
  } else if (!db.open(kCodeSql, {{QStringLiteral("ContactID"), key}}, &rows)) {
    log.WriteErrorFrom(db.lastError(), QStringLiteral("SurgardToCNord"));
    line = kCNordKeepAlive;
  } else {
    // When no row matches the key the code is empty, so the result is the "XE" line, not the
    // keep-alive.
    const QString code = rows.next() ? rows.getString(QStringLiteral("CNord")) : QString();
    line = CNordLine(contactId.left(4), code);
  }
  log.WriteLine(QStringLiteral("1: ") + contactId);
  log.WriteLine(QStringLiteral("2: ") + line);
  log.WriteLine(QStringLiteral("END: SurgardToCNord"));
  return line;
}
