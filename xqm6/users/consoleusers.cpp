/*
 * Keeps console users in web_users and their object links in web_users_on_objs. Each function
 * issues its own statements on the given TDBConnection and turns a database error into a failed
 * TResult named after that function. InsertConsoleUser first picks a free name through
 * ProposeUserName and then inserts the row. Passwords are written only as the output of
 * HashConsolePassword.
 */
#include "xqm6/users/consoleusers.h"

#include <QRegularExpression>
#include <QSet>

#include "shared/db/dbconnection.h"
#include "xqm6/core/passwordhash.h"

TResult ProposeUserName(TDBConnection& conn, QString* name) {
  TIterator it;
  // The LIKE filter only narrows the rows; the regular expression decides which names count.
  if (!conn.open(QStringLiteral("select username from web_users where upper(username) like 'USER%'"), {}, &it))
    return TResult::Fail(QStringLiteral("ProposeUserName"), conn.lastError());
  // Accepts one to nine digits with no leading zero, so the number fits an int. Names such as
  // "user01" or "userX" are not counted.
  static const QRegularExpression kName(QStringLiteral("^user([1-9][0-9]{0,8})$"),
                                        QRegularExpression::CaseInsensitiveOption);
  QSet<int> used;
  if (it.next()) {
    do {
      const QRegularExpressionMatch m = kName.match(it.getString(0));
      if (m.hasMatch()) used.insert(m.captured(1).toInt());
    } while (it.next());
  }
  // Takes the smallest positive number not in use: used {1,2,4} gives 3, and an empty set gives 1.
  int n = 1;
  while (used.contains(n)) ++n;
  *name = QStringLiteral("user%1").arg(n);
  return {};
}

TResult InsertConsoleUser(TDBConnection& conn, int* id, QString* name) {
  QString proposed;
  if (TResult r = ProposeUserName(conn, &proposed); !r) return r;
  if (!conn.exec(QStringLiteral("insert into web_users (username, admin, last_query) values (:u, 0, now())"),
                 {{QStringLiteral("u"), proposed}}))
    return TResult::Fail(QStringLiteral("InsertConsoleUser"), conn.lastError());
  *id = static_cast<int>(conn.lastInsertId());
  // name is optional; the row is inserted whether or not the caller asks for it.
  if (name) *name = proposed;
  return {};
}

QString PasswordDisplay(const QString& stored) {
  // An empty value or this exact text, in any case, is shown as stored; anything else is masked.
  if (stored.isEmpty() || stored.compare(QLatin1String("qorvt"), Qt::CaseInsensitive) == 0) return stored;
  return QStringLiteral("********");
}

TResult SetConsoleUserPassword(TDBConnection& conn, int userId, const QString& password) {
  // An empty password returns success without touching the row.
  if (password.isEmpty()) return {};
  if (!conn.exec(QStringLiteral("update web_users set pass = :p where id = :id"),
                 {{QStringLiteral("p"), HashConsolePassword(password)}, {QStringLiteral("id"), userId}}))
    return TResult::Fail(QStringLiteral("SetConsoleUserPassword"), conn.lastError());
  return {};
}

TResult LinkUserObjects(TDBConnection& conn, int userId, const QList<int>& objectIds) {
  for (int obj : objectIds) {
    TIterator it;
    const TSqlParams p{{QStringLiteral("u"), userId}, {QStringLiteral("o"), obj}};
    if (!conn.open(QStringLiteral("select id from web_users_on_objs where id_user = :u and id_obj = :o"), p, &it))
      return TResult::Fail(QStringLiteral("LinkUserObjects"), conn.lastError());
    // An existing link skips the insert, so ids already linked and ids repeated in objectIds add
    // no second row.
    if (it.next()) continue;
    if (!conn.exec(QStringLiteral("insert into web_users_on_objs (id_user, id_obj) values (:u, :o)"), p))
      return TResult::Fail(QStringLiteral("LinkUserObjects"), conn.lastError());
  }
  return {};
}

TResult UnlinkUserObject(TDBConnection& conn, qint64 linkId) {
  if (!conn.exec(QStringLiteral("delete from web_users_on_objs where id = :id"), {{QStringLiteral("id"), linkId}}))
    return TResult::Fail(QStringLiteral("UnlinkUserObject"), conn.lastError());
  return {};
}
