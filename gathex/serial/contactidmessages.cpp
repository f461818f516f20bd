/*
 * Loads the Contact ID message list from the mes table, ids above zero in ascending order, reading
 * i1 and i2 as the colours. The output is cleared first, so a failed query leaves it empty.
 */
#include "gathex/serial/contactidmessages.h"

#include "shared/db/dbmanager.h"

bool LoadContactIdMessages(TDBManager& db, QList<TContactIdMessage>* out) {
  out->clear();
  bool ok = false;
  TIterator it = MyOpenIterator(
      db, QStringLiteral("select id,mes,i1 as BkColor,i2 as FontColor from mes where (id>0) order by id;"), {}, &ok);
  if (!ok) return false;
  while (it.next()) {
    TContactIdMessage m;
    m.id = it.getInt(QStringLiteral("id"));
    m.text = it.getString(QStringLiteral("mes"));
    m.background = it.getInt(QStringLiteral("BkColor"));
    m.foreground = it.getInt(QStringLiteral("FontColor"));
    out->append(m);
  }
  return true;
}
