/*
 * Chooses, checks and creates account numbers for new objects. ProposeObjectNumber reads the
 * existing ids and finds the first gap. CheckNewObjectNumber validates typed text against
 * kServerObjectNumber and the table. CreateObject inserts the row, naming it with NewObjectName.
 */
#include "xqm6/objects/objectnumber.h"

#include <QList>

#include "shared/db/dbconnection.h"

TResult ProposeObjectNumber(TDBConnection& conn, QString* proposed) {
  TIterator it;
  if (!conn.open(QStringLiteral("select distinct id from obj where obj.id > 0 and obj.id <> 9999 order by id"), {},
                 &it))
    return TResult::Fail(QStringLiteral("ProposeObjectNumber"), conn.lastError());
  // 0 and 9999 take part in the walk as if they were rows of the table.
  QList<qint64> ids{0};
  bool serverPlaced = false;
  if (it.next()) {
    do {
      const qint64 id = it.getInt64(0);
      // 9999 is slotted in before the first larger id, so the list stays ascending. The query
      // excludes 9999, so it appears exactly once.
      if (!serverPlaced && id > kServerObjectNumber) {
        ids << kServerObjectNumber;
        serverPlaced = true;
      }
      ids << id;
    } while (it.next());
  }
  if (!serverPlaced) ids << kServerObjectNumber;
  // Example: ids 1, 2 and 4 give the walk 0, 1, 2, 4, 9999. The counter matches 0, 1 and 2 and
  // then meets 4 instead of 3, so the proposal is "0003". Numbers of five or more digits are
  // printed unpadded.
  qint64 i = 0;
  for (qint64 id : ids) {
    if (id != i) break;
    ++i;
  }
  *proposed = QString::asprintf("%.4lld", i);
  return {};
}

QString CheckNewObjectNumber(TDBConnection& conn, const QString& text, int* id, bool* dbFailed) {
  if (dbFailed) *dbFailed = false;
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  // Text that is not an integer, or that is 0 or below, or that equals 9999, gets the check
  // message with the text as typed.
  if (!ok || n <= 0 || n == kServerObjectNumber) return QStringLiteral("Пожалуйста проверьте введенный код объекта: ") + text;
  TIterator it;
  if (!conn.open(QStringLiteral("select id from obj where id = :id"), {{QStringLiteral("id"), n}}, &it)) {
    // dbFailed tells the caller that the returned text is a database error and not a verdict on
    // the number.
    if (dbFailed) *dbFailed = true;
    return conn.lastError();
  }
  if (it.next())
    return QStringLiteral("Объект с кодом \"%1\" уже существует в базе, поожалуйста выберите другой код.").arg(n);
  *id = n;
  return QString();
}

QString NewObjectName(int id, int socMode) {
  if (socMode == 1) return QStringLiteral("Новый клиент №%1").arg(id);
  // Mode 2 always gets the same name whatever the id; any mode other than 1 and 2 falls back to
  // "Новый объект".
  if (socMode == 2) return QStringLiteral("0 0 0");
  return QStringLiteral("Новый объект №%1").arg(id);
}

TResult CreateObject(TDBConnection& conn, int id, int socMode) {
  const QString dash = QStringLiteral("--");
  if (!conn.exec(QStringLiteral("insert into obj (id, obj, id_objgr, dts, branch, ts, d1, d2) "
                                "values (:id, :obj, 1, :dts, :branch, :ts, now(), now())"),
                 {{QStringLiteral("id"), id},
                  {QStringLiteral("obj"), NewObjectName(id, socMode)},
                  {QStringLiteral("dts"), dash},
                  {QStringLiteral("branch"), dash},
                  {QStringLiteral("ts"), dash}}))
    return TResult::Fail(QStringLiteral("CreateObject"), conn.lastError());
  return {};
}
